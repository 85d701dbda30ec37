// The host side of the DOS printer: where a print job's bytes really go.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/print_spool.h"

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

// The end of what a print job's command writes on its standard error, for the reason of a failed
// job: only the last kKeptBytes are kept, whatever it writes, and only its last line is shown.
class ErrorTail {
 public:
  static constexpr std::size_t kKeptBytes = 512;
  void Take(std::string_view bytes);
  // The last line that holds more than blanks, without the blanks (a "\r" among them) at either
  // end; empty when there is none. A line cut at the start of what was kept begins at a character.
  // cutOff: the writer was stopped (killed, out of time) and may have been in the middle of a line,
  // so a last line without its newline is passed over for the finished one before it, if any.
  std::string LastLine(bool cutOff = false) const;

 private:
  std::string kept_;
  bool cut_ = false;  // bytes before kept_ were dropped
};

// How long the printer may keep a job waiting before it counts as not ready: a device that takes
// no bytes for that long, or a command that has not ended that long after the job's last byte, is
// given up, so the program never hangs on the printer.
constexpr int kPrintJobTimeoutMs = 30000;

// One print job on its way, made a piece at a time (a converted program is printed as it is
// made). While the job keeps the program waiting, the screen shows what was written before the
// wait, and after a second a note on its bottom row (WaitNote); a Ctrl-C typed meanwhile ends the
// program. A path gets the bytes as they come; a command (and lp) is started when the job is
// finished and gets the whole job on its standard input, its output discarded, since the terminal
// shows the program's own screen; its standard error is read as it comes (so a command that writes
// much there never stalls the job), never shown, and its last line tells why a failed job failed.
// The job is kept (PrintSpool) so that SendAgain can send it whole, and its memory stays the same
// whatever its size.
//
// A job fails when the destination cannot be opened or started, a write fails (no space, broken
// pipe, ...), the command ends with a non-zero status or by a signal, or the time runs out. A path
// is never created, a terminal is refused (the job's control codes would drive it), and a regular
// file that could not take the whole job is cut back to its length before it.
class PrintJob {
 public:
  // deviceName: the DOS name the job was printed on (PRN, LPT1), for what the user is shown.
  PrintJob(PrinterDestination destination, std::string deviceName,
           int timeoutMs = kPrintJobTimeoutMs);
  // A job left unfinished (Ctrl-C, Abort, an exception): what a path has taken stays, a command
  // is killed.
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Adds bytes to the job. A path that fails takes nothing more of this try; Finish tells.
  void Add(std::string_view bytes);
  // Ends the job: true when the printer has taken all of it. A job without a byte is no job at
  // all and sends nothing.
  bool Finish();
  // After a failed Finish or SendAgain: the whole job once more, from its first byte, ended as
  // Finish ends it.
  bool SendAgain();

  bool empty() const { return spool_.size() == 0; }
  // Why the last Finish or SendAgain failed, in the host's words (a path and its error, how the
  // command ended, the time that ran out), for the user; UTF-8, not quoted.
  const std::string& failure() const { return failure_; }

 private:
  bool OpenPath();
  bool ClosePath();
  void AbandonPath();
  bool SendToPath();
  bool SendToProgram();
  void PathFailed(int error);
  void KeepingFailed();

  PrinterDestination destination_;
  std::string deviceName_;
  int timeoutMs_;
  PrintSpool spool_;
  // The path's open descriptor while the try in hand sends to it.
  int pathFd_ = -1;
  bool pathIsRegular_ = false;
  off_t pathSizeBefore_ = 0;
  bool failed_ = false;  // the try in hand has failed
  std::string failure_;
};

// A whole job sent at once: Add, then Finish.
bool DeliverPrintJob(const PrinterDestination& destination, std::string_view bytes,
                     int timeoutMs = kPrintJobTimeoutMs);

}  // namespace platform
