/*
 * Answers every critical error with kFail at once, asking nobody.
 */
#include "platform/critical_error.h"

namespace platform {

CriticalAnswer AskCriticalError(std::string_view) { return CriticalAnswer::kFail; }

}  // namespace platform
