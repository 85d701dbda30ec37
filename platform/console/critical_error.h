// The DOS critical-error handler: a device or disk write that failed asks the user what to do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class CriticalAnswer { kRetry, kIgnore, kFail };

// Shows the message (such as "Not ready error writing device PRN") and then
// "Abort, Retry, Ignore, Fail?" at the cursor of the current window, and reads A, R, I or F from
// the keyboard (either case), shown as typed and followed by a line end; a key that is no answer
// is neither shown nor taken. Only keys typed once the question shows answer it: those typed
// before are dropped (a Ctrl-C among them ends the program). Abort ends the program with exit
// code 8.
// In a window of one row the question follows the message on its line, so both stay in sight:
// the line starts at the row's first column, and a `name` (written right after the message)
// that would leave no room for the question and the answer is shown by its last path component,
// and with "..." in place of its beginning when that is still too long.
// A `reason`, the host's words for why the device failed (UTF-8, such as "/dev/lp0: No such file
// or directory"), stands on the screen's bottom row while the question waits (ReasonLine), and
// goes once it is answered, the cells it covered shown again.
CriticalAnswer AskCriticalError(std::string_view message, std::string_view name = {},
                                std::string_view reason = {});

// The reason as the bottom row shows it, from the row's first column: in code page 437 with its
// control characters written out (Cp437FromHostText), between blanks, and cut to the row's 80
// columns in its middle, behind "...", so that what failed (its start) and why (its end) both stay.
std::string ReasonLine(std::string_view reason);

// What of `name` is shown in `room` columns: the whole name when it fits, else its last path
// component, cut at its beginning behind "..." when that does not fit either.
std::string FitName(std::string_view name, std::size_t room);

}  // namespace platform
