// The printer device PRN and where its jobs go on the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/device.h"
#include "platform/files/printer_port.h"
#include "tests/support/headless.h"
#include "tests/support/process_wait.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::DeliverPrintJob;
using platform::PrinterDestination;
using Kind = PrinterDestination::Kind;
using testing_support::Headless;
using testing_support::PidWrittenTo;
using testing_support::ProcessEnded;
using testing_support::ReadFile;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;
using testing_support::WriteFile;

PrinterDestination Path(const std::string& path) {
  return {Kind::kPath, path};
}
PrinterDestination Command(const std::string& command) {
  return {Kind::kCommand, command};
}

TEST(PrinterDevice, PrnAndLpt1InAnyCaseWithOrWithoutAColonOrAnExtension) {
  for (std::string_view name : {"PRN", "prn", "Prn", "PRN:", "prn:", "LPT1", "lpt1",
                                "Lpt1:", "PRN.", "PRN.C", "prn.txt", "LPT1.TXT", "lpt1.bas"}) {
    EXPECT_TRUE(platform::IsDeviceName(name)) << name;
    EXPECT_NE(platform::OpenDevice(name), nullptr) << name;
  }
  for (std::string_view name :
       {"", ":", ".", "PR", "PRNX", "PRN::", "XPRN", "LPT2", "LPT", "PRNX.TXT", ".PRN", "LPT2.TXT",
        "PRN .TXT", "./PRN", "./PRN.C", "/dev/PRN", "PRN ", "CON"}) {
    EXPECT_FALSE(platform::IsDeviceName(name)) << name;
    EXPECT_EQ(platform::OpenDevice(name), nullptr) << name;
  }
}

TEST(PrinterDevice, DestinationFromTheVariable) {
  struct Case {
    const char* value;
    Kind kind;
    std::string target;
  };
  for (const Case& c :
       {Case{nullptr, Kind::kQueue, ""}, Case{"", Kind::kQueue, ""},
        Case{"/dev/usb/lp0", Kind::kPath, "/dev/usb/lp0"},
        Case{"out file", Kind::kPath, "out file"}, Case{"|cat >> x", Kind::kCommand, "cat >> x"},
        Case{"| lpr -l", Kind::kCommand, " lpr -l"}}) {
    const PrinterDestination d = platform::ParsePrinterDestination(c.value);
    EXPECT_EQ(d.kind, c.kind) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(d.target, c.target);
  }
}

TEST(PrinterDevice, RegularFileIsAppendedTo) {
  TempDirectory dir;
  const std::string out = dir.Path("printer");
  WriteFile(out, "old");
  EXPECT_TRUE(DeliverPrintJob(Path(out), "\x1b\x40"));
  EXPECT_TRUE(DeliverPrintJob(Path(out), std::string("\x0c\x00\x1e", 3)));
  EXPECT_EQ(ReadFile(out), std::string("old\x1b\x40\x0c\x00\x1e", 8));
}

TEST(PrinterDevice, PathsThatCannotTakeTheJobFailWithoutBlockingOrCreatingAnything) {
  TempDirectory dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string readOnly = dir.Path("read-only");
  WriteFile(readOnly, "kept", 0444);
  const bool root = geteuid() == 0;  // root writes to a read-only file all the same
  for (const std::string& path : {dir.Path("missing"), dir.Path("no/such/dir"), dir.Path(""),
                                  std::string("/dev/full"), fifo}) {
    EXPECT_FALSE(DeliverPrintJob(Path(path), "\x1b\x48")) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
  if (!root) {
    EXPECT_FALSE(DeliverPrintJob(Path(readOnly), "\x1b\x48"));
    EXPECT_EQ(ReadFile(readOnly), "kept");
  }
}

TEST(PrinterDevice, ATerminalIsRefusedAndGetsNothingOfTheJob) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slavePath = ttyname(slave);
  // A title, the clipboard and the alternate screen: what a hostile text would set.
  const std::string job = "\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[?1049h\x0c";
  for (const std::string& path : {slavePath, "/proc/self/fd/" + std::to_string(slave)}) {
    EXPECT_FALSE(DeliverPrintJob(Path(path), job)) << path;
  }
  pollfd readable{master, POLLIN, 0};
  EXPECT_EQ(poll(&readable, 1, 100), 0) << "bytes reached the terminal";
  close(slave);
  close(master);
}

