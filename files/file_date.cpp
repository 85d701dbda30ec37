#include "files/file_date.h"

#include "platform/console/inout.h"
#include "platform/files/dos_services.h"

namespace zankit {

void DeleteFileDate(FileManipulatorState& state) {
  using namespace platform;
  WriteString("Delete file date");
  WriteLn();
  registers.AX = 0x5701;
  registers.BX = state.theFile.handle;
  registers.DX = 0x0000;
  // Left alone, CX would hold whatever the last call left (after Info, the attribute number), and
  // the file would get a time nobody chose; midnight goes with the cleared date.
  registers.CX = 0x0000;
  CallInterrupt(0x21);
}

}  // namespace zankit
