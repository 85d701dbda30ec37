// The shell's passes, headless, drawn through the terminal renderer: bytes a pass sends to the
// terminal, and the heap a long session holds compared with a short one.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/video/pc_screen.h"
#include "platform/video/terminal_renderer.h"
#include "shell/tool_shell.h"

namespace {

using namespace platform;

class CountingPresenter : public Presenter {
 public:
  void Present(const ScreenCells& cells, int row, int col) override {
    bytes += renderer.Render(cells, row, col).size();
  }
  TerminalRenderer renderer;
  std::size_t bytes = 0;
};

// A user types one key at a time, so the screen is shown at every key wait: x at the main menu
// (no tool), y at the repeat question. Made on the fly, so the script takes no memory.
class TypedPasses : public ByteSource {
 public:
  explicit TypedPasses(int passes) : keysLeft_(2 * passes) {}
  Result Read(Byte* buffer, std::size_t, int, int) override {
    Result result;
    if (keysLeft_ == 0) {
      result.ended = true;
      return result;
    }
    buffer[0] = keysLeft_-- % 2 == 0 ? 'x' : 'y';
    result.bytes = 1;
    return result;
  }

 private:
  int keysLeft_;
};

struct ShellRun {
  std::size_t terminalBytes = 0;
  std::size_t heapInUse = 0;
};

// Runs `passes` passes of the main menu and the repeat question; each pass answers both with a
// key that selects nothing and goes on.
ShellRun RunPasses(int passes) {
  PcScreen screen;
  CountingPresenter presenter;
  screen.SetPresenter(&presenter);
  InstallScreen(&screen);
  TypedPasses keys(passes);
  Keyboard keyboard(&keys, true);
  InstallKeyboard(&keyboard);
  ShellRun run;
  try {
    zankit::RunToolShell();
  } catch (const ScriptExhausted&) {
    // The script ends at the main menu of the pass after the last one.
    run.heapInUse = mallinfo2().uordblks;
  }
  run.terminalBytes = presenter.bytes;
  InstallKeyboard(nullptr);
  InstallScreen(nullptr);
  return run;
}

void BM_ShellPasses(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  ShellRun run;
  for (auto _ : state) run = RunPasses(passes);
  PcScreen blank;
  const std::size_t fullRepaint = TerminalRenderer().Render(blank.cells(), 0, 0).size();
  // A pass must cost no more than two full repaints.
  if (run.terminalBytes > 2 * fullRepaint * static_cast<std::size_t>(passes)) {
    state.SkipWithError("a pass costs more than two full repaints");
  }
  state.counters["bytes_per_pass"] = static_cast<double>(run.terminalBytes) / passes;
  state.counters["full_repaint_bytes"] = static_cast<double>(fullRepaint);
}
BENCHMARK(BM_ShellPasses)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_HeapAfterPasses(benchmark::State& state) {
  ShellRun shortRun, longRun;
  long peakAfterShort = 0, peakAfterLong = 0;
  for (auto _ : state) {
    shortRun = RunPasses(10);
    peakAfterShort = PeakResidentKilobytes();
    longRun = RunPasses(10000);
    peakAfterLong = PeakResidentKilobytes();
  }
  // The peak only grows, so a long session that needed more would raise it.
  state.counters["peak_rss_kb_10_passes"] = static_cast<double>(peakAfterShort);
  state.counters["peak_rss_kb_10000_passes"] = static_cast<double>(peakAfterLong);
  const double growth = static_cast<double>(longRun.heapInUse) - shortRun.heapInUse;
  state.counters["heap_10_passes"] = static_cast<double>(shortRun.heapInUse);
  state.counters["heap_10000_passes"] = static_cast<double>(longRun.heapInUse);
  state.counters["heap_growth_bytes"] = growth;
  if (growth > 64 * 1024) state.SkipWithError("heap grows with passes (goal: within 64 KB)");
}
BENCHMARK(BM_HeapAfterPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
