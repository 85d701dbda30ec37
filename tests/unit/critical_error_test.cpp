#include "platform/console/critical_error.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/inout.h"
#include "platform/files/redirection.h"
#include "platform/windows/windows.h"
#include "tests/support/headless.h"

namespace {

using platform::CriticalAnswer;
using testing_support::Headless;

constexpr std::string_view kMessage = "Not ready error writing device PRN";

// A small window away from the screen's edges, with the cursor in the middle of a row, shows
// that the prompt goes to the cursor of the current window and nowhere else.
void OpenSmallWindowWithText(platform::Window& window) {
  platform::OpenFramedWindow(window, 5, 10, 12, 60, true, "W");
  platform::WriteString("before");
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.resize(width, ' ');
  return padded;
}

TEST(CriticalError, AsksAtTheCursorAndShowsTheAnswerAsTyped) {
  struct Case {
    std::string key;
    CriticalAnswer answer;
  };
  for (const Case& c : {Case{"r", CriticalAnswer::kRetry}, Case{"R", CriticalAnswer::kRetry},
                        Case{"i", CriticalAnswer::kIgnore}, Case{"I", CriticalAnswer::kIgnore},
                        Case{"f", CriticalAnswer::kFail}, Case{"F", CriticalAnswer::kFail}}) {
    Headless h;
    h.keys.Keys(c.key);
    platform::Window window;
    CriticalAnswer answer{};
    EXPECT_EQ(h.Run([&] {
      OpenSmallWindowWithText(window);
      answer = platform::AskCriticalError(kMessage);
    }),
              0);
    EXPECT_EQ(answer, c.answer) << "key " << c.key;
    // Inside: rows 6 to 11, columns 11 to 59 (49 wide).
    EXPECT_EQ(h.Text(6, 11, 49), Padded("before" + std::string(kMessage), 49)) << h.Dump();
    EXPECT_EQ(h.Text(7, 11, 49), Padded("Abort, Retry, Ignore, Fail?" + c.key, 49)) << h.Dump();
    EXPECT_EQ(h.screen.cursorRow(), 8);
    EXPECT_EQ(h.screen.cursorCol(), 11);
    // Nothing outside the window was touched.
    EXPECT_EQ(h.Text(13, 0, 80), std::string(80, ' '));
  }
}

TEST(CriticalError, AbortEndsTheProgramWithExitCodeEight) {
  for (std::string key : {"a", "A"}) {
    Headless h;
    h.keys.Keys(key);
    bool returned = false;
    EXPECT_EQ(h.Run([&] {
      platform::AskCriticalError(kMessage);
      returned = true;
    }),
              8);
    EXPECT_FALSE(returned);
    EXPECT_EQ(h.Text(1, 0, 28), "Abort, Retry, Ignore, Fail?" + key);
  }
}

TEST(CriticalError, OtherKeysAreNeitherShownNorTaken) {
  // Space, digits, other letters, Enter, Esc, a cursor key (0 then 'H' on the PC), Backspace.
  Headless h;
  h.keys.Keys("x 9Z\r\x1b[A\x7f\bi");
  CriticalAnswer answer{};
  EXPECT_EQ(h.Run([&] { answer = platform::AskCriticalError(kMessage); }), 0);
  EXPECT_EQ(answer, CriticalAnswer::kIgnore);
  EXPECT_EQ(h.Row(0), Padded(kMessage, 80));
  EXPECT_EQ(h.Row(1), Padded("Abort, Retry, Ignore, Fail?i", 80));
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
}

TEST(CriticalError, GeneralMessageIsShownAsGiven) {
  Headless h;
  h.keys.Keys("f");
  EXPECT_EQ(h.Run([] { platform::AskCriticalError("Write fault error writing drive C"); }), 0);
  EXPECT_EQ(h.Text(0, 0, 34), "Write fault error writing drive C ");
}

// Redirection as the converter has it while it writes a program: the question must still reach
// the screen, and the answer must come from the keyboard, not from the text being converted.
class CapturedOutput : public platform::RedirectedOutput {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

class TextInput : public platform::RedirectedInput {
 public:
  char ReadChar() override {
    ++reads;
    return 'A';
  }
  int reads = 0;
};

TEST(CriticalError, RedirectionNeitherSwallowsTheQuestionNorAnswersIt) {
  Headless h;
  h.keys.Keys("r");
  CapturedOutput output;
  TextInput input;
  CriticalAnswer answer{};
  EXPECT_EQ(h.Run([&] {
    platform::SetOutputRedirection(&output);
    platform::SetInputRedirection(&input);
    answer = platform::AskCriticalError(kMessage);
    platform::SetOutputRedirection(nullptr);
    platform::SetInputRedirection(nullptr);
  }),
            0);
  EXPECT_EQ(answer, CriticalAnswer::kRetry);
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(input.reads, 0);
  EXPECT_EQ(h.Text(0, 0, 34), kMessage);
  EXPECT_EQ(h.Text(1, 0, 28), "Abort, Retry, Ignore, Fail?r");
}

TEST(CriticalError, ANameIsCutToItsLastComponentAndThenBehindAMark) {
  struct Case {
    std::string name;
    std::size_t room;
    std::string shown;
  } cases[] = {
      {"OUT.C", 15, "OUT.C"},
      {"/dev/full", 9, "/dev/full"},
      {"some/dir/OUT.C", 13, "OUT.C"},
      {"some/dir/OUT.C", 14, "some/dir/OUT.C"},
      {"a/very-long-name.txt", 12, "...-name.txt"},
      {"very-long-name.txt", 12, "...-name.txt"},
      {"dir/", 3, "ir/"},
      {"abcdef", 3, "def"},
      {"abcdef", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + std::to_string(c.room));
    EXPECT_EQ(platform::FitName(c.name, c.room), c.shown);
  }
}

TEST(CriticalError, AReasonLineIsBlankedCutInItsMiddleAndHasItsControlsWrittenOut) {
  const std::string longPath = "/tmp/" + std::string(100, 'p');
  struct Case {
    std::string reason;
    std::string shown;
  } cases[] = {
      {"the command `|false` exited with 1", " the command `|false` exited with 1 "},
      {std::string(78, 'x'), " " + std::string(78, 'x') + " "},
      // One past the row: cut, the blank at each end kept.
      {std::string(79, 'x'), " " + std::string(37, 'x') + "..." + std::string(38, 'x') + " "},
      {longPath + ": No such file or directory", " /tmp/" + std::string(32, 'p') + "..." +
                                                     std::string(11, 'p') +
                                                     ": No such file or directory "},
      {"/tmp/\x1b]0;t\a: x", " /tmp/\\033]0;t\\a: x "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ReasonLine(c.reason), c.shown) << c.reason;
    EXPECT_LE(platform::ReasonLine(c.reason).size(), 80U);
  }
}

// The reason covers the bottom row while the question waits; each answer puts the row back.
TEST(CriticalError, AReasonLeavesTheBottomRowAsItWasOnceAnswered) {
  for (const std::string key : {"r", "i", "f", "a"}) {
    Headless h;
    h.keys.Keys(key);
    platform::Window window;
    std::string before;
    const int code = h.Run([&] {
      platform::OpenFramedWindow(window, 0, 0, 24, 79, true, "Main");
      before = h.Row(24);
      platform::AskCriticalError(kMessage, {}, "/dev/lp0: No such device");
    });
    EXPECT_EQ(code, key == "a" ? 8 : 0);
    EXPECT_EQ(h.Row(24), before) << "after " << key << "\n" << h.Dump();
  }
}

}  // namespace
