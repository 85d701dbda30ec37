#pragma once

namespace zankit {

void RunPrinterTool();

}  // namespace zankit
