// The real programs stopped (SIGTSTP, as Ctrl-Z or `kill -TSTP` sends it, and SIGTTIN or SIGTTOU
// sent from outside) and continued by a job-control shell, twice: at each stop the terminal has its
// line editing, line wrapping and cursor back; at each continue the program takes the terminal
// again in raw mode, so that one key acts without Enter, and zankit draws its screen again.
// Continued in the background, a program leaves the terminal to the shell until it is in the
// foreground again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::InState;
using testing_support::PidWrittenTo;
using testing_support::ProcessEnded;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

std::string Stopped(int stop) {
  return "job_shell: stopped " + std::to_string(stop);
}

struct StoppedProgram {
  const char* name;
  const char* path;
  // Shown while the program waits for a menu key, and again once it has taken the terminal back.
  const char* menuText;
  // The answer to the question a key that runs nothing brings up ends the program with 0.
  const char* repeatQuestion;
};

const StoppedProgram kPrograms[] = {
    {"Zankit", ZANKIT_BIN, "-----ENTER CHOICE --->", "try ZANDORA-KIT again? (y/n) -->"},
    {"Cymbrel", CYMBREL_BIN, "--->", "Try again (y/n)? -->"},
};

// Line wrapping was turned on after it was last turned off.
bool AutowrapOn(const std::string& raw) {
  const std::size_t off = raw.rfind("\x1b[?7l");
  const std::size_t on = raw.rfind("\x1b[?7h");
  return off == std::string::npos || (on != std::string::npos && on > off);
}

void PrintTo(const StoppedProgram& program, std::ostream* out) {
  *out << program.name;
}

bool IsZankit(const StoppedProgram& program) {
  return program.path == std::string_view(ZANKIT_BIN);
}

// `fg` after stop number `stop`: the program takes the terminal again in raw mode, and zankit
// clears it and draws its screen again; cymbrel's text stays as it was.
void ForegroundAgain(PtyScreen& term, const StoppedProgram& program, int stop) {
  term.Type("fg\r");
  if (IsZankit(program)) {
    ASSERT_TRUE(term.WaitUntil([&] {
      return !term.WaitForText(Stopped(stop), std::chrono::milliseconds(0)) &&
             term.WaitForText(program.menuText, std::chrono::milliseconds(0));
    })) << term.Dump();
  }
  EXPECT_TRUE(term.WaitUntil([&] { return !term.LineEditingOn(); })) << term.Dump();
}

// Raw mode: the key acts alone, without Enter, and the answer to its question ends the program
// with 0 and the terminal's line editing back.
void LeaveWithOneKey(PtyScreen& term, const StoppedProgram& program) {
  term.Type("x");
  ASSERT_TRUE(term.WaitForText(program.repeatQuestion)) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
}

struct StopSignal {
  const char* name;
  int sig;
};

const StopSignal kStopSignals[] = {{"Tstp", SIGTSTP}, {"Ttin", SIGTTIN}, {"Ttou", SIGTTOU}};

void PrintTo(const StopSignal& stop, std::ostream* out) {
  *out << stop.name;
}

using ProgramAndStop = std::tuple<StoppedProgram, StopSignal>;

class StoppedAndContinued : public ::testing::TestWithParam<ProgramAndStop> {};

TEST_P(StoppedAndContinued, EveryStopGivesTheTerminalBackAndEveryContinueTakesItAgain) {
  const StoppedProgram& program = std::get<0>(GetParam());
  const int sig = std::get<1>(GetParam()).sig;
  TempDirectory dir;
  PtyOptions options;
  options.argv = {JOB_SHELL_BIN, dir.Path("pid"), program.path};
  options.unsetEnv = {"ZANKIT_PRINTER"};
  PtyScreen term(options);
  pid_t job = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(dir.Path("pid"))) > 0; }));
  ASSERT_TRUE(term.WaitForText(program.menuText)) << term.Dump();

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    // zankit turns line wrapping off for its screen, in the bytes before the stop.
    const std::string beforeTheStop = term.RawOutput();
    const bool zankit = IsZankit(program);
    term.DiscardRawOutput();
    ASSERT_EQ(kill(job, sig), 0);
    ASSERT_TRUE(term.WaitForText(Stopped(stop))) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_TRUE(term.CursorVisible()) << term.Dump();
    EXPECT_EQ(zankit, beforeTheStop.find("\x1b[?7l") != std::string::npos);
    EXPECT_TRUE(AutowrapOn(beforeTheStop + term.RawOutput()));

    ASSERT_NO_FATAL_FAILURE(ForegroundAgain(term, program, stop));
  }

  ASSERT_NO_FATAL_FAILURE(LeaveWithOneKey(term, program));
  EXPECT_TRUE(term.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedAndContinued,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kStopSignals)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// The terminal's modes as the user's shell holds them while it reads a line itself (a line
