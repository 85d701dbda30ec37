/*
 * Converts between host time and packed DOS date and time words, in local time, for open
 * descriptors. Reading packs the modification time; setting unpacks the words and writes it back.
 * Odd seconds round down to even ones.
 */
#include "platform/files/dos_file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/dos_services.h"

namespace platform {
namespace {

constexpr int kFirstYear = 1980;
// 1980 plus 127, the most that the date word's seven year bits hold.
constexpr int kLastYear = 2107;

}  // namespace

DosDateTime DosDateTimeOf(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return kEarliestDosDateTime;
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return kEarliestDosDateTime;
  if (year > kLastYear) return kLatestDosDateTime;
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15, which is 586FH.
  const int date = ((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
  // A leap second (60) still fits the 5 bits of seconds divided by 2.
  const int time = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
  return {static_cast<Word>(date), static_cast<Word>(time)};
}

std::time_t MomentOf(DosDateTime words) {
  std::tm local{};
  local.tm_year = kFirstYear + (words.date >> 9) - 1900;
  const int month = (words.date >> 5) & 0x0F;
  const int day = words.date & 0x1F;
  // Month or day 0 counts as 1; mktime carries excess values over, so month 13 becomes January of
  // the next year.
  local.tm_mon = (month == 0 ? 1 : month) - 1;
  local.tm_mday = day == 0 ? 1 : day;
  local.tm_hour = words.time >> 11;
  local.tm_min = (words.time >> 5) & 0x3F;
  local.tm_sec = (words.time & 0x1F) * 2;
  local.tm_isdst = -1;  // the library knows whether daylight saving time applied then
  return std::mktime(&local);
}

Word GetFileDateTime(int fd, DosDateTime& words) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return DosErrorOf(errno);
  words = DosDateTimeOf(st.st_mtim.tv_sec);
  return 0;
}

Word SetFileDateTime(int fd, DosDateTime words) {
  const std::time_t moment = MomentOf(words);
  // No valid result is mistaken for failure, as the years start at 1980.
  if (moment == static_cast<std::time_t>(-1)) return kDosAccessDenied;
  // The access time stays as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, {moment, 0}};
  return futimens(fd, times) == 0 ? 0 : DosErrorOf(errno);
}

}  // namespace platform
