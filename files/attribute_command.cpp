/*
 * Changes the attributes of a file found by name, not by its open handle; the registers are loaded
 * only after the message is written.
 */
#include "files/attribute_command.h"

#include "files/dos_name.h"
#include "platform/console/inout.h"
#include "platform/files/dos_services.h"

namespace zankit {

void SetFileAttribute(FileManipulatorState& state, platform::Word attribute,
                      std::string_view message) {
  using namespace platform;
  WriteString(message);
  WriteLn();
  registers.AX = 0x4301;
  registers.CX = attribute;
  PointAtFileName(state);
  CallInterrupt(0x21);
}

}  // namespace zankit
