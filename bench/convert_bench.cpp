// The converter on large texts, measured against programs doing the same work or less, run in
// alternation with it: `same_work_convert` (the converter's C output and input rules written by
// hand, tight, with the same block sizes), `copy_loop` (a plain loop of 64 KB reads and writes) and
// `cat`; for the text of CR LF lines also mawk and GNU sed making the same statements. Each
// benchmark runs kRounds rounds; a round runs every contender once, starting with a different one
// each time, so that a slower or faster stretch of the shared machine falls on all of them. It
// reports the median seconds of each and the converter's time divided by each other's, as the
// median and the range of the round-by-round ratios, and prints each round's ratios.
//
// The texts: 200 MB of 38-character lines ended by CR LF, the same ended by LF, and one 50 MB
// line. Each is converted on disk (the system's temporary directory, or $ZANKIT_BENCH_DIR) and on
// tmpfs (/dev/shm), when there is one. The converter's output is checked to equal the same-work
// program's byte for byte, so that the two really do the same work.
//
// The conversion runs in this process, as the file tool runs it; the peak memory reported is this
// whole process's (ru_maxrss), the benchmark library and the writing of the texts included, so the
// conversion's own is below it. It must stay under 8 MB whatever the size of the text and the
// length of its lines. The other programs run as child processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/video/pc_screen.h"
#include "platform/windows/windows.h"

extern char** environ;

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kBlock = 64 * 1024;
constexpr long kPeakLimitKb = 8 * 1024;
constexpr int kRounds = 11;
constexpr std::size_t kLineLength = 38;

