// The converter on large texts, against `cat` copying the same file to the same disk in the same
// run, and its peak memory, which must stay under 8 MB whatever the file's size and line length.
//
// The conversion runs in this process, as the file tool runs it; the peak memory reported is this
// whole process's (ru_maxrss), the benchmark library and the writing of the texts included, so the
// conversion's own is below it. `cat` runs as a child process. Files go to $ZANKIT_BENCH_DIR, or
// a fresh directory in the system's temporary directory, and are removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "platform/keyboard.h"
#include "platform/screen_display.h"
#include "platform/system.h"
#include "platform/windows.h"

extern char** environ;

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kBlock = 64 * 1024;
constexpr long kPeakLimitKb = 8 * 1024;

// RunConverter as the file tool calls it, choosing C and typing the output name; the seconds.
double ConvertOnce(const std::filesystem::path& dir, const char* in, const char* out) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto start = std::chrono::steady_clock::now();
  {
    platform::ScreenDisplay screen;
    platform::InstallScreen(&screen);
    platform::ScriptedByteSource keys;
    keys.Keys(std::string("c") + out + "\r");
    platform::Keyboard keyboard(&keys, true);
    platform::InstallKeyboard(&keyboard);
    platform::ResetWindows();
    zankit::FileManipulatorState state;
    state.fileName = in;
    platform::OpenFramedWindow(state.inputWindow, 5, 3, 7, 79, true, "Input");
    platform::OpenFramedWindow(state.actionWindow, 18, 40, 23, 79, true, "Action");
    const int code = platform::RunProgram([&] { zankit::RunConverter(state); });
    platform::ResetWindows();
    platform::InstallKeyboard(nullptr);
    platform::InstallScreen(nullptr);
    if (code != 0)
      throw std::runtime_error("the conversion ended with code " + std::to_string(code));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::current_path(previous);
  return seconds;
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct ChildRun {
  double seconds = 0;
  int status = 0;
};

// Runs argv with standard output to `stdoutPath` (when not empty) and waits for it.
ChildRun Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  ChildRun run;
  while (waitpid(pid, &run.status, 0) < 0) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

std::filesystem::path BenchDirectory() {
  static const std::filesystem::path dir = [] {
    const char* chosen = std::getenv("ZANKIT_BENCH_DIR");
    std::filesystem::path base =
        chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
    std::string pattern = (base / "zankit-convert-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

enum TextKind { kCrLfLines, kLfLines, kOneLongLine };

// Writes the text in blocks, so that this process stays small as well.
void WriteText(const std::filesystem::path& path, TextKind kind) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
  const std::size_t total = kind == kOneLongLine ? 50 * kMegabyte : 200 * kMegabyte;
  std::string block;
  std::size_t written = 0;
  unsigned line = 0;
  while (written < total) {
    block.clear();
    while (block.size() < kBlock) {
      if (kind == kOneLongLine) {
        block += "one very long line without any end in sight, ";
        continue;
      }
      block += "Line " + std::to_string(line++) + ": the quick brown fox jumps over the lazy dog";
      block += kind == kCrLfLines ? "\r\n" : "\n";
    }
    const std::size_t size = std::min(block.size(), total - written);
    std::fwrite(block.data(), 1, size, file);
    written += size;
  }
  if (kind == kOneLongLine) std::fputs("\r\n", file);
  std::fclose(file);
}

void ConvertToC(benchmark::State& state, TextKind kind) {
  const std::filesystem::path dir = BenchDirectory();
  const std::filesystem::path text = dir / "text.txt";
  const std::filesystem::path copy = dir / "copy.txt";
  WriteText(text, kind);
  const std::uintmax_t bytes = std::filesystem::file_size(text);
  double catSeconds = 0;
  double convertSeconds = 0;
  for (auto _ : state) {
    const ChildRun cat = Spawn({"/bin/cat", text.string()}, copy.string());
    if (cat.status != 0) {
      state.SkipWithError("cat failed");
      break;
    }
    const double convert = ConvertOnce(dir, "text.txt", "work.c");
    state.SetIterationTime(convert);
    catSeconds += cat.seconds;
    convertSeconds += convert;
  }
  const long peakKb = PeakKb();
  const double runs = static_cast<double>(state.iterations());
  state.counters["cat_s"] = catSeconds / runs;
  state.counters["convert_s"] = convertSeconds / runs;
  state.counters["times_cat"] = convertSeconds / catSeconds;
  state.counters["peak_rss_kB"] = static_cast<double>(peakKb);
  state.counters["text_MB"] = static_cast<double>(bytes) / kMegabyte;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  if (peakKb >= kPeakLimitKb) state.SkipWithError("peak memory is 8 MB or more");
  std::error_code ignored;
  std::filesystem::remove(text, ignored);
  std::filesystem::remove(copy, ignored);
  std::filesystem::remove(dir / "work.c", ignored);
}

BENCHMARK_CAPTURE(ConvertToC, crlf_lines_200MB, kCrLfLines)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertToC, lf_lines_200MB, kLfLines)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertToC, one_line_50MB, kOneLongLine)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(BenchDirectory(), ignored);
  return 0;
}