// editor's: no canonical mode, no echo), set from outside as a shell on that terminal would.
bool SetShellsLineEditorModes(const std::string& terminal, bool on) {
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios modes{};
  bool done = tcgetattr(fd, &modes) == 0;
  if (on) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  } else {
    modes.c_lflag |= ICANON | ECHO;
  }
  done = done && tcsetattr(fd, TCSANOW, &modes) == 0;
  close(fd);
  return done;
}

bool ShellsLineEditorModesKept(const std::string& terminal) {
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios modes{};
  const bool got = tcgetattr(fd, &modes) == 0;
  close(fd);
  return got && (modes.c_lflag & (ICANON | ECHO)) == 0;
}

// `bg`: continued without the terminal, the program is stopped again by the terminal (SIGTTOU) as
// soon as it would take it, and neither changes the modes the shell holds meanwhile nor writes on
// the shell's screen; `fg` then gives it the terminal, and it takes it in raw mode and zankit
// draws its screen again.
TEST_P(StoppedAndContinued, ContinuedInTheBackgroundLeavesTheTerminalToTheShellUntilFg) {
  const StoppedProgram& program = std::get<0>(GetParam());
  const int sig = std::get<1>(GetParam()).sig;
  TempDirectory dir;
  PtyOptions options;
  options.argv = {JOB_SHELL_BIN, dir.Path("pid"), program.path};
  options.unsetEnv = {"ZANKIT_PRINTER"};
  PtyScreen term(options);
  pid_t job = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(dir.Path("pid"))) > 0; }));
  ASSERT_TRUE(term.WaitForText(program.menuText)) << term.Dump();
  ASSERT_EQ(kill(job, sig), 0);
  ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();

  ASSERT_TRUE(SetShellsLineEditorModes(term.TerminalName(), true));
  term.DiscardRawOutput();
  term.Type("bg\r");
  ASSERT_TRUE(term.WaitForText(Stopped(2))) << term.Dump();
  EXPECT_TRUE(ShellsLineEditorModesKept(term.TerminalName()));
  EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos) << term.Dump();

  ASSERT_TRUE(SetShellsLineEditorModes(term.TerminalName(), false));
  ASSERT_NO_FATAL_FAILURE(ForegroundAgain(term, program, 2));
  ASSERT_NO_FATAL_FAILURE(LeaveWithOneKey(term, program));
}

// cymbrel's command shell runs on the user's terminal itself. A shell with job control (dash as
// /bin/sh) moves into a process group of its own and takes the terminal's foreground, and puts
// each job it runs in the foreground in a group of its own too. cymbrel stopped from outside
// (`kill -TSTP`, or SIGSTOP, which it cannot see) must not leave that group running against the
// job-control shell above it, nor, continued, keep the terminal from it: after each `fg` the
// shell, or its job, reads the keys again.
struct StopDuringTheShell {
  const char* name;
  int stop;
  // What the shell runs in the foreground at the stop, a `cat` in the end, or nothing.
  const char* job;
};

const StopDuringTheShell kStopsDuringTheShell[] = {
    {"TstpAtThePrompt", SIGTSTP, nullptr},
    {"TstpDuringAJob", SIGTSTP, "exec cat"},
    // Not stopped by its SIGTSTP, the job is stopped all the same.
    {"TstpDuringAJobIgnoringIt", SIGTSTP, "trap \"\" TSTP; exec cat"},
    // A member of the job holds SIGTSTP and stops only a while after the SIGSTOP that follows;
    // cymbrel stops after it.
    {"TstpDuringAJobSlowToStop", SIGTSTP, SLOW_STOP_BIN " & exec cat"},
    {"StopAtThePrompt", SIGSTOP, nullptr},
};

void PrintTo(const StopDuringTheShell& stop, std::ostream* out) {
  *out << stop.name;
}

