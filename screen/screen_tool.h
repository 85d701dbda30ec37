#pragma once

namespace zankit {

void RunScreenTool();

}  // namespace zankit