TEST(PrinterDevice, FileThatFillsUpMidJobKeepsNoHalfJob) {
  TempDirectory dir;
  const std::string out = dir.Path("printer");
  WriteFile(out, "old");
  // A file size limit two bytes past the end: the job's first two bytes go in, then EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  const rlimit small{5, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool sent = DeliverPrintJob(Path(out), "\x1b\x57\x01\x0f");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(sent);
  // Retry sends the job whole again, so nothing of the failed try may stay in front of it.
  EXPECT_EQ(ReadFile(out), "old");
}

TEST(PrinterDevice, CommandGetsTheBytesOnItsInputAndMustSucceed) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  EXPECT_TRUE(DeliverPrintJob(Command("cat >> '" + out + "'"), "\x1b\x57\x01\x0f"));
  EXPECT_TRUE(DeliverPrintJob(Command("cat >> '" + out + "'"), "\x1b\x48"));
  EXPECT_EQ(ReadFile(out), "\x1b\x57\x01\x0f\x1b\x48");
  // Read every byte but failed: still a failed print job.
  EXPECT_FALSE(DeliverPrintJob(Command("cat > /dev/null; exit 3"), "\x0c"));
  EXPECT_FALSE(DeliverPrintJob(Command("no-such-printer-command-here"), "\x0c"));
  EXPECT_FALSE(DeliverPrintJob(Command("kill -9 $$"), "\x0c"));
}

TEST(PrinterDevice, CommandThatStopsReadingIsABrokenPipeNotTheProgramsEnd) {
  // More than any pipe holds, so the write meets the closed end; SIGPIPE would end the test.
  const std::string job(1 << 20, 'x');
  EXPECT_FALSE(DeliverPrintJob(Command("exec 0<&-; exit 0"), job));
  EXPECT_FALSE(DeliverPrintJob(Command("head -c 10 > /dev/null"), job));
  EXPECT_TRUE(DeliverPrintJob(Command("cat > /dev/null"), job));
}

TEST(PrinterDevice, CommandThatNeverEndsIsGivenUp) {
  // A hang guard, not a timing test: only the outcome is checked.
  EXPECT_FALSE(DeliverPrintJob(Command("exec sleep 1000"), "\x0c", 200));
  EXPECT_FALSE(DeliverPrintJob(Command("sleep 1000"), std::string(1 << 20, 'x'), 200));
}

TEST(PrinterDevice, DefaultQueueIsLpWithRawDataAndItsOutputDiscarded) {
  TempDirectory dir;
  const std::string got = dir.Path("got");
  // A stand-in lp on PATH records its arguments and its input.
  WriteFile(dir.Path("lp"),
            "#!/bin/sh\n"
            "echo \"$@\" > '" +
                got +
                ".args'\n"
                "cat > '" +
                got +
                ".bytes'\n"
                "echo 'request id is fx80-1 (1 file(s))'\n"
                "echo 'lp: chatter' >&2\n",
            0755);
  ScopedEnvironment env;
  env.Set("PATH", dir.Path("") + ":/usr/bin:/bin");
  EXPECT_TRUE(DeliverPrintJob(PrinterDestination{}, "\x0f\x1b\x6c\x0f"));
  EXPECT_EQ(ReadFile(got + ".args"), "-o raw\n");
  EXPECT_EQ(ReadFile(got + ".bytes"), "\x0f\x1b\x6c\x0f");
  // lp's own failure (no default destination, say) is the printer's failure.
  WriteFile(dir.Path("lp"), "#!/bin/sh\ncat > /dev/null\nexit 1\n", 0755);
  EXPECT_FALSE(DeliverPrintJob(PrinterDestination{}, "\x0c"));
  std::filesystem::remove(dir.Path("lp"));
  EXPECT_FALSE(DeliverPrintJob(PrinterDestination{}, "\x0c"));
}

