#include "platform/console/critical_error.h"

#include <array>
#include <optional>

#include "platform/console/bottom_row_note.h"
#include "platform/console/inout.h"
#include "platform/console/keyboard.h"
#include "platform/core/cp437.h"
#include "platform/core/system.h"
#include "platform/video/pc_screen.h"

namespace platform {
namespace {

constexpr std::string_view kQuestion = "Abort, Retry, Ignore, Fail?";

// The answer letters (taken in either case); no answer means Abort.
struct AnswerKey {
  char letter;
  std::optional<CriticalAnswer> answer;
};
constexpr std::array<AnswerKey, 4> kAnswerKeys = {{
    {'A', std::nullopt},
    {'R', CriticalAnswer::kRetry},
    {'I', CriticalAnswer::kIgnore},
    {'F', CriticalAnswer::kFail},
}};

const AnswerKey* FindAnswer(Byte ch) {
  const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  for (const AnswerKey& key : kAnswerKeys) {
    if (key.letter == upper) return &key;
  }
  return nullptr;
}

constexpr std::string_view kCutMark = "...";

// In an area of one row a line end would scroll the message away before the user could see it.
bool SingleRowArea() {
  return HasScreen() && TheScreen().area().top == TheScreen().area().bottom;
}

}  // namespace

std::string FitName(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
  if (name.size() <= room) return std::string(name);
  if (room <= kCutMark.size()) return std::string(name.substr(name.size() - room));
  return std::string(kCutMark) + std::string(name.substr(name.size() - (room - kCutMark.size())));
}

std::string ReasonLine(std::string_view reason) {
  const std::string line = " " + Cp437FromHostText(reason) + " ";
  constexpr auto kRoom = static_cast<std::size_t>(kScreenCols);
  if (line.size() <= kRoom) return line;
  const std::size_t head = (kRoom - kCutMark.size()) / 2;
  const std::size_t tail = kRoom - kCutMark.size() - head;
  return line.substr(0, head) + std::string(kCutMark) + line.substr(line.size() - tail);
}

// The Terminal operations and the keyboard itself are used on purpose: while the converter has
// standard input and output redirected to files, the question must still reach the user.
CriticalAnswer AskCriticalError(std::string_view message, std::string_view name,
                                std::string_view reason) {
  if (SingleRowArea()) {
    const PcScreen& screen = TheScreen();
    if (screen.cursorCol() != screen.area().left) TerminalWriteLn();
    const std::size_t width =
        static_cast<std::size_t>(screen.area().right - screen.area().left + 1);
    // The blank before the question, the question and the letter typed, all on the row.
    const std::size_t needed = message.size() + 1 + kQuestion.size() + 1;
    TerminalWriteString(message);
    TerminalWriteString(FitName(name, width > needed ? width - needed : 0));
    TerminalWriteString(" ");
  } else {
    TerminalWriteString(message);
    TerminalWriteString(name);
    TerminalWriteLn();
  }
  TerminalWriteString(kQuestion);
  BottomRowNote reasonNote(0, kScreenCols);
  if (!reason.empty()) reasonNote.Show(ReasonLine(reason));
  // Keys typed while the failing work went on were typed before the question could be seen.
  TheKeyboard().DropTypeAhead();
  for (;;) {
    const PcKey key = TheKeyboard().ReadKey();
    const AnswerKey* chosen = key.ascii != 0 ? FindAnswer(key.ascii) : nullptr;
    if (chosen == nullptr) continue;
    reasonNote.Remove();
    const char typed = static_cast<char>(key.ascii);
    TerminalWriteString(std::string_view(&typed, 1));
    TerminalWriteLn();
    if (!chosen->answer) EndProgram(kExitCritical);
    return *chosen->answer;
  }
}

}  // namespace platform
