// The DOS date and time words of a host file: its modification time in local time, as the Linux
// FAT driver and DOS emulators map them.
#pragma once

#include <ctime>

#include "platform/core/pc.h"

namespace platform {

// Date: bits 15-9 the year minus 1980, 8-5 the month, 4-0 the day. Time: bits 15-11 the hours,
// 10-5 the minutes, 4-0 the seconds divided by 2.
struct DosDateTime {
  Word date = 0;
  Word time = 0;
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// The earliest and latest moments the words can hold: 1980-01-01 00:00:00 and
// 2107-12-31 23:59:58. Times outside read as these.
constexpr DosDateTime kEarliestDosDateTime{0x0021, 0x0000};
constexpr DosDateTime kLatestDosDateTime{0xFF9F, 0xBF7D};

DosDateTime DosDateTimeOf(std::time_t moment);
// Month 0 or day 0 read as 1, so the date 0000H is 1 January 1980; fields out of their range
// carry over as mktime carries them.
std::time_t MomentOf(DosDateTime words);

// Function 57H on the host descriptor: 0 or the DOS error code.
Word GetFileDateTime(int fd, DosDateTime& words);
Word SetFileDateTime(int fd, DosDateTime words);

}  // namespace platform