TEST(PrinterDevice, APathGetsTheJobAsItIsMade) {
  TempDirectory dir;
  const std::string out = dir.Path("printer");
  WriteFile(out, "old");
  platform::PrintJob job(Path(out), "PRN");
  job.Add("\x1b\x57");
  EXPECT_EQ(ReadFile(out), "old\x1b\x57");
  job.Add("\x01\x0f");
  EXPECT_EQ(ReadFile(out), "old\x1b\x57\x01\x0f");
  EXPECT_TRUE(job.Finish());
  EXPECT_EQ(ReadFile(out), "old\x1b\x57\x01\x0f");
}

// A job far larger than what is kept in memory, made in blocks as the converter makes a program,
// fails its first try: the retry sends it whole, once, from its copy on the disk.
TEST(PrinterDevice, ALargeJobThatFailedIsSentWholeAgain) {
  struct Case {
    const char* name;
    std::function<PrinterDestination(const TempDirectory&)> arrange;
    std::function<void(const TempDirectory&)> mend;
  };
  const Case cases[] = {
      {"a path that takes no bytes",
       [](const TempDirectory& dir) {
         std::filesystem::create_symlink("/dev/full", dir.Path("printer"));
         return Path(dir.Path("printer"));
       },
       [](const TempDirectory& dir) {
         std::filesystem::remove(dir.Path("printer"));
         WriteFile(dir.Path("printer"), "");
       }},
      {"a command that refuses the job after reading it",
       [](const TempDirectory& dir) {
         WriteFile(dir.Path("offline"), "");
         return Command("cat > '" + dir.Path("job") + "' && [ ! -e '" + dir.Path("offline") +
                        "' ] && cat '" + dir.Path("job") + "' >> '" + dir.Path("printer") + "'");
       },
       [](const TempDirectory& dir) { std::filesystem::remove(dir.Path("offline")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    TempDirectory tmp;
    ScopedEnvironment env;
    env.Set("TMPDIR", tmp.path());
    std::string whole;
    for (int i = 0; whole.size() < 3 * platform::PrintSpool::kMemoryBytes; ++i) {
      whole += "block " + std::to_string(i) + std::string(1000, static_cast<char>('a' + i % 26));
    }
    platform::PrintJob job(c.arrange(dir), "PRN");
    for (std::size_t at = 0; at < whole.size(); at += 64 * 1024) {
      job.Add(std::string_view(whole).substr(at, 64 * 1024));
    }
    EXPECT_FALSE(job.Finish());
    EXPECT_FALSE(job.SendAgain());
    c.mend(dir);
    EXPECT_TRUE(job.SendAgain());
    EXPECT_TRUE(ReadFile(dir.Path("printer")) == whole);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 0);
  }
}

// The device job as the file system drives it: Write at the close, then Finish.
TEST(PrinterDevice, JobGoesOutWholeAtFinishAndOnlyOnce) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  const std::string jobs = dir.Path("jobs");
  ScopedEnvironment env;
  env.Set(platform::kPrinterVariable, "|echo job >> '" + jobs + "'; cat >> '" + out + "'");
  Headless h;
  EXPECT_EQ(h.Run([&] {
    auto job = platform::OpenDevice("PRN");
    job->Write("\x1b\x57");
    job->Write("\x01\x0f");
    EXPECT_FALSE(std::filesystem::exists(jobs));
    job->Finish();
    job->Finish();
    // Opened and closed with nothing written: no print job at all.
    platform::OpenDevice("lpt1")->Finish();
  }),
            0);
  EXPECT_EQ(ReadFile(out), "\x1b\x57\x01\x0f");
  EXPECT_EQ(ReadFile(jobs), "job\n");
}

TEST(PrinterDevice, FailedJobAsksWithTheDevicesNameAndRetrySendsItAgain) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  const std::string tries = dir.Path("tries");
  // Fails twice, then prints: each try runs the command afresh with the whole job.
  ScopedEnvironment env;
  env.Set(platform::kPrinterVariable, "|echo >> '" + tries + "'; [ $(wc -l < '" + tries +
                                          "') -ge 3 ] || exit 1; cat >> '" + out + "'");
  Headless h;
  h.keys.Keys("rR");
  EXPECT_EQ(h.Run([] {
    auto job = platform::OpenDevice("lpt1:");
    job->Write("\x1b\x40");
    job->Finish();
  }),
            0);
  EXPECT_EQ(ReadFile(out), "\x1b\x40");
  EXPECT_EQ(ReadFile(tries), "\n\n\n");
  EXPECT_EQ(h.Text(0, 0, 35), "Not ready error writing device LPT1");
  EXPECT_EQ(h.Text(1, 0, 29), "Abort, Retry, Ignore, Fail?r ");
  EXPECT_EQ(h.Text(2, 0, 35), "Not ready error writing device LPT1");
  EXPECT_EQ(h.Text(3, 0, 29), "Abort, Retry, Ignore, Fail?R ");
  EXPECT_EQ(h.Row(4), std::string(80, ' '));
}

