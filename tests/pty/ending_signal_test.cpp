// The real programs ended by a signal from outside (SIGTERM, SIGHUP) or a crash signal while they
// wait for a key, while a child shell runs and while a conversion writes its file: the terminal
// gets its line editing back, the exit status tells the signal, the child does not outlive the
// program, and the output file holds everything converted so far, once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::EndlessPrintCommand;
using testing_support::InState;
using testing_support::NumberedLinesInC;
using testing_support::NumberedText;
using testing_support::PidWrittenTo;
using testing_support::ProcessEnded;
using testing_support::ProcessGone;
using testing_support::ProcessGroupGone;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachLanguageMenu;
using testing_support::ReadWholeFile;
using testing_support::ReplaceByHeldFifo;
using testing_support::StartEndlessPrintJob;
using testing_support::StartScreenToolShell;
using testing_support::TempDirectory;
using testing_support::WaitsForMoreOf;
using testing_support::ZankitWithShell;

// kChildJob: cymbrel's shell runs a job in the foreground, in a process group of its own.
enum class Moment { kKeyWait, kChildShell, kConversion, kChildJob };

std::string NameOf(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "RTMIN" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

// The signals, besides those above, whose default action ends a process: none may leave the
// terminal raw.
const int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                   SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,     SIGPWR};
std::string NameOf(Moment moment) {
  switch (moment) {
    case Moment::kKeyWait:
      return "KeyWait";
    case Moment::kChildShell:
      return "ChildShell";
    case Moment::kConversion:
      return "Conversion";
    case Moment::kChildJob:
      return "ChildJob";
  }
  return "";
}

// A crash signal's default action would write a core file into the test's directory.
void NoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void ExpectEndedBy(PtyScreen& term, int sig) {
  EXPECT_EQ(term.WaitExit(), 128 + sig) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_TRUE(term.CursorVisible());
}

// The numbered text the converter is fed: long enough that the file's buffer has been written
// out once before the signal, so what the signal's handler writes continues it.
constexpr int kLines = 1100;

class ZankitEndedBySignal : public ::testing::TestWithParam<std::tuple<int, Moment>> {
 protected:
  void SetUp() override { NoCoreFiles(); }

  PtyOptions Zankit() const {
    PtyOptions options = ZankitWithShell(ZANKIT_BIN);
    options.cwd = dir_.path();
    return options;
  }

  // The screen tool's shell runs and has told its process id.
  void StartShell(PtyScreen& term, pid_t& shell) {
    StartScreenToolShell(term);
    if (HasFatalFailure()) return;
    term.Type("echo $$ > " + dir_.Path("pid") + "\r");
    ASSERT_TRUE(term.WaitUntil([&] { return (shell = PidWrittenTo(dir_.Path("pid"))) > 0; }))
        << term.Dump();
  }

  // The converter writes C from a FIFO it has read empty. The file tool opens only regular
  // files, and the converter opens the text by its name again: the name is made a FIFO between.
  void StartConversion(PtyScreen& term, int& fifo) {
    const std::string text = dir_.File("in.txt", "x\n");
    ReachLanguageMenu(term, text);
    if (HasFatalFailure()) return;
    fifo = ReplaceByHeldFifo(text);
    ASSERT_GE(fifo, 0);
    const std::string lines = NumberedText(kLines);
    std::string_view rest = lines;
    term.Type("c");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
    term.Type("OUT.C\r");
    ASSERT_TRUE(term.WaitUntil([&] {
      const ssize_t n = write(fifo, rest.data(), rest.size());
      if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
      return rest.empty() && WaitsForMoreOf(term.Pid(), fifo);
    })) << term.Dump();
  }

  TempDirectory dir_;
};

TEST_P(ZankitEndedBySignal, RestoresTheTerminalEndsTheChildAndKeepsWhatWasWritten) {
  const auto [sig, moment] = GetParam();
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  pid_t shell = -1;
  int fifo = -1;
  if (moment == Moment::kChildShell) StartShell(term, shell);
  if (moment == Moment::kConversion) StartConversion(term, fifo);
  if (HasFatalFailure()) return;
  ASSERT_EQ(kill(term.Pid(), sig), 0);
  ExpectEndedBy(term, sig);
  if (moment == Moment::kChildShell) {
    EXPECT_TRUE(ProcessGone(shell)) << "shell " << shell;
  }
  if (moment == Moment::kConversion) {
    close(fifo);
    const std::string written = ReadWholeFile(dir_.Path("OUT.C"));
    const std::string expected = NumberedLinesInC(kLines);
    EXPECT_TRUE(written == expected)
        << written.size() << " bytes written, " << expected.size() << " expected; they end with\n"
        << written.substr(written.size() - std::min<std::size_t>(written.size(), 200));
  }
}

