// The terminal's answer to where its cursor stands, told from the keys typed around it.
#include "platform/console/cursor_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

void PrintTo(const ReportedCursor& at, std::ostream* os) {
  *os << "(" << at.row << ", " << at.col << ")";
}

namespace {

struct Case {
  const char* name;
  std::string_view bytes;  // what comes from the terminal after the question
  std::optional<ReportedCursor> report;
  std::string_view keys;  // what is left for the keyboard, in order
};

const Case kCases[] = {
    {"TheAnswerAlone", "\x1b[7;13R", ReportedCursor{7, 13}, ""},
    {"KeysAroundIt", "ab\x1b[25;80Rcd", ReportedCursor{25, 80}, "abcd"},
    {"AnArrowKeyBeforeIt", "\x1b[A\x1b[3;4R", ReportedCursor{3, 4}, "\x1b[A"},
    {"EscBeforeIt", "\x1b\x1b[3;4R", ReportedCursor{3, 4}, "\x1b"},
    {"ModifiedF3AfterIt", "\x1b[3;4R\x1b[1;2R", ReportedCursor{3, 4}, "\x1b[1;2R"},
    {"AFunctionKeyWithDigits", "\x1b[15;5~\x1b[3;4R", ReportedCursor{3, 4}, "\x1b[15;5~"},
    {"CutShort", "x\x1b[3;", std::nullopt, "x\x1b[3;"},
    {"NoColumn", "\x1b[3R", std::nullopt, "\x1b[3R"},
    {"NoRow", "\x1b[;4R", std::nullopt, "\x1b[;4R"},
    {"RowZero", "\x1b[0;4R", std::nullopt, "\x1b[0;4R"},
    {"TooManyDigits", "\x1b[123456;1R", std::nullopt, "\x1b[123456;1R"},
    {"ThreeNumbers", "\x1b[1;2;3R", std::nullopt, "\x1b[1;2;3R"},
    {"NothingButKeys", "yn\r", std::nullopt, "yn\r"},
};

class CursorReportReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(CursorReportReaderTest, TakesTheAnswerAndKeepsEveryKeyInOrder) {
  const Case& c = GetParam();
  CursorReportReader whole;
  whole.Feed(reinterpret_cast<const Byte*>(c.bytes.data()), c.bytes.size());
  EXPECT_EQ(whole.report(), c.report);
  EXPECT_EQ(whole.TakeKeys(), c.keys);

  // The same, however the reads cut the bytes.
  CursorReportReader bytewise;
  for (const char ch : c.bytes) {
    const Byte b = static_cast<Byte>(ch);
    bytewise.Feed(&b, 1);
  }
  EXPECT_EQ(bytewise.report(), c.report);
  EXPECT_EQ(bytewise.TakeKeys(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CursorReportReaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