// cymbrel as the job of a job-control shell, with its command shell running and at its prompt.
class CymbrelShellAsAJob : public ::testing::Test {
 protected:
  PtyOptions Options() const {
    PtyOptions options;
    options.argv = {JOB_SHELL_BIN, dir_.Path("pid"), CYMBREL_BIN};
    options.env = {{"SHELL", "/bin/sh"}, {"PS1", "child-shell> "}};
    options.unsetEnv = {"ENV"};
    return options;
  }

  void StartShell(PtyScreen& term, pid_t& cymbrel) {
    ASSERT_TRUE(term.WaitUntil([&] { return (cymbrel = PidWrittenTo(dir_.Path("pid"))) > 0; }));
    ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
    term.Type("d");
    ASSERT_TRUE(term.WaitForText("child-shell> ")) << term.Dump();
  }

  // The shell runs `command`, which writes its process id into `file` first.
  void RunJob(PtyScreen& term, const std::string& command, const std::string& file, pid_t& job) {
    term.Type(command + "\r");
    ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(file)) > 0; })) << term.Dump();
  }

  // The shell runs a job that ignores the hang-up and waits.
  void RunJobIgnoringTheHangUp(PtyScreen& term, pid_t& job) {
    RunJob(term, "sh -c 'trap \"\" HUP; echo $$ > " + dir_.Path("job") + "; exec sleep 1243'",
           dir_.Path("job"), job);
  }

  // cymbrel as the job of a job-control shell, run by a script that ends with 7 after it.
  void RunByAScript(PtyOptions& options) const {
    options.argv = {JOB_SHELL_BIN, dir_.Path("pid"), "/bin/sh", "-c",
                    std::string(CYMBREL_BIN) + "; exit 7"};
  }

  TempDirectory dir_;
};

class CymbrelStoppedDuringItsShell : public CymbrelShellAsAJob,
                                     public ::testing::WithParamInterface<StopDuringTheShell> {};

// Whether every process of the process group `group` is stopped.
bool GroupStopped(pid_t group) {
  bool stopped = true;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(line.substr(end + 1));
    char state = 0;
    long parent = 0;
    long itsGroup = 0;
    fields >> state >> parent >> itsGroup;
    if (itsGroup == group && state != 'Z') stopped = stopped && state == 'T';
  }
  return stopped;
}

// Lines of the screen that are `text` and nothing else: not the shell's "typed-1: not found",
// which it says when the line went to the shell instead of its job.
int RowsOf(const PtyScreen& term, const std::string& text) {
  const std::vector<std::string> rows = term.ScreenRows();
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
    return row.compare(0, text.size(), text) == 0 &&
           row.find_first_not_of(' ', text.size()) == std::string::npos;
  }));
}

TEST_P(CymbrelStoppedDuringItsShell, TheShellGetsTheTerminalBackAtEachContinue) {
  const StopDuringTheShell& param = GetParam();
  PtyScreen term(Options());
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  pid_t shell = 0;
  RunJob(term, "echo $$ > " + dir_.Path("shell"), dir_.Path("shell"), shell);
  if (HasFatalFailure()) return;
  pid_t job = 0;
  if (param.job != nullptr) {
    RunJob(term, "sh -c 'echo $$ > " + dir_.Path("job") + "; " + param.job + "'", dir_.Path("job"),
           job);
    if (HasFatalFailure()) return;
  }

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    ASSERT_EQ(kill(cymbrel, param.stop), 0);
    ASSERT_TRUE(term.WaitForText(Stopped(stop))) << term.Dump();
    // Stopped with cymbrel, the shell reads nothing of what is typed for the shell above.
    if (param.stop == SIGTSTP) {
      EXPECT_TRUE(InState(shell, 'T'));
      if (job > 0) {
        EXPECT_TRUE(InState(job, 'T'));
        EXPECT_TRUE(GroupStopped(job));
      }
    }
    term.Type("fg\r");
    if (param.stop == SIGSTOP) {
      // cymbrel cannot see this stop, so its shell was not stopped with it, and a read the shell
      // had begun before may take the first `fg` (dash then says "fg: No current job"); after
      // that the shell, now in the background, reads nothing more.
      for (int tries = 0; tries < 3 && !term.WaitUntil([&] { return !InState(cymbrel, 'T'); },
                                                       std::chrono::seconds(1));
           ++tries) {
        term.Type("fg\r");
      }
    }
    ASSERT_TRUE(term.WaitUntil([&] { return !InState(cymbrel, 'T'); })) << term.Dump();
    const std::string typed = "typed-" + std::to_string(stop);
    if (param.job != nullptr) {
      // cat gets the line and writes it back under the terminal's own echo of it.
      term.Type(typed + "\r");
      EXPECT_TRUE(term.WaitUntil([&] { return RowsOf(term, typed) == 2; })) << term.Dump();
    } else {
      term.Type("echo " + typed + "-$((6*7))\r");
      EXPECT_TRUE(term.WaitForText(typed + "-42")) << term.Dump();
    }
  }
  if (param.job != nullptr) term.Type("\x04");  // cat reads the end of its input
  ASSERT_TRUE(term.WaitForText("child-shell> ")) << term.Dump();
  term.Type("exit\r");
  ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Stops, CymbrelStoppedDuringItsShell,
                         ::testing::ValuesIn(kStopsDuringTheShell),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal's foreground process group, as /proc tells it for a process on that terminal.
