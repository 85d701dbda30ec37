// The reader of a terminal's cursor position report on arbitrary bytes: the keys are the bytes
// with the report's own run taken out, nothing else lost, moved or added; without a report they
// are every byte; and the reads' split changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/cursor_report.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using platform::CursorReportReader;
using platform::ReportedCursor;

// The report these bytes are exactly, checked digit by digit here rather than by the reader.
std::optional<ReportedCursor> ReportOf(std::string_view run) {
  if (run.size() < 6 || run.substr(0, 2) != "\x1b[" || run.back() != 'R') return std::nullopt;
  const std::string_view params = run.substr(2, run.size() - 3);
  const std::size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
  };
  const std::optional<int> row = number(params.substr(0, semicolon));
  const std::optional<int> col = number(params.substr(semicolon + 1));
  if (!row || !col) return std::nullopt;
  return ReportedCursor{*row, *col};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  const std::size_t split = input.Take();
  const std::string_view bytes = input.rest;
  const auto* first = reinterpret_cast<const platform::Byte*>(bytes.data());

  CursorReportReader whole;
  whole.Feed(first, bytes.size());
  const std::optional<ReportedCursor> report = whole.report();
  const std::string keys = whole.TakeKeys();

  if (!report) {
    FUZZ_CHECK(keys == bytes);
  } else {
    // Somewhere a run of the report's shape, giving the same cell, was taken out, and only it.
    FUZZ_CHECK(keys.size() < bytes.size());
    const std::size_t length = bytes.size() - keys.size();
    bool found = false;
    for (std::size_t at = 0; at + length <= bytes.size() && !found; ++at) {
      if (bytes.substr(0, at) != std::string_view(keys).substr(0, at)) break;
      found = bytes.substr(at + length) == std::string_view(keys).substr(at) &&
              ReportOf(bytes.substr(at, length)) == report;
    }
    FUZZ_CHECK(found);
  }

  // Two reads, cut where the first byte says.
  const std::size_t cut = bytes.empty() ? 0 : split % (bytes.size() + 1);
  CursorReportReader twoReads;
  twoReads.Feed(first, cut);
  twoReads.Feed(first + cut, bytes.size() - cut);
  FUZZ_CHECK(twoReads.report() == report);
  FUZZ_CHECK(twoReads.TakeKeys() == keys);
  return 0;
}
