#include "platform/files/device.h"

#include <array>
#include <string>

#include "platform/console/critical_error.h"
#include "platform/files/printer_port.h"

namespace platform {
namespace {

// The printer's DOS names; LPT1 is the port PRN stands for.
constexpr std::array<std::string_view, 2> kPrinterNames = {"PRN", "LPT1"};

// Upper case, without the colon DOS also accepts after a device name, and without an extension:
// on DOS a device keeps its meaning whatever extension follows it, so PRN.C and LPT1.TXT print.
std::string CanonicalName(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  name = name.substr(0, name.find('.'));
  std::string canonical(name);
  for (char& ch : canonical) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return canonical;
}

bool IsPrinterName(const std::string& canonical) {
  for (std::string_view printer : kPrinterNames) {
    if (canonical == printer) return true;
  }
  return false;
}

// The printer as a device: its bytes go on their way as they are written (PrintJob), and the
// job ends at Finish, where a printer that has failed brings up the critical-error prompt.
class PrinterDevice : public DeviceJob {
 public:
  explicit PrinterDevice(std::string deviceName)
      : deviceName_(std::move(deviceName)),
        job_(std::make_unique<PrintJob>(PrinterDestinationFromEnvironment(), deviceName_)) {}

  void Write(std::string_view bytes) override {
    if (job_) job_->Add(bytes);
  }

  void Finish() override {
    // Taken out first: Abort ends the program from inside, and files still open are closed once
    // more on the way out; the job must not be asked about twice.
    const std::unique_ptr<PrintJob> job = std::move(job_);
    // Opening and closing PRN without printing anything is no print job, and no error on DOS.
    if (!job || job->empty()) return;
    const std::string message = "Not ready error writing device " + deviceName_;
    bool sent = job->Finish();
    while (!sent) {
      if (AskCriticalError(message, {}, job->failure()) != CriticalAnswer::kRetry) return;
      sent = job->SendAgain();
    }
  }

 private:
  std::string deviceName_;
  std::unique_ptr<PrintJob> job_;
};

}  // namespace

bool IsDeviceName(std::string_view name) {
  return IsPrinterName(CanonicalName(name));
}

std::unique_ptr<DeviceJob> OpenDevice(std::string_view name) {
  std::string canonical = CanonicalName(name);
  if (!IsPrinterName(canonical)) return nullptr;
  return std::make_unique<PrinterDevice>(std::move(canonical));
}

std::string DevicePathOf(std::string_view name) {
  if (!IsDeviceName(name)) return {};
  PrinterDestination destination = PrinterDestinationFromEnvironment();
  if (destination.kind != PrinterDestination::Kind::kPath) return {};
  return std::move(destination.target);
}

}  // namespace platform