TEST(PrinterDevice, AbortAtAFailedJobEndsWithExitCodeEight) {
  ScopedEnvironment env;
  env.Set(platform::kPrinterVariable, "/dev/full");
  Headless h;
  h.keys.Keys("a");
  EXPECT_EQ(h.Run([] {
    auto job = platform::OpenDevice("PRN");
    job->Write("\x0c");
    job->Finish();
  }),
            8);
}

// What the user is told of a failed job, besides DOS's "Not ready": the host's own reason.
TEST(PrinterDevice, AFailedJobSaysWhyInTheHostsWords) {
  TempDirectory dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO whose reader never reads: it takes what the pipe holds, then nothing.
  const std::string heldFifo = dir.Path("held");
  ASSERT_EQ(mkfifo(heldFifo.c_str(), 0600), 0);
  // Its reader is another process: one the program held itself would be its own channel.
  const int reader = open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pause();
    _exit(0);
  }
  close(reader);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ttyname(slave);
  // A pipe the program holds itself, named through /proc (as zankit's event pipe could be).
  int own[2];
  ASSERT_EQ(pipe(own), 0);
  const std::string ownPipe = "/proc/self/fd/" + std::to_string(own[1]);
  WriteFile(dir.Path("not-executable"), "exit 0\n", 0644);
  const std::string big(1 << 20, 'x');
  struct Case {
    PrinterDestination destination;
    std::string job;
    int timeoutMs;
    std::string failure;
  } cases[] = {
      {Path(dir.Path("missing")), "\x0c", 200, dir.Path("missing") + ": No such file or directory"},
      {Path("/dev/full"), "\x0c", 200, "/dev/full: No space left on device"},
      {Path(fifo), "\x0c", 200, fifo + ": no program reads this FIFO"},
      {Path(heldFifo), big, 200, heldFifo + ": the job timed out after 0.2 s"},
      {Path(terminal), "\x0c", 200, terminal + " is a terminal, not a printer"},
      {Path(ownPipe), "\x0c", 200, ownPipe + " is this program's own pipe, not a printer"},
      {Command("cat > /dev/null; exit 3"), "\x0c", 30000,
       "the command `|cat > /dev/null; exit 3` exited with 3"},
      // The shell's own words replace its codes' meaning; without words, the codes tell.
      {Command("no-such-printer-command-here"), "\x0c", 30000,
       "the command `|no-such-printer-command-here` exited with 127: /bin/sh: 1: "
       "no-such-printer-command-here: not found"},
      {Command("no-such-printer-command-here 2>/dev/null"), "\x0c", 30000,
       "the command `|no-such-printer-command-here 2>/dev/null` exited with 127 (command not "
       "found)"},
      {Command(dir.Path("not-executable")), "\x0c", 30000,
       "the command `|" + dir.Path("not-executable") +
           "` exited with 126: /bin/sh: 1: " + dir.Path("not-executable") + ": Permission denied"},
      {Command(dir.Path("not-executable") + " 2>&-"), "\x0c", 30000,
       "the command `|" + dir.Path("not-executable") +
           " 2>&-` exited with 126 (command not executable)"},
      // Its last line that says something, as it wrote it (the reason's own shown escapes it).
      {Command("cat >/dev/null; echo 'lp: Error - No default destination.' >&2; echo >&2; exit 1"),
       "\x0c", 30000,
       "the command `|cat >/dev/null; echo 'lp: Error - No default destination.' >&2; echo >&2; "
       "exit 1` exited with 1: lp: Error - No default destination."},
      {Command("echo 'out of paper' >&2; kill -9 $$"), "\x0c", 30000,
       "the command `|echo 'out of paper' >&2; kill -9 $$` was ended by signal 9 (Killed): out "
       "of paper"},
      // Megabytes on its standard error before it reads a byte: still read to the end.
      {Command("head -c 3000000 /dev/zero | tr '\\0' e >&2; echo >&2; echo ' full ' >&2; cat "
               ">/dev/null; "
               "exit 2"),
       big, 30000,
       "the command `|head -c 3000000 /dev/zero | tr '\\0' e >&2; echo >&2; echo ' full ' >&2; cat "
       ">/dev/null; exit 2` exited with 2: full"},
      {Command("kill -9 $$"), "\x0c", 30000,
       "the command `|kill -9 $$` was ended by signal 9 (Killed)"},
      {Command("exec sleep 1000"), "\x0c", 200, "the job timed out after 0.2 s"},
      // Out of time in the middle of a line: its last finished line.
      {Command("printf 'lp: first\\nlp: half a li' >&2; exec sleep 1000"), "\x0c", 200,
       "the job timed out after 0.2 s: lp: first"},
      {Command("exec sleep 1000"), big, 250, "the job timed out after 0.25 s"},
      {Command("exec 0<&-; exit 0"), big, 30000,
       "the command `|exec 0<&-; exit 0` ended before it took the whole job"},
  };
  for (const Case& c : cases) {
    platform::PrintJob job(c.destination, "PRN", c.timeoutMs);
    job.Add(c.job);
    EXPECT_FALSE(job.Finish()) << c.failure;
    EXPECT_EQ(job.failure(), c.failure);
    // A retry that fails the same way says the same.
    EXPECT_FALSE(job.SendAgain()) << c.failure;
    EXPECT_EQ(job.failure(), c.failure);
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(slave);
  close(master);
  close(own[0]);
  close(own[1]);
}

