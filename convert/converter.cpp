#include "convert/converter.h"

namespace zankit {

void RunConverter(FileManipulatorState&) {}

}  // namespace zankit