INSTANTIATE_TEST_SUITE_P(SignalsAndMoments, ZankitEndedBySignal,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP, SIGSEGV),
                                            ::testing::Values(Moment::kKeyWait, Moment::kChildShell,
                                                              Moment::kConversion)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

// SIGINT and SIGQUIT while the conversion waits for more of its text (and for the keyboard).
INSTANTIATE_TEST_SUITE_P(InterruptDuringAConversion, ZankitEndedBySignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGQUIT),
                                            ::testing::Values(Moment::kConversion)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(OtherSignalsAtAKeyWait, ZankitEndedBySignal,
                         ::testing::Combine(::testing::ValuesIn(kOtherEndingSignals),
                                            ::testing::Values(Moment::kKeyWait)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

// zankit writes to no pipe outside the writes that take a broken one as a write fault, so a
// SIGPIPE can only come from outside.
INSTANTIATE_TEST_SUITE_P(BrokenPipe, ZankitEndedBySignal,
                         ::testing::Combine(::testing::Values(SIGPIPE),
                                            ::testing::Values(Moment::kKeyWait,
                                                              Moment::kConversion)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(RealTimeSignals, ZankitEndedBySignal,
                         ::testing::Combine(::testing::Values(SIGRTMIN, SIGRTMAX),
                                            ::testing::Values(Moment::kKeyWait,
                                                              Moment::kConversion)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

// Keys typed for zankit that it has not read when an ending signal comes must not be left on the
// terminal, where the user's shell would read and run them.
class ZankitTypeAheadAtAnEndingSignal : public ZankitEndedBySignal {};

TEST_P(ZankitTypeAheadAtAnEndingSignal, IsNotLeftForTheShell) {
  const int sig = std::get<0>(GetParam());
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  int fifo = -1;
  StartConversion(term, fifo);
  if (HasFatalFailure()) return;
  // Held open as the user's shell holds its terminal, so that what is typed outlives zankit.
  const int terminal = open(term.TerminalName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  auto unread = [&] {
    int bytes = -1;
    return ioctl(terminal, FIONREAD, &bytes) == 0 ? bytes : -1;
  };
  // Stopped, zankit reads nothing meanwhile, as between two of its looks at the keyboard while it
  // works; the ending signal comes before it could read them once it goes on.
  ASSERT_EQ(kill(term.Pid(), SIGSTOP), 0);
  ASSERT_TRUE(term.WaitUntil([&] { return InState(term.Pid(), 'T'); }));
  const std::string keys = "echo typed-for-zankit\r";
  term.Type(keys);
  ASSERT_TRUE(term.WaitUntil([&] { return unread() == static_cast<int>(keys.size()); }))
      << unread() << " bytes unread";
  ASSERT_EQ(kill(term.Pid(), sig), 0);
  ASSERT_EQ(kill(term.Pid(), SIGCONT), 0);
  EXPECT_TRUE(term.WaitUntil([&] { return InState(term.Pid(), 'Z') || term.Exited(); }))
      << term.Dump();
  EXPECT_EQ(unread(), 0);
  close(terminal);
  close(fifo);
  ExpectEndedBy(term, sig);
}

INSTANTIATE_TEST_SUITE_P(DuringAConversion, ZankitTypeAheadAtAnEndingSignal,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::Values(Moment::kConversion)),
                         [](const auto& info) { return NameOf(std::get<0>(info.param)); });

TEST(ZankitEndedBySignalAlone, AChildIgnoringTheHangUpIsKilled) {
  NoCoreFiles();
  TempDirectory dir;
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  if (HasFatalFailure()) return;
  // The shell becomes a program that neither a hang-up nor SIGTERM ends.
  term.Type("trap '' HUP TERM; echo $$ > " + dir.Path("pid") + "; exec sleep 1000\r");
  pid_t child = -1;
  ASSERT_TRUE(term.WaitUntil([&] { return (child = PidWrittenTo(dir.Path("pid"))) > 0; }))
      << term.Dump();
  ASSERT_EQ(kill(term.Pid(), SIGTERM), 0);
  ExpectEndedBy(term, SIGTERM);
  EXPECT_TRUE(ProcessGone(child)) << "child " << child;
}

// A print job's command that does not end: the program is ended from outside while it waits.
// With kMemberIgnoringTheEnd, the command also runs, in the job's process group, a process that
// neither a hang-up nor SIGTERM ends, and the command's own shell ends at once.
enum class PrintCommand { kEndless, kMemberIgnoringTheEnd };

std::string NameOf(PrintCommand command) {
  return command == PrintCommand::kEndless ? "Endless" : "MemberIgnoringTheEnd";
}

class ZankitEndedDuringAPrintJob : public ::testing::TestWithParam<std::tuple<int, PrintCommand>> {
 protected:
  void SetUp() override { NoCoreFiles(); }
  TempDirectory dir_;
};

TEST_P(ZankitEndedDuringAPrintJob, NothingOfTheJobsCommandOutlivesTheProgram) {
  const auto [sig, command] = GetParam();
  const std::string member = dir_.Path("member");
  std::string printer = EndlessPrintCommand(dir_.Path("pid"));
  if (command == PrintCommand::kMemberIgnoringTheEnd) {
    printer = "|echo $$ > '" + dir_.Path("pid") + "'; sh -c 'trap \"\" HUP TERM; echo $$ > " +
              member + "; exec sleep 3334' & sleep 3333";
  }
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", printer}};
  PtyScreen term(options);
  pid_t job = -1;
  StartEndlessPrintJob(term, dir_.Path("pid"), job);
  if (HasFatalFailure()) return;
  pid_t ignoring = -1;
  if (command == PrintCommand::kMemberIgnoringTheEnd) {
    ASSERT_TRUE(term.WaitUntil([&] { return (ignoring = PidWrittenTo(member)) > 0; }))
        << term.Dump();
  }
  ASSERT_EQ(kill(term.Pid(), sig), 0);
  ExpectEndedBy(term, sig);
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessGroupGone(job); }))
      << "the job's process group " << job << " still runs";
  if (ignoring > 0 && !ProcessEnded(ignoring)) kill(ignoring, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, ZankitEndedDuringAPrintJob,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                                            ::testing::Values(PrintCommand::kEndless,
                                                              PrintCommand::kMemberIgnoringTheEnd)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

// cymbrel's shell runs on the user's terminal itself and takes its foreground.
class CymbrelEndedBySignal : public ::testing::TestWithParam<std::tuple<int, Moment>> {
 protected:
  void SetUp() override { NoCoreFiles(); }
  TempDirectory dir_;
};

TEST_P(CymbrelEndedBySignal, RestoresTheTerminalAndEndsTheShell) {
  const auto [sig, moment] = GetParam();
  PtyOptions options;
  options.argv = {CYMBREL_BIN};
  options.env = {{"SHELL", "/bin/sh"}, {"PS1", "host-shell> "}};
  options.unsetEnv = {"ENV"};
  PtyScreen term(options);
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  pid_t shell = -1;
  pid_t job = -1;
  if (moment == Moment::kChildShell || moment == Moment::kChildJob) {
    term.Type("d");
    ASSERT_TRUE(term.WaitForText("host-shell> ")) << term.Dump();
    term.Type("echo $$ > " + dir_.Path("pid") + "\r");
    ASSERT_TRUE(term.WaitUntil([&] { return (shell = PidWrittenTo(dir_.Path("pid"))) > 0; }))
        << term.Dump();
  }
  if (moment == Moment::kChildJob) {
    // A job that ignores the hang-up, as an editor that saves its file first may take its time.
    term.Type("sh -c 'trap \"\" HUP; echo $$ > " + dir_.Path("job") + "; exec sleep 1238'\r");
    ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(dir_.Path("job"))) > 0; }))
        << term.Dump();
  }
  ASSERT_EQ(kill(term.Pid(), sig), 0);
  ExpectEndedBy(term, sig);
  if (moment == Moment::kChildShell || moment == Moment::kChildJob) {
    EXPECT_TRUE(ProcessGone(shell)) << "shell " << shell;
  }
  if (moment == Moment::kChildJob) {
    EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << "job " << job;
    if (!ProcessEnded(job)) kill(job, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(SignalsAndMoments, CymbrelEndedBySignal,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP, SIGSEGV),
                                            ::testing::Values(Moment::kKeyWait, Moment::kChildShell,
                                                              Moment::kChildJob)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(OtherSignals, CymbrelEndedBySignal,
                         ::testing::Combine(::testing::ValuesIn(kOtherEndingSignals),
                                            ::testing::Values(Moment::kKeyWait)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + NameOf(std::get<1>(info.param));
                         });

// With its standard error redirected, cymbrel's shell runs without job control (bash is not
// interactive then): what it runs stays in cymbrel's process group, and is ended with cymbrel all
// the same, also when it ignores the hang-up.
struct RunWithoutJobControl {
  const char* name;
  const char* job;  // started by the shell, after it has written its process id
};

const RunWithoutJobControl kRunWithoutJobControl[] = {
    {"InTheForeground", "exec sleep 1247"},
    {"IgnoringTheHangUp", "trap \"\" HUP; exec sleep 1248"},
    {"InTheBackground", "sleep 1249 & echo $! > JOB.bg; wait"},
};

void PrintTo(const RunWithoutJobControl& run, std::ostream* out) {
  *out << run.name;
}

class CymbrelEndedWithItsErrorsRedirected : public ::testing::TestWithParam<RunWithoutJobControl> {
};

// The one child of `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  long child = 0;
  return children >> child ? static_cast<pid_t>(child) : 0;
}

TEST_P(CymbrelEndedWithItsErrorsRedirected, EndsWhatItsShellRuns) {
  TempDirectory dir;
  PtyOptions options;
  // As a job of the user's shell, under a session leader that stays: the end of cymbrel, or of
  // the shell it was a job of, is no hang-up of the terminal.
  options.argv = {"/bin/sh", "-c",
                  std::string(JOB_SHELL_BIN) + " " + dir.Path("pid") + " /bin/sh -c 'exec " +
                      CYMBREL_BIN + " 2>" + dir.Path("errors") +
                      "'; echo user-shell-job-ended-$?; exec sleep 1250"};
  options.env = {{"SHELL", "/bin/bash"}};
  options.unsetEnv = {"ENV"};
  PtyScreen term(options);
  pid_t cymbrel = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (cymbrel = PidWrittenTo(dir.Path("pid"))) > 0; }));
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  term.Type("d");
  ASSERT_TRUE(term.WaitUntil([&] { return ChildOf(cymbrel) > 0; })) << term.Dump();
  std::string job = GetParam().job;
  for (std::size_t at; (at = job.find("JOB")) != std::string::npos;) {
    job.replace(at, 3, dir.Path("job"));
  }
  term.Type("sh -c 'echo $$ > " + dir.Path("job") + "; " + job + "'\r");
  pid_t started = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (started = PidWrittenTo(dir.Path("job"))) > 0; }))
      << term.Dump();
  pid_t background = 0;
  if (job.find(".bg") != std::string::npos) {
    ASSERT_TRUE(
        term.WaitUntil([&] { return (background = PidWrittenTo(dir.Path("job.bg"))) > 0; }));
  }
  if (const pid_t group = getpgid(started); group != cymbrel) {
    if (group > 0) kill(-group, SIGKILL);
    FAIL() << "the shell gave its job a group of its own";
  }
  ASSERT_EQ(kill(cymbrel, SIGTERM), 0);
  EXPECT_TRUE(term.WaitForText("user-shell-job-ended-" + std::to_string(128 + SIGTERM)))
      << term.Dump();
  for (const pid_t pid : {started, background}) {
    if (pid <= 0) continue;
    EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(pid); })) << "left running: " << pid;
    if (!ProcessEnded(pid)) kill(pid, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, CymbrelEndedWithItsErrorsRedirected,
                         ::testing::ValuesIn(kRunWithoutJobControl),
                         [](const auto& info) { return std::string(info.param.name); });

// cymbrel ignores SIGPIPE: a standard output whose reader has gone is a write fault it reports.
TEST(CymbrelAndABrokenPipe, SigpipeFromOutsideIsIgnored) {
  PtyOptions options;
  options.argv = {CYMBREL_BIN};
  PtyScreen term(options);
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  ASSERT_EQ(kill(term.Pid(), SIGPIPE), 0);
  term.Type("x");
  ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
  EXPECT_FALSE(term.LineEditingOn());
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
}

}  // namespace
