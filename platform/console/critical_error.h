// The DOS critical-error handler: a device or disk write that failed asks the user what to do.
#pragma once

#include <string_view>

namespace platform {

enum class CriticalAnswer { kRetry, kIgnore, kFail };

// Shows the message (such as "Not ready error writing device PRN") and then
// "Abort, Retry, Ignore, Fail?" at the cursor of the current window, and reads A, R, I or F from
// the keyboard (either case; other keys ask again). Abort ends the program with exit code 8.
// In a window of one row the question follows the message on its line, so both stay in sight.
CriticalAnswer AskCriticalError(std::string_view message);

}  // namespace platform