// RunConverter as the file tool calls it, choosing C and typing the output name; the seconds.
double ConvertOnce(const std::filesystem::path& dir, const char* in, const char* out) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto start = std::chrono::steady_clock::now();
  {
    platform::PcScreen screen;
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

// Wall-clock seconds, and the processor's seconds in user and in system mode.
struct Times {
  double wall = 0;
  double user = 0;
  double system = 0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct ChildRun {
  Times times;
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
  rusage usage{};
  while (wait4(pid, &run.status, 0, &usage) < 0) {
  }
  run.times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.times.user = Seconds(usage.ru_utime);
  run.times.system = Seconds(usage.ru_stime);
  return run;
}

Times SpawnTimes(const std::vector<std::string>& argv, const std::string& stdoutPath = "") {
  const ChildRun run = Spawn(argv, stdoutPath);
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
    throw std::runtime_error(argv[0] + " failed");
  return run.times;
}

std::filesystem::path FreshDirectory(const std::filesystem::path& base) {
  std::string pattern = (base / "zankit-convert-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(pattern);
}

// Where the files go: "disk" and, when the system has one, "tmpfs".
const std::filesystem::path& BenchDirectory(bool tmpfs) {
  static const std::filesystem::path disk = [] {
    const char* chosen = std::getenv("ZANKIT_BENCH_DIR");
    return FreshDirectory(chosen != nullptr ? std::filesystem::path(chosen)
                                            : std::filesystem::temp_directory_path());
  }();
  static const std::filesystem::path memory = [] {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? FreshDirectory("/dev/shm")
                                                            : std::filesystem::path();
  }();
  return tmpfs ? memory : disk;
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
      std::string text =
          "Line " + std::to_string(line++) + ": the quick brown fox jumps over the lazy dog";
      text.resize(kLineLength);
      block += text;
      block += kind == kCrLfLines ? "\r\n" : "\n";
    }
    const std::size_t size = std::min(block.size(), total - written);
    std::fwrite(block.data(), 1, size, file);
    written += size;
  }
  if (kind == kOneLongLine) std::fputs("\r\n", file);
  std::fclose(file);
}

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(kBlock), bb(kBlock);
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, kBlock, fa);
    const std::size_t nb = std::fread(bb.data(), 1, kBlock, fb);
    same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
    if (na == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> Wall(const std::vector<Times>& times) {
  std::vector<double> wall;
  for (const Times& t : times) wall.push_back(t.wall);
  return wall;
}

struct Contender {
  std::string name;
  std::function<Times()> run;  // one run
  std::vector<Times> times;
};

void Convert(benchmark::State& state, const char* label, TextKind kind, bool tmpfs,
             bool generalTools) {
  const std::filesystem::path& dir = BenchDirectory(tmpfs);
  if (dir.empty()) {
    state.SkipWithError("no tmpfs at /dev/shm");
    for (auto _ : state) {
    }
    return;
  }
  const std::filesystem::path text = dir / "text.txt";
  const std::string out = (dir / "out").string();
  WriteText(text, kind);
  const std::uintmax_t bytes = std::filesystem::file_size(text);
  const std::string tools = ZANKIT_BENCH_TOOLS;
  std::vector<Contender> contenders = {
      {"converter",
       [&] {
         rusage before{};
         getrusage(RUSAGE_SELF, &before);
         Times times;
         times.wall = ConvertOnce(dir, "text.txt", "work.c");
         rusage after{};
         getrusage(RUSAGE_SELF, &after);
         times.user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
         times.system = Seconds(after.ru_stime) - Seconds(before.ru_stime);
         return times;
       },
       {}},
      {"same_work",
       [&] {
         return SpawnTimes({tools + "/same_work_convert", text.string(), out});
       },
       {}},
      {"copy_loop",
       [&] {
         return SpawnTimes({tools + "/copy_loop", text.string(), out});
       },
       {}},
      {"cat",
       [&] {
         return SpawnTimes({"/bin/cat", text.string()}, out);
       },
       {}},
  };
  if (generalTools) {
    contenders.push_back({"mawk",
                          [&] {
                            return SpawnTimes(
                                {"/usr/bin/mawk",
                                 "BEGIN { RS = \"\\r\\n\"; ORS = \"\\r\\n\"; print \"#include "
                                 "\\\"stdio.h\\\"\"; print \"main()\"; print \"{\" } { print "
                                 "\"printf(\\\"\" $0 \"\\\\n\\\");\" } END { print \"\"; print "
                                 "\"}\" }",
                                 text.string()},
                                out);
                          },
                          {}});
    contenders.push_back({"sed",
                          [&] {
                            return SpawnTimes({"/bin/sed", "-e", "s/\\r$//", "-e",
                                               "s/.*/printf(\"&\\\\n\");\\r/", text.string()},
                                              out);
                          },
                          {}});
  }
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < contenders.size(); ++i) {
        Contender& contender = contenders[(round + i) % contenders.size()];
        // Each writes a new file: no run pays for freeing the pages of another's output.
        std::error_code ignored;
        std::filesystem::remove(dir / "work.c", ignored);
        std::filesystem::remove(out, ignored);
        contender.times.push_back(contender.run());
      }
    }
    state.SetIterationTime(Median(Wall(contenders[0].times)));
  }
  // The same work: the converter's program and the hand-written one's are the same bytes.
  contenders[0].run();
  contenders[1].run();
  if (!SameBytes(dir / "work.c", out)) state.SkipWithError("the converter's output differs");

  const long peakKb = PeakKb();
  const std::vector<double> converter = Wall(contenders[0].times);
  std::fprintf(stderr, "\n%s: %.0f MB, %d rounds; converter/other per round:\n", label,
               static_cast<double>(bytes) / kMegabyte, kRounds);
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    const std::string& name = contenders[c].name;
    std::vector<double> user, system;
    for (const Times& t : contenders[c].times) {
      user.push_back(t.user);
      system.push_back(t.system);
    }
    state.counters[name + "_ms"] = Median(Wall(contenders[c].times)) * 1000;
    state.counters[name + "_user_ms"] = Median(user) * 1000;
    state.counters[name + "_sys_ms"] = Median(system) * 1000;
    if (c == 0) continue;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round)
      ratios.push_back(converter[round] / contenders[c].times[round].wall);
    std::fprintf(stderr, "  %-10s", name.c_str());
    for (double ratio : ratios) std::fprintf(stderr, " %.2f", ratio);
    std::fprintf(stderr, "\n");
    state.counters["x_" + name] = Median(ratios);
    state.counters["x_" + name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["x_" + name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
  }
  state.counters["peak_rss_kB"] = static_cast<double>(peakKb);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  if (peakKb >= kPeakLimitKb) state.SkipWithError("peak memory is 8 MB or more");
  std::error_code ignored;
  std::filesystem::remove(text, ignored);
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(dir / "work.c", ignored);
}

#define CONVERT_BENCHMARK(name, kind, tmpfs, general)           \
  BENCHMARK_CAPTURE(Convert, name, #name, kind, tmpfs, general) \
      ->UseManualTime()                                         \
      ->Iterations(1)                                           \
      ->Unit(benchmark::kMillisecond)

CONVERT_BENCHMARK(crlf_lines_200MB_disk, kCrLfLines, false, false);
CONVERT_BENCHMARK(lf_lines_200MB_disk, kLfLines, false, false);
CONVERT_BENCHMARK(one_line_50MB_disk, kOneLongLine, false, false);
CONVERT_BENCHMARK(crlf_lines_200MB_tmpfs, kCrLfLines, true, false);
CONVERT_BENCHMARK(lf_lines_200MB_tmpfs, kLfLines, true, false);
CONVERT_BENCHMARK(one_line_50MB_tmpfs, kOneLongLine, true, false);
CONVERT_BENCHMARK(crlf_lines_200MB_tmpfs_general_tools, kCrLfLines, true, true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(BenchDirectory(false), ignored);
  if (!BenchDirectory(true).empty()) std::filesystem::remove_all(BenchDirectory(true), ignored);
  return 0;
}
