// Standard input and output redirected to files (the converter reads a text and writes a program).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console/redirected_stream.h"

namespace platform {

// Files are read and written in blocks of this size, never a system call per character, so a
// redirection's memory stays the same whatever the size of the file or the length of its lines.
constexpr std::size_t kRedirectionBlockSize = 64 * 1024;

// The longest output name "out> " takes; further keys are ignored.
constexpr std::size_t kOutputNameLength = 66;

// Standard input comes from the file of that DOS name (the host file HostPathOf names), opened as
// named (nothing added, nothing asked), until CloseInput. ReadChar then gives its bytes with these
// translations: CR, LF and the pair CR LF each arrive as one 1EH; a 1EH byte is a line end as
// well, and so is the pair 1EH LF (LF CR is two line ends, as no text format writes it as one); a
// 1AH byte, or the end of the file, ends the text, and every read after it gives 1AH. False when
// the file cannot be opened (a directory does not open): input stays on the keyboard. A text
// that comes as it comes (a pipe, a FIFO, a device) is waited for together with the keyboard, so
// that a Ctrl-C typed while it has stopped sending ends the program (AwaitInput).
// A read of the file that fails (an I/O error) goes to AskCriticalError with "Read fault error
// reading file <name>": Retry reads again, Ignore and Fail end the text at what was read, and
// Abort ends the program with exit code 8.
bool RedirectInputFrom(std::string_view name);

// Writes "out> " in the current window and reads a file name from the keyboard with echo: at most
// kOutputNameLength characters, Backspace removes the last, DEL all of them, Enter ends the name,
// Esc ends the input and erases what was typed. A name ending in a full stop gets the default
// extension appended ("WORK." and "MOD" give WORK.MOD); any other is used as typed. An existing
// file is emptied, a missing one created, and standard output goes to it; then the line is ended
// in the current window. A name that cannot be used asks "out> " again after the line end: one
// that can be neither opened nor created (the empty name included), an existing file that cannot
// be written (a directory, no permission, or read-only: no write permission for anybody, which
// holds for the superuser too), and the text: the file that standard input is redirected from or
// a file the program holds open through LookupFile (the file tool's own handle of the text, which
// counts even when the redirection failed), under any name (another path, a hard link, a
// symbolic link); the text is never emptied. A terminal (/dev/tty, /proc/self/fd/0, ...) is
// refused as well: the program would land raw on the program's own screen, and the text's
// control bytes would drive the terminal. So is a pipe, FIFO or socket the program itself holds
// open (/proc/self/fd/N of its event pipe, or of a standard input that is a pipe): nobody but the
// program would read it, and the conversion would wait for it for good.
// A DOS device name (PRN, LPT1, in any case, with or without a colon) names the printer, as in
// every directory on DOS: the program's bytes make one print job (printer_port.h), ended at
// CloseOutput, where a printer that is not ready brings up the critical-error prompt. A printer
// set to a path that leads to the text's file is refused at "out> " as the text's own name is.
// After Esc the line is ended, nothing is opened and output stays on the screen; returns false.
//
// When a signal ends the program (SIGTERM, SIGHUP, a crash), the signal's handler writes out
// what is buffered for the output file, once, and closes it: the file holds everything the
// program had written to it. For a pipe or a device it writes only what is taken at once, and
// nothing when the signal came during a write to it, since how much that write took is unknown.
//
// An output that stops taking bytes (a FIFO whose reader does not read, a device) is waited for
// together with the keyboard, so that a Ctrl-C typed meanwhile ends the program with exit code 6
// (AwaitOutput); what is buffered then is written out as far as the output takes it at once.
//
// A write to the output file that fails (a full disk, an I/O error) goes to AskCriticalError with
// "Write fault error writing file <name>": Retry writes the bytes again, Ignore and Fail drop them,
// and Abort ends the program with exit code 8. So does an error that closing the file reports (a
// file system such as NFS may tell of a failed write only then); the bytes have left the program
// by then, so Retry has nothing to write again and goes on as Ignore does.
//
// The name is a DOS name, kOutputNameLength characters as typed and shown; the file is the host
// file HostPathOf names.
bool OpenOutputWithPrompt(std::string_view defaultExtension);

// Each closes its file, if any, and puts standard input back on the keyboard or standard output
// back on the screen; without a redirection they do nothing. CloseOutput first writes out what is
// still buffered, asking as above when that fails.
void CloseInput();
void CloseOutput();

// The command line's redirections, for a conversion run without the screen: names are host paths
// used exactly as given, and a failure is told to the caller instead of being asked about.

// As RedirectInputFrom; 0, or the errno that tells why the file cannot be read (EISDIR for a
// directory).
int RedirectInputFromPath(std::string_view path);
// Standard input itself (a copy of its descriptor) is read as the redirected input; 0 or errno.
int RedirectInputFromStandardInput();
// The errno of a read of the redirected input that failed, 0 when none did. Such a read ends the
// text as the end of the file does.
int InputReadError();

enum class OutputRefusal {
  kNone,
  kCannotOpen,    // neither opened nor created: `error` says why
  kIsTheInput,    // the text: the file standard input is redirected from, or one the program holds
                  // open (LookupFile), under any name; left untouched
  kReadOnly,      // an existing file without write permission for anybody; left untouched
  kIsATerminal,   // a terminal: the text's control bytes would reach it raw and drive it
  kIsOwnPipe,     // a pipe, FIFO or socket the program reads itself (IsTheProgramsOwnChannel):
                  // nobody else would read what is written to it
  kDanglingLink,  // a symbolic link to a file that does not exist: nothing is created through it
};
struct OutputOpening {
  OutputRefusal refusal = OutputRefusal::kNone;
  int error = 0;
};

// Standard output goes to the file at `path`, emptied or created, refused as at "out> ". A write
// to it that fails, or its close, throws OutputFault instead of asking. A regular file that is not
// closed whole is removed: by DiscardOutput, by leaving the redirection without FinishOutput, and
// by an ending signal (SIGINT, SIGTERM, SIGHUP, ...), whose handler removes it instead of writing
// out what is buffered. Removed means that no name keeps what was written: the path's name goes,
// and a file that has another name (a hard link) or that the path reaches as a symbolic link is
// emptied.
OutputOpening RedirectOutputToPath(std::string_view path);
// Standard output itself (a copy of its descriptor) is the redirected output; refused when it is
// a terminal or the redirected input's file. Faults throw OutputFault, named "standard output"; a
// reader that has gone is such a fault (EPIPE), not a signal.
OutputOpening RedirectOutputToStandardOutput();

// A write to the redirected output failed.
struct OutputFault : std::runtime_error {
  OutputFault(std::string name, int error)
      : std::runtime_error("write fault"), name(std::move(name)), error(error) {}
  std::string name;
  int error;
};

// Drops what is buffered for the redirected output and closes it. The regular file
// RedirectOutputToPath opened is removed as well, as long as its path still leads to it; true when
// it was removed.
bool DiscardOutput();

// As CloseOutput, for the command line's outputs: what is buffered is written out and the output
// closed, and a write or a close that fails throws OutputFault with the output left in place for
// DiscardOutput.
void FinishOutput();

// Undoes both redirections when the scope is left, whichever way: on an exception the output
// file gets what is buffered without any question being asked, so leaving never throws.
class RedirectionScope {
 public:
  RedirectionScope() = default;
  ~RedirectionScope();
  RedirectionScope(const RedirectionScope&) = delete;
  RedirectionScope& operator=(const RedirectionScope&) = delete;
};

}  // namespace platform
