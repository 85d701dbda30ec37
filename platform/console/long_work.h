// Work that keeps the program away from its key waits for a while: a conversion reading a large
// or slow text, a print job whose command takes its time. Such work calls in at each of its
// natural steps (a block of input read, a slice of a wait), never per byte or per line, so the
// checks cost nothing next to the work itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/bottom_row_note.h"
#include "platform/core/pc.h"

namespace platform {

// Ends the program with exit code 6, as at a key wait, when Ctrl-C has been typed since the
// program last read a key; the other keys typed meanwhile wait for the next key read (unless the
// user cannot see the screen: see Keyboard::ReadKey). Looks at the keyboard at most every
// kBreakPollMs, so it may be called as often as a block is read.
void EndOnTypedBreak();
constexpr int kBreakPollMs = 20;

// The next EndOnTypedBreak looks at the keyboard, however soon it comes: as at start.
void ResetLongWork();

// Waits until fd can be read, or has ended: for input that comes when it comes (a pipe, a
// device, a helper's read of a file that blocks). A Ctrl-C typed meanwhile ends the program at
// once with exit code 6, as EndOnTypedBreak; the other keys typed wait for the next key read.
// With a name, a wait that lasts is shown as a WaitNote, "reading <name>... 3 s".
void AwaitInput(int fd, std::string_view name = {});

// Waits until fd can take bytes again, or has failed: for an output that takes them when it takes
// them (a pipe, a FIFO, a device, its descriptor non-blocking). A Ctrl-C typed meanwhile ends the
// program at once with exit code 6, as EndOnTypedBreak; the other keys typed wait for the next
// key read. The keyboard is looked at every kBreakPollMs of the wait. A wait that lasts is shown
// as a WaitNote, "writing <name>... 3 s", so that a stalled reader is not taken for a hang.
void AwaitOutput(int fd, std::string_view name);

// The progress of reading one input, shown on the PC screen once the reading has gone on for
// kProgressDelayMs: the bytes read and, when the size is known, the share of it, refreshed every
// kProgressRefreshMs, near the left end of the screen's bottom row. Finish (or the end of the
// object) puts back what the note covered, so the screen is as it would have been without it.
class ReadingProgress {
 public:
  static constexpr int kProgressDelayMs = 1000;
  static constexpr int kProgressRefreshMs = 250;

  // total: the size in bytes when known (a regular file), 0 otherwise.
  explicit ReadingProgress(std::uint64_t total) : total_(total) {}
  ~ReadingProgress() { Finish(); }
  ReadingProgress(const ReadingProgress&) = delete;
  ReadingProgress& operator=(const ReadingProgress&) = delete;

  // After each block read: `done` bytes read so far. Ends the program on a typed Ctrl-C.
  void Step(std::uint64_t done);
  // The reading has ended; the note is removed.
  void Finish();

 private:
  void Show(std::uint64_t done);

  std::uint64_t total_;
  std::int64_t startMs_ = -1;  // the first step's time
  std::int64_t nextShowMs_ = 0;
  bool finished_ = false;
  // What the note covers on the bottom row, put back by Finish.
  std::vector<Cell> covered_;
};

// The note as shown: the bytes read and, for a known size, the share in percent.
std::string ProgressText(std::uint64_t done, std::uint64_t total);

// A wait for something outside the program that the user is shown (a print job going out). Its
// first Tick brings the screen up to date, so that what was written before the wait (the key
// just typed) is seen while it lasts; once the wait has gone on for kNoteDelayMs, a note on the
// bottom row, right of where a conversion's progress stands, says what is waited for and for how
// many seconds ("printing on PRN... 3 s"). The end of the object puts back what the note covered.
class WaitNote {
 public:
  static constexpr int kNoteDelayMs = 1000;

  // what: the note's text before the seconds, in code page 437.
  explicit WaitNote(std::string what);
  WaitNote(const WaitNote&) = delete;
  WaitNote& operator=(const WaitNote&) = delete;

  // In each slice of the wait. Ends the program on a typed Ctrl-C, as EndOnTypedBreak.
  void Tick();

 private:
  std::string what_;
  std::int64_t startMs_;
  bool flushed_ = false;
  std::int64_t shownSeconds_ = -1;
  BottomRowNote note_;
};

// The note as shown after `seconds` of waiting.
std::string WaitNoteText(std::string_view what, std::int64_t seconds);

}  // namespace platform
