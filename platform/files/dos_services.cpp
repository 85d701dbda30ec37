/*
 * Carries out a software interrupt on the register block: CallInterrupt works on a copy, Dos picks
 * a handler by AH, and the handler leaves its result in the registers and the carry flag. Text is
 * passed through an array standing for the 64 KiB data segment, where PlaceString puts it and
 * ReadFarString finds it again by segment and offset.
 */
#include "platform/files/dos_services.h"

#include <algorithm>
#include <array>

#include "platform/files/dos_attributes.h"
#include "platform/files/dos_file_time.h"
#include "platform/files/filesystem.h"
#include "platform/files/host_path.h"

namespace platform {
namespace {

// The first 100H bytes stay unused, so that offset 0 never names a placed string.
constexpr std::size_t kFirstPlace = 0x100;
constexpr std::size_t kSegmentSize = 0x10000;

std::array<char, kSegmentSize> dataSegment{};
std::size_t nextPlace = kFirstPlace;

Byte High(Word value) {
  return static_cast<Byte>(value >> 8);
}
Byte Low(Word value) {
  return static_cast<Byte>(value & 0xFF);
}

void Fail(Registers& cpu, Word error) {
  cpu.AX = error;
  cpu.FLAGS |= kCarryFlag;
}

void Succeed(Registers& cpu) {
  cpu.FLAGS &= static_cast<Word>(~kCarryFlag);
}

void FileAttributes(Registers& cpu) {
  const std::string name = HostPathOf(ReadFarString(cpu.DS, cpu.DX));
  switch (Low(cpu.AX)) {
    case 0x00: {
      const AttributeResult result = GetDosAttributes(name);
      if (result.error != 0) return Fail(cpu, result.error);
      cpu.CX = result.attributes;
      return Succeed(cpu);
    }
    case 0x01: {
      const Word error = SetDosAttributes(name, cpu.CX);
      if (error != 0) return Fail(cpu, error);
      return Succeed(cpu);
    }
    default:
      return Fail(cpu, kDosInvalidFunction);
  }
}

void FileDateTime(Registers& cpu) {
  // AL is checked before the handle, so a bad subfunction fails with kDosInvalidFunction even when
  // BX names nothing open.
  if (Low(cpu.AX) > 0x01) return Fail(cpu, kDosInvalidFunction);
  const int fd = HostDescriptorOf(cpu.BX);
  // A device has no host descriptor either, so its handle fails like an unknown one.
  if (fd < 0) return Fail(cpu, kDosInvalidHandle);
  switch (Low(cpu.AX)) {
    case 0x00: {
      DosDateTime words;
      const Word error = GetFileDateTime(fd, words);
      if (error != 0) return Fail(cpu, error);
      cpu.CX = words.time;
      cpu.DX = words.date;
      return Succeed(cpu);
    }
    default: {
      const Word error = SetFileDateTime(fd, DosDateTime{cpu.DX, cpu.CX});
      if (error != 0) return Fail(cpu, error);
      return Succeed(cpu);
    }
  }
}

void Dos(Registers& cpu) {
  switch (High(cpu.AX)) {
    case 0x43:
      return FileAttributes(cpu);
    case 0x57:
      return FileDateTime(cpu);
    default:
      return Fail(cpu, kDosInvalidFunction);
  }
}

}  // namespace

void CallInterrupt(Byte number) {
  // BP and FLAGS are not loaded: the call keeps the program's own BP and its flags but the carry.
  Registers cpu = registers;
  if (number == 0x21) Dos(cpu);
  registers = cpu;
}

FarAddress PlaceString(std::string_view text) {
  const std::size_t room = kSegmentSize - kFirstPlace - 1;
  if (text.size() > room) text = text.substr(0, room);
  // Starts over at 100H when text and NUL do not fit: at FFF0H, 20 characters need 21 bytes but 16
  // are left. A string may end exactly at the segment's end; the next call then wraps, even for
  // empty text, so the offset below always fits a Word.
  if (nextPlace + text.size() + 1 > kSegmentSize) nextPlace = kFirstPlace;
  const FarAddress address{kDataSegment, static_cast<Word>(nextPlace)};
  std::copy(text.begin(), text.end(), dataSegment.begin() + static_cast<std::ptrdiff_t>(nextPlace));
  nextPlace += text.size();
  dataSegment[nextPlace++] = '\0';
  return address;
}

std::string ReadFarString(Word segment, Word offset) {
  if (segment != kDataSegment) return {};
  std::string text;
  // The index is wider than a Word, so it stops at 10000H instead of wrapping to offset 0.
  for (std::size_t at = offset; at < kSegmentSize && dataSegment[at] != '\0'; ++at) {
    text.push_back(dataSegment[at]);
  }
  return text;
}

void ResetDosServices() {
  registers = Registers{};
  dataSegment.fill('\0');
  nextPlace = kFirstPlace;
}

}  // namespace platform
