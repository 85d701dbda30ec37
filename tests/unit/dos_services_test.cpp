// Interrupt 21H through the program-wide register block: functions 43H and 57H on real files,
// the DOS way of failing, and the DOS date and time words in local time.
#include "platform/files/dos_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/files/dos_attributes.h"
#include "platform/files/dos_file_time.h"
#include "platform/files/filesystem.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace platform;
using testing_support::Headless;
using testing_support::TempDirectory;

// The DOS calls take a name as a far pointer in DS:DX, so this overwrites both registers. Call it
// after assigning the whole block, never before.
void PointAt(std::string_view name) {
  const FarAddress address = PlaceString(name);
  registers.DS = address.segment;
  registers.DX = address.offset;
}

bool Carry() {
  return (registers.FLAGS & kCarryFlag) != 0;
}

TEST(FarStrings, ANameIsPassedWholeWithItsNul) {
  Headless h;
  const std::string name = "/tmp/abcdefghijklmnopqrst";  // 25 characters
  const FarAddress address = PlaceString(name);
  EXPECT_EQ(address.segment, kDataSegment);
  EXPECT_EQ(ReadFarString(address.segment, address.offset), name);
  // The same offset in another segment reads as an empty string, not as the name.
  EXPECT_EQ(ReadFarString(0x2000, address.offset), "");
  // Placing many more strings wraps around the segment and never spoils the latest.
  FarAddress last{};
  // With their NULs these strings take 88,890 bytes, more than the 65,536 that a 16-bit offset can
  // reach, so the placing has to wrap at least once.
  for (int i = 0; i < 5000; ++i) last = PlaceString("name-" + std::to_string(i) + "-padding");
  EXPECT_EQ(ReadFarString(last.segment, last.offset), "name-4999-padding");
}

class RegisterBlock : public ::testing::Test {
 protected:
  Headless h;  // a fresh block and no open files
  TempDirectory dir;
};

TEST_F(RegisterBlock, AttributesComeBackInCxAndTheOtherRegistersStay) {
  const std::string file = dir.File("f", "x", 0444);
  // Carry is set beforehand, so a successful call has to clear it and not merely leave it alone.
  // The distinct values make a stray write to another register show.
  registers = Registers{0x4300, 0x5555, 0x1234, 0, 0x1111, 0x2222, 0x3333, 0, 0x4444, kCarryFlag};
  PointAt(file);
  // Taken after PointAt, so the comparison covers the DS and DX that the call was really given.
  const Registers before = registers;
  CallInterrupt(0x21);
  EXPECT_FALSE(Carry());
  EXPECT_EQ(registers.CX, 0x21);  // never marked, no write bit
  EXPECT_EQ(registers.AX, before.AX);
  EXPECT_EQ(registers.BX, before.BX);
  EXPECT_EQ(registers.DX, before.DX);
  EXPECT_EQ(registers.SI, before.SI);
  EXPECT_EQ(registers.DI, before.DI);
  EXPECT_EQ(registers.BP, before.BP);
  EXPECT_EQ(registers.DS, before.DS);
  EXPECT_EQ(registers.ES, before.ES);
}

TEST_F(RegisterBlock, FailuresSetCarryAndTheErrorInAx) {
  struct Case {
    const char* what;
    Word ax;
    std::string name;
    Word error;
  };
  const std::string file = dir.File("f");
  // CX holds the volume label bit in each case. Setting it on a missing file still reports the
  // missing file, so that error goes before the refusal of the bit.
  const Case cases[] = {
      {"get, no such file", 0x4300, dir / "missing", kDosFileNotFound},
      {"get, no such directory", 0x4300, dir / "none/f", kDosPathNotFound},
      {"set, no such file", 0x4301, dir / "missing", kDosFileNotFound},
      {"set the volume label bit", 0x4301, file, kDosAccessDenied},
      {"43H, no subfunction 02H", 0x4302, file, kDosInvalidFunction},
      {"a function not served", 0xFF00, file, kDosInvalidFunction},
      {"57H, no subfunction 02H", 0x5702, file, kDosInvalidFunction},
  };
  for (const Case& c : cases) {
    // A fresh block for each case, or the carry left by the previous failure would pass for this
    // one's.
    registers = Registers{};
    registers.AX = c.ax;
    registers.CX = kVolumeLabelAttribute;
    PointAt(c.name);
    CallInterrupt(0x21);
    EXPECT_TRUE(Carry()) << c.what;
    EXPECT_EQ(registers.AX, c.error) << c.what;
    EXPECT_EQ(registers.CX, kVolumeLabelAttribute) << c.what;  // not touched by a failure
  }
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST_F(RegisterBlock, WithoutExtendedAttributesHiddenFailsTheDosWay) {
  struct NoStore : ExtendedAttributes {
    int Get(const std::string&, std::string&) override { return EOPNOTSUPP; }
    int Set(const std::string&, std::string_view) override { return EOPNOTSUPP; }
    int Remove(const std::string&) override { return EOPNOTSUPP; }
  } none;
  UseExtendedAttributes(&none);  // the test's Headless puts the host's back
  const std::string file = dir.File("f", "x", 0644);
  registers.AX = 0x4301;
  registers.CX = kHiddenAttribute;
  PointAt(file);
  CallInterrupt(0x21);
  EXPECT_TRUE(Carry());
  EXPECT_EQ(registers.AX, kDosAccessDenied);
  // Hidden cannot be stored, so the call fails as a whole and the mode stays too.
  EXPECT_EQ(testing_support::ModeOf(file), 0644u);
}

TEST_F(RegisterBlock, OtherInterruptsLeaveTheBlockAlone) {
  // AX asks for 4300H, which interrupt 21H would serve; the unchanged block shows that the
  // interrupt number is looked at first.
  registers = Registers{0x4300, 1, 2, 3, 4, 5, 6, 7, 8, 0};
  const Registers before = registers;
  CallInterrupt(0x10);
  EXPECT_EQ(registers.AX, before.AX);
  EXPECT_EQ(registers.CX, before.CX);
  EXPECT_EQ(registers.FLAGS, before.FLAGS);
}

class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string, because the pointer from getenv may not survive the setenv in Zone. An
    // unset TZ is kept apart from an empty one, as the two can mean different zones.
    saved_ = tz == nullptr ? std::nullopt : std::optional<std::string>(tz);
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library takes up a changed TZ reliably only after tzset.
    tzset();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // timegm reads the fields as UTC whatever TZ says, so expected moments do not depend on the zone
  // under test. struct tm counts years from 1900 and months from 0.
  static std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, WordsOfAMomentWithinAndOutsideTheirRange) {
  Zone("UTC0");
  struct Case {
    std::time_t moment;
    DosDateTime words;
  };
  // The date word is (year - 1980) << 9 | month << 5 | day: 11, 6 and 15 give 0x16CF. The time
  // word is hour << 11 | minute << 5 | second / 2: 13, 45 and 31 / 2 = 15 give 0x6DAF. Seven bits
  // of year end at 1980 + 127 = 2107, and moments outside the range are held at its nearest end.
  const Case cases[] = {
      {Utc(1991, 6, 15, 13, 45, 31), {0x16CF, 0x6DAF}},  // odd seconds go down to even
      {Utc(1980, 1, 1, 0, 0, 0), {0x0021, 0x0000}},
      {Utc(1979, 12, 31, 23, 59, 59), kEarliestDosDateTime},
      {Utc(1970, 1, 1, 0, 0, 0), kEarliestDosDateTime},
      {Utc(2107, 12, 31, 23, 59, 59), {0xFF9F, 0xBF7D}},
      {Utc(2108, 1, 1, 0, 0, 0), kLatestDosDateTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosDateTimeOf(c.moment), c.words) << c.moment;
  }
}