pid_t TerminalForegroundOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state, ppid, group, session, terminal;
  long foreground = -1;
  fields >> state >> ppid >> group >> session >> terminal >> foreground;
  return static_cast<pid_t>(foreground);
}

// The one child of `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  long child = 0;
  return children >> child ? static_cast<pid_t>(child) : 0;
}

// A full-screen program the shell runs (a pager, an editor) is told of the stop, as a Ctrl-Z of its
// own would tell it: it gives the terminal back, its normal screen and its modes, before it stops,
// so the shell above cymbrel writes on the normal screen; at each continue it takes the terminal
// again and draws its screen anew. A second stop may come as soon as the job goes on again, before
// cymbrel itself has finished continuing: it stops the shell and the job too.
struct FullScreenStops {
  const char* name;
  bool secondAtOnce;  // the job stops cymbrel again itself once it has drawn its page again
};

const FullScreenStops kFullScreenStops[] = {
    {"EachStopFromOutside", false},
    {"SecondStopAsSoonAsTheJobGoesOn", true},
};

void PrintTo(const FullScreenStops& stops, std::ostream* out) {
  *out << stops.name;
}

class CymbrelStoppedDuringAFullScreenJob : public CymbrelShellAsAJob,
                                           public ::testing::WithParamInterface<FullScreenStops> {};

TEST_P(CymbrelStoppedDuringAFullScreenJob, TheJobGivesTheScreenBackAndDrawsItAgain) {
  const bool secondAtOnce = GetParam().secondAtOnce;
  PtyScreen term(Options());
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  const pid_t shell = ChildOf(cymbrel);
  ASSERT_GT(shell, 0);
  pid_t job = 0;
  std::string command = std::string(FULL_SCREEN_BIN) + " " + dir_.Path("job");
  if (secondAtOnce) command += " " + std::to_string(cymbrel);
  RunJob(term, command, dir_.Path("job"), job);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(term.WaitForText("full-screen page 1")) << term.Dump();

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    if (stop == 1 || !secondAtOnce) {
      ASSERT_EQ(kill(cymbrel, SIGTSTP), 0);
    }
    ASSERT_TRUE(term.WaitForText(Stopped(stop))) << term.Dump();
    EXPECT_TRUE(term.WaitUntil([&] { return InState(shell, 'T') && InState(job, 'T'); }));
    // The normal screen, with the command that started the job, under the shell's message.
    EXPECT_FALSE(term.WaitForText("full-screen page", std::chrono::milliseconds(0))) << term.Dump();
    EXPECT_TRUE(term.WaitForText("child-shell> " + std::string(FULL_SCREEN_BIN),
                                 std::chrono::milliseconds(0)))
        << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    term.Type("fg\r");
    if (stop == 1 && secondAtOnce) continue;
    EXPECT_TRUE(term.WaitForText("full-screen page " + std::to_string(stop + 1))) << term.Dump();
    EXPECT_TRUE(term.WaitUntil([&] { return !term.LineEditingOn(); }));
  }
  term.Type("q");
  ASSERT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << term.Dump();
  term.Type("exit\r");
  ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Stops, CymbrelStoppedDuringAFullScreenJob,
                         ::testing::ValuesIn(kFullScreenStops),
                         [](const auto& info) { return std::string(info.param.name); });

