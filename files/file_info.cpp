/*
 * Reports on the file from three sources: the date comes from DOS by open handle, the length from
 * FileLength, and the attributes from DOS by name. ShowFileInfo therefore needs theFile open and
 * fileName still holding its name. The year and size are kept in the state, while the attribute
 * number goes straight from CX to the printout and to AttributeSentence.
 */
#include "files/file_info.h"

#include <array>

#include "files/dos_name.h"
#include "platform/console/inout.h"
#include "platform/files/dos_services.h"
#include "platform/files/filesystem.h"

namespace zankit {
namespace {

struct AttributeReport {
  platform::Word attributes;
  std::string_view sentence;
};

// The leading blanks belong to the sentences.
constexpr std::array<AttributeReport, 12> kAttributeReports = {{
    {0x0000, "This file is a normal file."},
    {0x0001, "This file is a read-only file."},
    {0x0002, "This file is a hidden file."},
    {0x0004, "This file is a system file."},
    {0x0007, " This file is read-only & hidden"},
    {0x0008, " This is a volume label - not a file."},
    {0x0010, " This is a directory - not a file."},
    {0x0020, "This is a normal, archived file."},
    {0x0021, "file is read-only, archived file"},
    {0x0022, "This is a hidden, archived file."},
    {0x0024, "File is a system, archived file."},
    {0x0027, "File is system file."},
}};
constexpr std::string_view kUnlistedSentence = " Invalid entry returned..";

constexpr platform::Word kFirstDosYear = 1980;

}  // namespace

std::string_view AttributeSentence(platform::Word attributes) {
  // Whole values are compared, not single bits: 0021H has its own entry, but 0023H matches none
  // and gets the unlisted sentence.
  for (const AttributeReport& report : kAttributeReports) {
    if (report.attributes == attributes) return report.sentence;
  }
  return kUnlistedSentence;
}

void ShowFileInfo(FileManipulatorState& state) {
  using namespace platform;
  WriteString("Year of the file ->");
  registers.AX = 0x5700;
  registers.BX = state.theFile.handle;
  CallInterrupt(0x21);
  // The top seven bits of the DOS date count years from 1980: DX = 2821H gives 20, so 2000.
  state.year = static_cast<Word>(kFirstDosYear + (registers.DX >> 9));
  WriteNumber(state.year, 10);
  WriteLn();

  state.fileSize = FileLength(state.theFile);
  WriteString("The file's size is ->");
  WriteLongNumber(state.fileSize, 6);
  WriteLn();

  registers.AX = 0x4300;
  PointAtFileName(state);
  CallInterrupt(0x21);
  WriteString("The attribute number of file ->");
  WriteHexNumber(registers.CX, 4);
  WriteLn();
  WriteString(AttributeSentence(registers.CX));
}

}  // namespace zankit