TEST_F(LocalTime, DayAndMonthZeroReadAsOne) {
  Zone("UTC0");
  EXPECT_EQ(MomentOf({0x0000, 0x0000}), Utc(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(MomentOf({0x0021, 0x0000}), Utc(1980, 1, 1, 0, 0, 0));
  // 0x16C0 is year 11, month 6 and day 0, so only the day is raised to 1.
  EXPECT_EQ(MomentOf({0x16C0, 0x0000}), Utc(1991, 6, 1, 0, 0, 0));
}

TEST_F(LocalTime, TheWordsAreLocalTimeWithDaylightSavingAsTheLibraryKnowsIt) {
  // In a POSIX zone string the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
  // from the last Sunday of March to the last Sunday of October.
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 12:00 local is 10:00 UTC in summer and 11:00 UTC in winter.
  const DosDateTime summerNoon{(11 << 9) | (7 << 5) | 1, 12 << 11};
  const DosDateTime winterNoon{(11 << 9) | (1 << 5) | 15, 12 << 11};
  EXPECT_EQ(DosDateTimeOf(Utc(1991, 7, 1, 10, 0, 0)), summerNoon);
  EXPECT_EQ(DosDateTimeOf(Utc(1991, 1, 15, 11, 0, 0)), winterNoon);
  EXPECT_EQ(MomentOf(summerNoon), Utc(1991, 7, 1, 10, 0, 0));
  EXPECT_EQ(MomentOf(winterNoon), Utc(1991, 1, 15, 11, 0, 0));
}

TEST_F(LocalTime, DateAndTimeOfAnOpenHandle) {
  Headless h;
  TempDirectory dir;
  Zone("UTC0");
  const std::string path = dir.File("f", "contents");
  File file;
  LookupFile(file, path, false);
  ASSERT_TRUE(file.done);

  registers.AX = 0x5701;
  registers.BX = file.handle;
  registers.DX = 0x16CF;  // 1991-06-15
  registers.CX = 0x6DAF;  // 13:45:30
  CallInterrupt(0x21);
  EXPECT_FALSE(Carry());
  // The host's own stat checks the result, independently of the conversion that function 57H uses
  // to read it back.
  struct stat st {};
  stat(path.c_str(), &st);
  std::tm expected{};
  expected.tm_year = 91;
  expected.tm_mon = 5;
  expected.tm_mday = 15;
  expected.tm_hour = 13;
  expected.tm_min = 45;
  // The low five bits of 0x6DAF are 15, and they count pairs of seconds: 30.
  expected.tm_sec = 30;
  EXPECT_EQ(st.st_mtim.tv_sec, timegm(&expected));

  registers.AX = 0x5700;
  // Cleared, so that the words checked below can only come from the call and not from the values
  // set above.
  registers.CX = registers.DX = 0;
  CallInterrupt(0x21);
  EXPECT_FALSE(Carry());
  EXPECT_EQ(registers.DX, 0x16CF);
  EXPECT_EQ(registers.CX, 0x6DAF);

  CloseFile(file);
  EXPECT_EQ(testing_support::ReadWholeFile(path), "contents");
  // BX still holds the handle from before CloseFile, which must no longer be accepted.
  registers.AX = 0x5700;
  CallInterrupt(0x21);
  EXPECT_TRUE(Carry());
  EXPECT_EQ(registers.AX, kDosInvalidHandle);
}

}  // namespace