// Ended from outside while stopped during its shell (the user's shell holds the terminal): the job
// stopped with cymbrel is not left stopped for ever, nor running once cymbrel has gone, even when
// it ignores the hang-up; and the terminal stays with the user's shell. Run by a script, cymbrel
// shares the script's process group, and the stop comes to the whole job once cymbrel has seen
// its own (for the other order, see below). bash, hung up, hands the terminal to the process group
// it started in, cymbrel's, on its way out: the user's shell, left in the background, would take
// its refused read for the end of its input and exit.
struct EndedWhileStopped {
  const char* name;
  bool byScript;
  const char* shell;  // cymbrel's command shell: /bin/sh, or "bash"
};

const EndedWhileStopped kEndedWhileStopped[] = {
    {"ByTheUsersShell", false, "/bin/sh"},
    {"ByAScript", true, "/bin/sh"},
    {"ByTheUsersShellWithBash", false, "bash"},
    {"ByAScriptWithBash", true, "bash"},
};

// bash, interactive, with the prompt the tests wait for (no start-up file sets another).
constexpr std::string_view kBashAsTheShell =
    "#!/bin/sh\nexec bash --norc --noprofile --noediting -i\n";

void PrintTo(const EndedWhileStopped& ended, std::ostream* out) {
  *out << ended.name;
}

class CymbrelEndedWhileStoppedDuringItsShell
    : public CymbrelShellAsAJob,
      public ::testing::WithParamInterface<EndedWhileStopped> {};

TEST_P(CymbrelEndedWhileStoppedDuringItsShell, EndsTheJobStoppedWithItAndLeavesTheTerminal) {
  const bool byScript = GetParam().byScript;
  PtyOptions options = Options();
  if (std::string_view(GetParam().shell) == "bash") {
    options.env = {{"SHELL", dir_.File("bash.sh", kBashAsTheShell, 0755)},
                   {"PS1", "child-shell> "}};
  }
  if (byScript) RunByAScript(options);
  PtyScreen term(options);
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  const pid_t jobOfTheUsersShell = cymbrel;
  if (byScript) cymbrel = ChildOf(jobOfTheUsersShell);
  ASSERT_GT(cymbrel, 0);
  const pid_t shell = ChildOf(cymbrel);
  ASSERT_GT(shell, 0);
  pid_t job = 0;
  RunJobIgnoringTheHangUp(term, job);
  if (HasFatalFailure()) return;
  ASSERT_EQ(kill(cymbrel, SIGTSTP), 0);
  if (byScript) {
    ASSERT_TRUE(term.WaitUntil([&] { return InState(cymbrel, 'T'); })) << term.Dump();
    ASSERT_EQ(kill(-jobOfTheUsersShell, SIGTSTP), 0);
  }
  ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
  ASSERT_EQ(kill(cymbrel, SIGTERM), 0);
  ASSERT_EQ(kill(cymbrel, SIGCONT), 0);
  // The job, which ignores the hang-up, lives until cymbrel's grace for it is over; the shell has
  // ended at once, and the user's shell holds the terminal meanwhile too, when it reads again.
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(shell); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil(
      [&] { return TerminalForegroundOf(term.Pid()) == term.Pid() || ProcessEnded(job); }));
  EXPECT_FALSE(ProcessEnded(job)) << "the terminal was not the user's shell's while the job lived";
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(cymbrel); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << "job " << job;
  if (!ProcessEnded(job)) kill(job, SIGKILL);
  EXPECT_EQ(TerminalForegroundOf(term.Pid()), term.Pid());
  term.Type("fg\r");
  EXPECT_EQ(term.WaitExit(), byScript ? 7 : 128 + SIGTERM) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Started, CymbrelEndedWhileStoppedDuringItsShell,
                         ::testing::ValuesIn(kEndedWhileStopped),
                         [](const auto& info) { return std::string(info.param.name); });

// Run by a script, cymbrel may see its stop only after the user's shell has seen the script stop
// and taken the terminal back (the stop comes to the whole job at once, and the script stops
// first), or not see it at all (SIGSTOP). The group that holds the terminal's foreground is then
// the user's shell's: cymbrel, stopped and ended, neither stops it nor hangs it up, and leaves it
// the terminal. The job its shell ran no longer held the terminal then, and is left as a job in
// the background is.
struct SeenAfterTheUsersShell {
  const char* name;
  int stop;  // SIGTSTP to the script and then to cymbrel, or SIGSTOP to the whole job
};

