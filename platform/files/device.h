// DOS character devices such as the printer, opened by their DOS names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One opening of a device: for the printer, one print job. A printer on a path takes the bytes
// as they are written; a command gets the whole job when it is finished.
class DeviceJob {
 public:
  virtual ~DeviceJob() = default;
  // Adds bytes to the job.
  virtual void Write(std::string_view bytes) = 0;
  // Ends the job. A device that cannot be reached or has failed brings up the critical-error
  // handler here, so the caller has nothing to check: Retry sends the whole job again, and after
  // Ignore or Fail it is dropped. A second Finish sends nothing again.
  virtual void Finish() = 0;
};

// True for a DOS device name: PRN, or LPT1, its synonym; in any case, with or without a
// trailing colon, and with any extension (PRN., PRN.C, LPT1.TXT), as on DOS.
bool IsDeviceName(std::string_view name);
// Opens the device; null for a name that is no device. As on DOS, opening the printer always
// works: whether it is ready shows when the job is finished.
std::unique_ptr<DeviceJob> OpenDevice(std::string_view name);
// The host path the device's jobs are written to as they are made (the printer set to a device or
// file path), so that a caller can tell which file that is; empty for a name that is no device
// and for a printer whose jobs go to a command or the print queue.
std::string DevicePathOf(std::string_view name);

}  // namespace platform