// The command starts a process in its process group, or in another group of its session, that
// ignores the hang-up and the end (a shell's background command), and only then goes on. A job that
// fails, however, ends it before it is asked about again, and says why as any failed job does; a
// job that printed leaves it to the command.
TEST(PrinterDevice, WhatTheCommandOfAFailedJobLeftRunningEndsWithTheJob) {
  TempDirectory dir;
  const std::string member = dir.Path("member");
  const std::string waits = "while [ ! -s " + member + " ]; do sleep 0.01; done; ";
  const std::string leaves =
      "sh -c 'trap \"\" HUP TERM; echo $$ > " + member + "; exec sleep 1000' & " + waits;
  // One that has moved on into a process group of its own, in the command's session.
  const std::string leavesInItsOwnGroup =
      "perl -e 'setpgrp; $SIG{HUP} = $SIG{TERM} = q(IGNORE); open my $f, q(>), shift; print $f "
      "\"$$\\n\"; "
      "close $f; exec q(sleep), 1000' " +
      member + " & " + waits;
  const std::string big(1 << 20, 'x');
  struct Case {
    std::string then;
    std::string job;
    int timeoutMs;
    bool printed;
    std::string failureEnd;  // how the failure ends, after the command
    bool inItsOwnGroup = false;
  } cases[] = {
      {"cat > /dev/null; kill -9 $$", "\x0c", 30000, false, " was ended by signal 9 (Killed)"},
      {"cat > /dev/null; exit 1", "\x0c", 30000, false, " exited with 1"},
      {"exec 0<&-; exit 0", big, 30000, false, " ended before it took the whole job"},
      {"exec sleep 1000", "\x0c", 200, false, "the job timed out after 0.2 s"},
      {"cat > /dev/null", "\x0c", 30000, true, ""},
      {"cat > /dev/null; exit 1", "\x0c", 30000, false, " exited with 1", true},
      {"exec sleep 1000", "\x0c", 200, false, "the job timed out after 0.2 s", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(member);
    platform::PrintJob job(Command((c.inItsOwnGroup ? leavesInItsOwnGroup : leaves) + c.then),
                           "PRN", c.timeoutMs);
    job.Add(c.job);
    EXPECT_EQ(job.Finish(), c.printed) << c.then;
    EXPECT_TRUE(job.failure().ends_with(c.failureEnd)) << c.then << ": " << job.failure();
    const pid_t left = PidWrittenTo(member);
    ASSERT_GT(left, 0) << c.then;
    // Killed at the end of the grace, before the job says why: the kill may take a moment to
    // land.
    bool ended = ProcessEnded(left);
    for (int i = 0; i < 500 && !c.printed && !ended; ++i) {
      usleep(10000);
      ended = ProcessEnded(left);
    }
    EXPECT_EQ(ended, !c.printed) << c.then;
    if (!ended) kill(left, SIGKILL);
  }
}

TEST(PrinterDevice, ACommandThatWritesMegabytesOnItsStandardErrorFirstStillPrints) {
  TempDirectory dir;
  // 1 MB before it reads its input, on a job larger than a pipe holds.
  EXPECT_TRUE(
      DeliverPrintJob(Command("head -c 1048576 /dev/zero >&2 && cat > '" + dir.Path("got") + "'"),
                      std::string(1 << 20, 'x')));
  EXPECT_EQ(ReadFile(dir.Path("got")).value_or("").size(), 1U << 20);
}

TEST(PrinterDevice, TheLineTakenFromAStandardErrorIsItsLastThatSaysSomething) {
  const std::string many(2000, 'm');
  struct Case {
    std::vector<std::string> writes;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"\n \t\r\n"}, ""},
      {{"lp: Error - No default destination.\n"}, "lp: Error - No default destination."},
      {{"first\n", "  second \r\n", "\n\n"}, "second"},
      {{"no newline at its end"}, "no newline at its end"},
      {{"a\nb"}, "b"},
      {{"li", "ne in ", "pieces\n"}, "line in pieces"},
      // Only the end is kept, however it comes.
      {{many + "\nlast\n"}, "last"},
      {{many, "\nlast"}, "last"},
      {{"old reason\n", many}, std::string(platform::ErrorTail::kKeptBytes, 'm')},
      // A line cut where the kept part starts begins at a character, not inside one.
      {{std::string(platform::ErrorTail::kKeptBytes + 1, 'x') + "\xc3\xa9" +
        std::string(platform::ErrorTail::kKeptBytes - 1, 'y')},
       std::string(platform::ErrorTail::kKeptBytes - 1, 'y')},
      // Controls stay as written: the reason's own shown escapes them.
      {{"\x1b]52;c;aGk=\a\x1b[2J\n"}, "\x1b]52;c;aGk=\a\x1b[2J"},
  };
  for (const Case& c : cases) {
    platform::ErrorTail tail;
    for (const std::string& bytes : c.writes) tail.Take(bytes);
    EXPECT_EQ(tail.LastLine(), c.line) << (c.writes.empty() ? "" : c.writes.front().substr(0, 40));
  }
  // A writer stopped in the middle of a line: the finished line before it, when there is one.
  struct CutOff {
    std::string written;
    std::string line;
  } cutOffs[] = {
      {"noise\nnoise\nno", "noise"},
      {"lp: waiting for the printer", "lp: waiting for the printer"},
      {"lp: gone\n", "lp: gone"},
  };
  for (const CutOff& c : cutOffs) {
    platform::ErrorTail tail;
    tail.Take(c.written);
    EXPECT_EQ(tail.LastLine(true), c.line) << c.written;
  }
}

TEST(PrinterDevice, TheQueuesFailureNamesLpAndWhatToDoWhenItIsMissing) {
  TempDirectory dir;
  ScopedEnvironment env;
  env.Set("PATH", dir.Path(""));
  struct Case {
    const char* lp;  // the stand-in lp's script; none: no lp at all
    std::string failure;
  } cases[] = {
      {nullptr, "`lp` is not installed; install cups-client or set ZANKIT_PRINTER"},
      {"#!/bin/sh\nexit 1\n", "the command `lp -o raw` exited with 1"},
      {"#!/bin/sh\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n",
       "the command `lp -o raw` exited with 1: lp: The printer or class does not exist."},
      // lp's own codes are not the shell's.
      {"#!/bin/sh\nexit 127\n", "the command `lp -o raw` exited with 127"},
  };
  for (const Case& c : cases) {
    if (c.lp != nullptr) WriteFile(dir.Path("lp"), c.lp, 0755);
    platform::PrintJob job(PrinterDestination{}, "PRN");
    job.Add("\x0c");
    EXPECT_FALSE(job.Finish());
    EXPECT_EQ(job.failure(), c.failure);
  }
}

}  // namespace
