// A command shell's child writing a few megabytes through the emulated terminal onto the PC
// screen, headless: the bytes come in reads of 4 KB, and after every 64 KB the screen is copied
// and rendered when the frame pacer says a frame is due, and once at the end, as the child
// console does. The baseline is libvterm's parser and state layer alone
// on the same bytes in the same reads, with no screen behind it: what any terminal built on it
// pays at least. Each run alternates the two, 11 pairs, and reports medians and every pair's
// ratio. ZANKIT_BENCH_MB sets the megabytes written (default 4).
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec/emulated_terminal.h"
#include "platform/exec/frame_pacer.h"
#include "platform/video/pc_screen.h"
#include "platform/video/terminal_renderer.h"

namespace {

using namespace platform;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kRead = 4096;
constexpr std::size_t kPerTurn = 64 * 1024;
constexpr int kPairs = 11;

class CountingPresenter : public Presenter {
 public:
  void Present(const ScreenCells& cells, int row, int col) override {
    bytes += renderer.Render(cells, row, col).size();
    ++frames;
  }
  TerminalRenderer renderer;
  std::size_t bytes = 0;
  std::size_t frames = 0;
};

std::size_t FeedBytes() {
  const char* chosen = std::getenv("ZANKIT_BENCH_MB");
  const long mb = chosen != nullptr ? std::atol(chosen) : 4;
  return static_cast<std::size_t>(std::max(mb, 1L)) * kMegabyte;
}

enum FeedKind { kYesLines, kFullLines, kColouredLines };

// What `yes` writes; 79 characters a line, each line other than the one before; a build log's
// coloured words among plain text.
std::string MakeFeed(FeedKind kind, std::size_t size) {
  std::string feed;
  feed.reserve(size + 256);
  for (unsigned line = 0; feed.size() < size; ++line) {
    switch (kind) {
      case kYesLines:
        feed += "y\r\n";
        break;
      case kFullLines:
        for (int col = 0; col < 79; ++col) feed += static_cast<char>(' ' + (line + col) % 95);
        feed += "\r\n";
        break;
      case kColouredLines:
        feed += "\x1b[1;32m[" + std::to_string(line % 100) + "%]\x1b[0m compiling \x1b[36mmodule_" +
                std::to_string(line) + ".cpp\x1b[0m \x1b[33mwarning:\x1b[0m unused value\r\n";
        break;
    }
  }
  return feed;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TerminalRun {
  double seconds = 0;
  std::size_t terminalBytes = 0;
  std::size_t frames = 0;
};

TerminalRun ThroughTheEmulatedTerminal(std::string_view feed) {
  PcScreen screen;
  CountingPresenter presenter;
  screen.SetPresenter(&presenter);
  screen.Flush();  // the screen as it stood before the child: not the child's cost
  presenter.bytes = 0;
  presenter.frames = 0;
  const auto start = std::chrono::steady_clock::now();
  // A command shell's terminal: the inside of the full-screen frame, from its last row.
  EmulatedTerminal terminal(screen.cells(), kScreenRows - 2, 1,
                            Rect{1, 1, kScreenRows - 2, kScreenCols - 2});
  FramePacer frames;
  for (std::size_t at = 0; at < feed.size(); at += kRead) {
    terminal.Feed(feed.substr(at, kRead));
    frames.Changed();
    if ((at + kRead) % kPerTurn == 0 && frames.Due(FramePacer::Clock::now())) {
      terminal.CopyChangesTo(screen);
      screen.Flush();
    }
  }
  terminal.CopyChangesTo(screen);
  screen.Flush();
  TerminalRun run;
  run.seconds = SecondsSince(start);
  run.terminalBytes = presenter.bytes;
  run.frames = presenter.frames;
  benchmark::DoNotOptimize(screen.cell(0, 0));
  return run;
}

double ParserAndStateAlone(std::string_view feed) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(kScreenRows, kScreenCols), vterm_free);
  vterm_set_utf8(vt.get(), 1);
  VTermState* state = vterm_obtain_state(vt.get());
  vterm_state_reset(state, 1);
  for (std::size_t at = 0; at < feed.size(); at += kRead) {
    const std::string_view read = feed.substr(at, kRead);
    vterm_input_write(vt.get(), read.data(), read.size());
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  benchmark::DoNotOptimize(cursor);
  return SecondsSince(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void ChildOutput(benchmark::State& state, FeedKind kind) {
  const std::string feed = MakeFeed(kind, FeedBytes());
  const double mb = static_cast<double>(feed.size()) / kMegabyte;
  std::vector<double> ours, baseline, ratios;
  TerminalRun last;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      baseline.push_back(ParserAndStateAlone(feed));
      last = ThroughTheEmulatedTerminal(feed);
      ours.push_back(last.seconds);
      ratios.push_back(ours.back() / baseline.back());
    }
    state.SetIterationTime(Median(ours));
  }
  const double seconds = Median(ours);
  state.counters["MB_per_s"] = mb / seconds;
  state.counters["parse_MB_per_s"] = mb / Median(baseline);
  state.counters["times_parse"] = Median(ratios);
  state.counters["term_bytes_per_MB"] = static_cast<double>(last.terminalBytes) / mb;
  state.counters["term_bytes_per_s"] = static_cast<double>(last.terminalBytes) / seconds;
  state.counters["frames_per_s"] = static_cast<double>(last.frames) / seconds;
  std::string label = "pair ratios:";
  for (const double ratio : ratios) label += " " + std::to_string(ratio).substr(0, 5);
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<std::int64_t>(feed.size()) * state.iterations());
}

BENCHMARK_CAPTURE(ChildOutput, yes_lines, kYesLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChildOutput, full_lines, kFullLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChildOutput, coloured_lines, kColouredLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
