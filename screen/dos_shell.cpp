#include <string_view>

#include "platform/exec/loader.h"
#include "screen/screen_commands.h"
#include "shell/globals.h"

namespace zankit {
namespace {

using namespace platform;

constexpr std::string_view kComspecName = "COMSPEC";

}  // namespace

void RunDosShell() {
  commandPath = GetEnvironmentString(kComspecName, kCommandPathLength);
  // The status is ignored: a shell that cannot be started (COMSPEC unset, cut, or naming nothing
  // runnable) changes nothing, and the repeat question follows at once.
  Word shellStatus = 0;
  ExecuteProgram(commandPath, "", shellStatus);
}

}  // namespace zankit