const SeenAfterTheUsersShell kSeenAfterTheUsersShell[] = {
    {"TstpToTheScriptFirst", SIGTSTP},
    {"StopToTheWholeJob", SIGSTOP},
};

void PrintTo(const SeenAfterTheUsersShell& seen, std::ostream* out) {
  *out << seen.name;
}

class CymbrelStoppedAfterTheUsersShellTookTheTerminal
    : public CymbrelShellAsAJob,
      public ::testing::WithParamInterface<SeenAfterTheUsersShell> {};

TEST_P(CymbrelStoppedAfterTheUsersShellTookTheTerminal, LeavesTheUsersShellAlone) {
  PtyOptions options = Options();
  RunByAScript(options);
  PtyScreen term(options);
  pid_t script = 0;
  StartShell(term, script);
  if (HasFatalFailure()) return;
  const pid_t cymbrel = ChildOf(script);
  ASSERT_GT(cymbrel, 0);
  const pid_t shell = ChildOf(cymbrel);
  ASSERT_GT(shell, 0);
  pid_t job = 0;
  RunJobIgnoringTheHangUp(term, job);
  if (HasFatalFailure()) return;
  if (GetParam().stop == SIGTSTP) {
    ASSERT_EQ(kill(script, SIGTSTP), 0);
    ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
    ASSERT_EQ(kill(cymbrel, SIGTSTP), 0);
  } else {
    ASSERT_EQ(kill(-script, SIGSTOP), 0);
    ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
  }
  ASSERT_TRUE(term.WaitUntil([&] { return InState(cymbrel, 'T'); })) << term.Dump();
  EXPECT_FALSE(InState(term.Pid(), 'T')) << "the user's shell was stopped with cymbrel";
  ASSERT_EQ(kill(cymbrel, SIGTERM), 0);
  ASSERT_EQ(kill(cymbrel, SIGCONT), 0);
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(cymbrel); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(shell); })) << term.Dump();
  EXPECT_EQ(TerminalForegroundOf(term.Pid()), term.Pid());
  term.Type("fg\r");
  EXPECT_EQ(term.WaitExit(), 7) << term.Dump();
  if (!ProcessEnded(job)) kill(job, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Script, CymbrelStoppedAfterTheUsersShellTookTheTerminal,
                         ::testing::ValuesIn(kSeenAfterTheUsersShell),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped by SIGSTOP, which it cannot see, while its shell runs a job in the foreground: the job
// goes on meanwhile, and at `fg` it gets the terminal back, not the shell waiting for it, so that
// Ctrl-C reaches it. A shell with job control gave it a process group of its own.
class CymbrelStoppedBySigstopDuringAJob : public CymbrelShellAsAJob,
                                          public ::testing::WithParamInterface<const char*> {};

TEST_P(CymbrelStoppedBySigstopDuringAJob, TheJobGetsTheTerminalBack) {
  PtyOptions options = Options();
  if (std::string_view(GetParam()) == "bash") {
    options.env = {{"SHELL", dir_.File("bash.sh", kBashAsTheShell, 0755)},
                   {"PS1", "child-shell> "}};
  }
  PtyScreen term(options);
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  pid_t job = 0;
  RunJob(term, "sh -c 'echo $$ > " + dir_.Path("job") + "; exec sleep 1244'", dir_.Path("job"),
         job);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(term.WaitUntil([&] { return TerminalForegroundOf(term.Pid()) == job; }));
  // cymbrel looks at the terminal's foreground every 50 ms while its shell runs.
  term.Settle(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(cymbrel, SIGSTOP), 0);
  ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
  term.Type("fg\r");
  ASSERT_TRUE(term.WaitUntil([&] { return !InState(cymbrel, 'T'); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return TerminalForegroundOf(term.Pid()) == job; }))
      << "the terminal's foreground is " << TerminalForegroundOf(term.Pid()) << ", the job " << job;
  term.Type("\x03");
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << term.Dump();
  if (!ProcessEnded(job)) kill(job, SIGKILL);
  term.Type("exit\r");
  ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Shells, CymbrelStoppedBySigstopDuringAJob,
                         ::testing::Values("/bin/sh", "bash"), [](const auto& info) {
                           return std::string(info.index == 0 ? "Sh" : "Bash");
                         });

// cymbrel's command shell is an interactive bash: on its way out it hands the terminal to the
// group it started in, cymbrel's.
PtyOptions WithBashAsItsShell(PtyOptions options, TempDirectory& dir) {
  options.env = {{"SHELL", dir.File("bash.sh", kBashAsTheShell, 0755)}, {"PS1", "child-shell> "}};
  return options;
}

// Stopped by SIGSTOP while its shell runs a job that reads the terminal, and ended from elsewhere
// (TERM, then CONT) while the user's shell holds the terminal, cymbrel is not in the foreground of
// the user's shell: it leaves it the terminal, to be read on, also once its own shell took the
// terminal from the user's shell meanwhile (its job ended then).
struct EndedInTheBackground {
  const char* name;
  bool jobEnds;  // the job ends while cymbrel is stopped, and the shell takes the terminal
};

const EndedInTheBackground kEndedInTheBackground[] = {
    {"WithItsShellWaitingForTheJob", false},
    {"AfterItsShellTookTheTerminal", true},
};

void PrintTo(const EndedInTheBackground& ended, std::ostream* out) {
  *out << ended.name;
}

class CymbrelEndedAfterSigstop : public CymbrelShellAsAJob,
                                 public ::testing::WithParamInterface<EndedInTheBackground> {};

TEST_P(CymbrelEndedAfterSigstop, LeavesTheUsersShellTheTerminal) {
  PtyScreen term(WithBashAsItsShell(Options(), dir_));
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  const pid_t shell = ChildOf(cymbrel);
  ASSERT_GT(shell, 0);
  pid_t job = 0;
  RunJob(term, "sh -c 'echo $$ > " + dir_.Path("job") + "; exec cat'", dir_.Path("job"), job);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(term.WaitUntil([&] { return TerminalForegroundOf(term.Pid()) == job; }));
  term.Settle(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(cymbrel, SIGSTOP), 0);
  ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
  if (GetParam().jobEnds) {
    ASSERT_EQ(kill(job, SIGKILL), 0);
    ASSERT_TRUE(term.WaitUntil([&] { return TerminalForegroundOf(term.Pid()) == shell; }))
        << "the terminal's foreground is " << TerminalForegroundOf(term.Pid());
  }
  ASSERT_EQ(kill(cymbrel, SIGTERM), 0);
  ASSERT_EQ(kill(cymbrel, SIGCONT), 0);
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(cymbrel); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(shell); })) << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << "job " << job;
  if (!ProcessEnded(job)) {
    kill(job, SIGKILL);
    ASSERT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); }));
  }
  EXPECT_EQ(TerminalForegroundOf(term.Pid()), term.Pid());
  // The user's shell reads the line typed for it, each byte of it.
  term.Type("fg\r");
  EXPECT_EQ(term.WaitExit(), 128 + SIGTERM) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Stops, CymbrelEndedAfterSigstop,
                         ::testing::ValuesIn(kEndedInTheBackground),
                         [](const auto& info) { return std::string(info.param.name); });

// Continued in the background (`bg`) with its shell held, and its shell killed from elsewhere:
// cymbrel leaves the terminal to the user's shell, and stops as soon as it would take it again;
// at `fg` it goes on.
TEST_F(CymbrelShellAsAJob, ItsShellKilledInTheBackgroundLeavesTheUsersShellTheTerminal) {
  PtyScreen term(WithBashAsItsShell(Options(), dir_));
  pid_t cymbrel = 0;
  StartShell(term, cymbrel);
  if (HasFatalFailure()) return;
  const pid_t shell = ChildOf(cymbrel);
  ASSERT_GT(shell, 0);
  ASSERT_EQ(kill(cymbrel, SIGTSTP), 0);
  ASSERT_TRUE(term.WaitForText(Stopped(1))) << term.Dump();
  term.Type("bg\r");
  ASSERT_TRUE(term.WaitUntil([&] { return !InState(cymbrel, 'T'); })) << term.Dump();
  term.Settle(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(shell, SIGKILL), 0);
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(shell); })) << term.Dump();
  ASSERT_TRUE(term.WaitForText(Stopped(2))) << term.Dump();
  EXPECT_EQ(TerminalForegroundOf(term.Pid()), term.Pid());
  term.Type("fg\r");
  ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

}  // namespace
