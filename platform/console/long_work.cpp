#include "platform/console/long_work.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/console/critical_error.h"
#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/video/pc_screen.h"

namespace platform {
namespace {

constexpr int kNoteRow = kScreenRows - 1;
constexpr int kNoteColumn = 2;
// Room for the longest text: twenty digits and "100%".
constexpr int kNoteWidth = 40;
constexpr Byte kNoteAttribute = 0x70;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One deadline serves all callers, so several of them together still keep to the polling interval.
std::int64_t nextBreakPollMs = 0;

// Right of the reading progress (kNoteColumn to kNoteColumn + kNoteWidth), so that both may show.
constexpr int kWaitNoteColumn = 44;
constexpr int kWaitNoteWidth = kScreenCols - 2 - kWaitNoteColumn;
// What is left of the wait note for an output's name, besides " writing " and "... 999 s ".
constexpr std::size_t kWaitNameRoom = kWaitNoteWidth - 9 - 10;

}  // namespace

void ResetLongWork() {
  nextBreakPollMs = 0;
}

void EndOnTypedBreak() {
  const std::int64_t now = NowMs();
  if (now < nextBreakPollMs) return;
  nextBreakPollMs = now + kBreakPollMs;
  if (BreakTypedMeanwhile()) EndProgram(kExitBreak);
}

namespace {

// Until fd is ready for `events`, has failed or was interrupted (the next read or write tells
// which), in slices of kBreakPollMs with the keyboard looked at between them; once the wait has
// lasted, a WaitNote "<doing> <name>... N s" counts its seconds.
void AwaitInSlices(int fd, short events, std::string_view doing, std::string_view name) {
  std::optional<WaitNote> note;
  for (;;) {
    EndOnTypedBreak();
    pollfd watched{fd, events, 0};
    if (poll(&watched, 1, kBreakPollMs) != 0) return;
    if (!note) note.emplace(std::string(doing) + " " + FitName(name, kWaitNameRoom));
    note->Tick();
  }
}

}  // namespace

void AwaitInput(int fd, std::string_view name) {
  if (!name.empty()) {
    AwaitInSlices(fd, POLLIN, "reading", name);
  } else if (BreakTypedBefore(fd)) {
    EndProgram(kExitBreak);
  }
}

void AwaitOutput(int fd, std::string_view name) {
  AwaitInSlices(fd, POLLOUT, "writing", name);
}

std::string ProgressText(std::uint64_t done, std::uint64_t total) {
  std::string text = " " + std::to_string(done) + " bytes read";
  // Capping done keeps an input that grew while being read at 100%. For example, 2 of 3 bytes give
  // 200 / 3, shown as 66%.
  if (total > 0) {
    // Whole percents, rounded down, exact for any size.
    const auto percent = static_cast<std::uint64_t>(
        static_cast<unsigned __int128>(std::min(done, total)) * 100 / total);
    text += ", " + std::to_string(percent) + "%";
  }
  return text + " ";
}

void ReadingProgress::Step(std::uint64_t done) {
  EndOnTypedBreak();
  const std::int64_t now = NowMs();
  // The first step only starts the clock: begun at 5000 ms, the note is due from 6000, and if
  // shown at 6100, again from 6350.
  if (startMs_ < 0) {
    startMs_ = now;
    nextShowMs_ = now + kProgressDelayMs;
    return;
  }
  if (finished_ || now < nextShowMs_) return;
  nextShowMs_ = now + kProgressRefreshMs;
  Show(done);
}

void ReadingProgress::Show(std::uint64_t done) {
  if (!HasScreen()) return;  // a stream has no screen to put a note on
  PcScreen& screen = TheScreen();
  // Saved only at the first showing, because later these cells hold the note itself.
  if (covered_.empty()) {
    for (int col = kNoteColumn; col < kNoteColumn + kNoteWidth; ++col) {
      covered_.push_back(screen.cell(kNoteRow, col));
    }
  }
  const std::string text = ProgressText(done, total_);
  for (int i = 0; i < kNoteWidth; ++i) {
    const bool inText = static_cast<std::size_t>(i) < text.size();
    screen.SetCell(kNoteRow, kNoteColumn + i,
                   inText ? Cell{static_cast<Byte>(text[i]), kNoteAttribute} : covered_[i]);
  }
  screen.Flush();
}

void ReadingProgress::Finish() {
  // Later steps no longer show the note, and a second Finish, such as the destructor's, finds
  // covered_ empty and changes nothing.
  finished_ = true;
  if (covered_.empty()) return;
  if (HasScreen()) {
    for (std::size_t i = 0; i < covered_.size(); ++i) {
      TheScreen().SetCell(kNoteRow, kNoteColumn + static_cast<int>(i), covered_[i]);
    }
  }
  covered_.clear();
}

std::string WaitNoteText(std::string_view what, std::int64_t seconds) {
  return " " + std::string(what) + "... " + std::to_string(seconds) + " s ";
}

WaitNote::WaitNote(std::string what)
    : what_(std::move(what)), startMs_(NowMs()), note_(kWaitNoteColumn, kWaitNoteWidth) {}

void WaitNote::Tick() {
  EndOnTypedBreak();
  if (!HasScreen()) return;
  if (!flushed_) {
    flushed_ = true;
    TheScreen().Flush();
  }
  const std::int64_t waitedMs = NowMs() - startMs_;
  if (waitedMs < kNoteDelayMs) return;
  const std::int64_t seconds = waitedMs / 1000;
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  note_.Show(WaitNoteText(what_, seconds));
  TheScreen().Flush();
}

}  // namespace platform
