#include "platform/console/cursor_report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::string_view kQuery = "\x1b[6n";
// No screen has more rows or columns than five digits count.
constexpr std::size_t kMaxDigits = 5;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of 1 to kMaxDigits digits, as a number from 1 on; empty for anything else.
std::optional<int> Number(std::string_view digits) {
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error != std::errc{} || stop != end || value < 1) return std::nullopt;
  return value;
}

}  // namespace

void CursorReportReader::Feed(const Byte* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Step(bytes[i]);
}

void CursorReportReader::Step(Byte b) {
  if (report_) {
    keys_ += static_cast<char>(b);
    return;
  }
  if (partial_.empty()) {
    if (b == kEscape) {
      partial_ += static_cast<char>(b);
    } else {
      keys_ += static_cast<char>(b);
    }
    return;
  }
  partial_ += static_cast<char>(b);
  if (StillAReply()) return;
  // Not the reply after all: keys, up to the byte that told, which may itself begin the reply.
  partial_.pop_back();
  keys_ += partial_;
  partial_.clear();
  Step(b);
}

bool CursorReportReader::StillAReply() {
  // ESC [ digits ; digits R
  const std::string_view seen = partial_;
  if (seen.size() == 2) return seen[1] == '[';
  const std::string_view params = seen.substr(2);
  const std::size_t semicolon = params.find(';');
  const std::string_view row = params.substr(0, semicolon);
  if (row.empty() && !params.empty() && params[0] == ';') return false;
  for (const char c : row) {
    if (!IsDigit(c)) return false;
  }
  if (row.size() > kMaxDigits) return false;
  if (semicolon == std::string_view::npos) return true;
  std::string_view col = params.substr(semicolon + 1);
  const bool complete = !col.empty() && col.back() == 'R';
  if (complete) col.remove_suffix(1);
  for (const char c : col) {
    if (!IsDigit(c)) return false;
  }
  if (col.size() > kMaxDigits) return false;
  if (!complete) return true;
  const std::optional<int> rowNumber = Number(row);
  const std::optional<int> colNumber = Number(col);
  if (!rowNumber || !colNumber) return false;
  report_ = ReportedCursor{*rowNumber, *colNumber};
  partial_.clear();
  return true;
}

std::string CursorReportReader::TakeKeys() {
  std::string keys = std::move(keys_);
  keys += partial_;
  keys_.clear();
  partial_.clear();
  return keys;
}

std::optional<ReportedCursor> AskCursorPosition(int terminalFd, FdByteSource& keys, int timeoutMs) {
  const int fd = keys.fd();
  Byte buffer[256];
  // Already there before the question: typed, so keys whatever they look like. Bounded, so that
  // keys that never stop coming do not keep the question back.
  std::string before;
  for (int reads = 0; reads < 64; ++reads) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0 || (readable.revents & POLLIN) == 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    before.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  keys.PutBack(before);
  if (before.find('\x03') != std::string::npos) return std::nullopt;  // Ctrl-C: no time to ask
  if (!WriteAll(terminalFd, kQuery)) return std::nullopt;

  CursorReportReader reader;
  const SteadyTime deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reader.report() && !reader.breakTyped()) {
    const int remaining = RemainingMs(deadline);
    if (remaining <= 0) break;
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, remaining);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      reader.Feed(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;  // the terminal is gone; the keyboard will find so itself
    }
  }
  keys.PutBack(reader.TakeKeys());
  return reader.report();
}

}  // namespace platform
