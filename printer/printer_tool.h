// The printer tool of zankit: Epson FX-80 control codes sent to the DOS printer device PRN.
#pragma once

namespace zankit {

// Shows the printer menu in the current window and sends the chosen function's control bytes to
// PRN, one print job a selection, until q.
void RunPrinterTool();

}  // namespace zankit
