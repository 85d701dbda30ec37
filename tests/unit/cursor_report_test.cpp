// The terminal's answer to where its cursor stands, told from the keys typed around it.
#include "platform/console/cursor_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console/keyboard.h"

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

// What was typed before the question is keys, even of the answer's shape (Shift-F3), and comes
// before what was typed after the answer; the answer is what came after the question.
TEST(AskCursorPosition, KeysTypedBeforeTheQuestionStayKeysAndComeFirst) {
  int keys[2];
  int terminal[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(terminal), 0);
  const std::string_view before = "x\x1b[1;2R";
  ASSERT_EQ(write(keys[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
  // The terminal answers once it has been asked, with a key typed just after.
  std::thread answering([&] {
    std::string asked;
    char c = 0;
    while (asked.find("\x1b[6n") == std::string::npos && read(terminal[0], &c, 1) == 1) {
      asked += c;
    }
    const std::string_view answer = "\x1b[5;6Rz";
    if (asked.find("\x1b[6n") != std::string::npos) {
      EXPECT_EQ(write(keys[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    }
  });
  FdByteSource source(keys[0]);
  const std::optional<ReportedCursor> at = AskCursorPosition(terminal[1], source, 5000);
  close(terminal[1]);
  answering.join();
  EXPECT_EQ(at, (ReportedCursor{5, 6}));
  Byte buffer[64];
  const ByteSource::Result got = source.Read(buffer, sizeof buffer, 0, -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got.bytes), "x\x1b[1;2Rz");
  close(keys[0]);
  close(keys[1]);
  close(terminal[0]);
}

}  // namespace
}  // namespace platform
