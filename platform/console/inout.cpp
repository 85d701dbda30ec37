#include "platform/console/inout.h"

#include <optional>

#include "platform/console/echoed_line.h"
#include "platform/console/keyboard.h"
#include "platform/console/long_work.h"
#include "platform/console/redirected_stream.h"
#include "platform/video/display.h"

namespace platform {
namespace {

// Null means keyboard or screen. The objects are not owned here and must live as long as they are
// set.
RedirectedInput* inputRedirection = nullptr;
RedirectedOutput* outputRedirection = nullptr;
std::optional<Byte> pendingScanCode;

bool IsBlankOrControl(Byte ch) {
  return ch <= ' ' || ch == kDelete;
}

std::string Digits(std::uint64_t value, int base) {
  std::string digits;
  // The body runs at least once, so 0 gives "0"; 255 in base 16 gives "FF".
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

void WriteField(const std::string& digits, int width, char fill) {
  // 20H in width 4 gets two zeros, 0020; digits that fill or exceed the width get no padding.
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) Write(fill);
  WriteString(digits);
}

}  // namespace

void ResetConsoleState() {
  inputRedirection = nullptr;
  outputRedirection = nullptr;
  pendingScanCode.reset();
  ResetLongWork();
}

RedirectedInput* CurrentInputRedirection() {
  return inputRedirection;
}
RedirectedOutput* CurrentOutputRedirection() {
  return outputRedirection;
}
void SetInputRedirection(RedirectedInput* input) {
  inputRedirection = input;
}
void SetOutputRedirection(RedirectedOutput* output) {
  outputRedirection = output;
}

void WriteString(std::string_view text) {
  text = UpToNul(text);
  if (outputRedirection != nullptr) {
    outputRedirection->Write(text);
    return;
  }
  TerminalWriteString(text);
}

void Write(char ch) {
  WriteString(std::string_view(&ch, 1));
}

void WriteLn() {
  if (outputRedirection != nullptr) {
    outputRedirection->Write(kRedirectedLineEnd);
    return;
  }
  TerminalWriteLn();
}

void TerminalWriteString(std::string_view text) {
  for (char ch : UpToNul(text)) TheDisplay().WriteChar(static_cast<Byte>(ch));
}

void TerminalWriteLn() {
  TheDisplay().WriteChar(kEndOfLine);
}

void WriteNumber(std::uint32_t value, int width) {
  WriteField(Digits(value, 10), width, ' ');
}
void WriteLongNumber(std::uint64_t value, int width) {
  WriteField(Digits(value, 10), width, ' ');
}
void WriteHexNumber(std::uint32_t value, int width) {
  WriteField(Digits(value, 16), width, '0');
}

char ReadChar() {
  if (inputRedirection != nullptr) return inputRedirection->ReadChar();
  if (pendingScanCode) {
    const Byte scan = *pendingScanCode;
    pendingScanCode.reset();
    return static_cast<char>(scan);
  }
  const PcKey key = TheKeyboard().ReadKey();
  if (key.ascii == 0) pendingScanCode = key.scan;
  return static_cast<char>(key.ascii);
}

std::string ReadWord(std::size_t capacity) {
  PcKey key;
  do {
    key = TheKeyboard().ReadKey();
  } while (IsBlankOrControl(key.ascii));
  // ReadEchoedLine asks the end test first, so the keep test can accept everything; the key that
  // ended the skipping is handed in as the first one.
  const LineKeys keys{IsBlankOrControl, [](Byte) { return true; }};
  return ReadEchoedLine(capacity, keys, key).text;
}

NumberRead ReadNumber() {
  const std::string word = ReadWord(kNumberWordLength);
  NumberRead result;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') {
    value = value * 10 + static_cast<std::uint32_t>(word[digits] - '0');
    ++digits;
    // Checked after each digit, so value never passes 655359 and cannot overflow 32 bits, even
    // with 20 digits.
    if (value > 0xFFFF) return result;
  }
  // "12a" gives 12 with done false; an empty word gives 0 and false.
  result.value = static_cast<Word>(value);
  result.done = digits > 0 && digits == word.size();
  return result;
}

}  // namespace platform
