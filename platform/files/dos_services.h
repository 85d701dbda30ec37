// The DOS services a program reaches through a software interrupt and the program-wide register
// block, carried out on the host's files.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/dos_errors.h"
#include "platform/core/pc.h"

namespace platform {

// The register block. CallInterrupt loads AX, BX, CX, DX, SI, DI, DS and ES from it and stores
// all ten back afterwards, so what one call leaves stays there for the next.
struct Registers {
  Word AX = 0;
  Word BX = 0;
  Word CX = 0;
  Word DX = 0;
  Word SI = 0;
  Word DI = 0;
  Word BP = 0;
  Word DS = 0;
  Word ES = 0;
  Word FLAGS = 0;
};

inline Registers registers;

// Set in FLAGS when a DOS function failed; AX then holds the DOS error code.
constexpr Word kCarryFlag = 0x0001;

// Issues the software interrupt with the register block. Interrupt 21H carries out functions 43H
// (get and set file attributes) and 57H (get and set the date and time of an open handle); any
// other function fails with error 1. Other interrupts do nothing.
void CallInterrupt(Byte number);

// A segment:offset address in the program's data segment, where strings handed to DOS by address
// (DS:DX) live.
struct FarAddress {
  Word segment = 0;
  Word offset = 0;
};

// The segment value of the program's data segment.
constexpr Word kDataSegment = 0x1000;

// Copies the text and a NUL behind it into the data segment and returns its address. A copy stays
// intact until about 64 KiB of later copies have been placed after it.
FarAddress PlaceString(std::string_view text);

// The NUL-terminated string at the address (cut at the end of the segment); empty for an address
// outside the data segment.
std::string ReadFarString(Word segment, Word offset);

// A program that has just started: register block zero, data segment empty.
void ResetDosServices();

}  // namespace platform
