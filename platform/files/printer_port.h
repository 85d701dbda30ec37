// The host side of the DOS printer: where a print job's bytes really go.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Set from ZANKIT_PRINTER: unset or empty, the default print queue as raw data (`lp -o raw`); a
// value beginning with "|", the command after it; anything else, a device or file path.
struct PrinterDestination {
  enum class Kind { kQueue, kPath, kCommand };
  Kind kind = Kind::kQueue;
  std::string target;  // the path, or the command line for /bin/sh -c
};

constexpr const char* kPrinterVariable = "ZANKIT_PRINTER";

PrinterDestination ParsePrinterDestination(const char* value);
PrinterDestination PrinterDestinationFromEnvironment();

// How long a job may take before the printer counts as not ready: a device that takes no bytes
// or a command that does not end is given up, so the program never hangs on the printer.
constexpr int kPrintJobTimeoutMs = 30000;

// Sends one job's bytes, whole. False when the destination cannot be opened or started, a write
// fails (no space, broken pipe, ...), the command ends with a non-zero status or by a signal, or
// the time runs out. A path is never created, a terminal is refused (the job's control codes would
// drive it), and a regular file that could not take the whole job is cut back to its length
// before it. A command's (and lp's) output is discarded, since the
// terminal shows the program's own screen.
bool DeliverPrintJob(const PrinterDestination& destination, std::string_view bytes,
                     int timeoutMs = kPrintJobTimeoutMs);

}  // namespace platform
