#include "printer/printer_tool.h"

namespace zankit {

void RunPrinterTool() {}

}  // namespace zankit
