#include <string_view>

#include "platform/exec/loader.h"
#include "standalone/screen_commands.h"

namespace cymbrel {
namespace {

using namespace platform;

// A fixed path: cymbrel does not look at COMSPEC.
constexpr std::string_view kCommandInterpreter = "c:\\command.com";

}  // namespace

void RunDosShell() {
  // The status is ignored: when the interpreter cannot be started the repeat question follows at
  // once.
  Word shellStatus = 0;
  ExecuteProgram(kCommandInterpreter, "", shellStatus);
}

}  // namespace cymbrel
