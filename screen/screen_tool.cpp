#include "screen/screen_tool.h"

namespace zankit {

void RunScreenTool() {}

}  // namespace zankit
