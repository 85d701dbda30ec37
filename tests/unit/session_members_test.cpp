// The members of a session or of a process group, found through /proc, as zankit finds what its
// command shells and print commands leave running: a process whose name looks like the fields
// that follow it is still read right.
#include "platform/core/session_members.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A child that leads a session of its own, named `name`, with a second process in it, in a
// process group of its own as a shell's job is; it reports on `ready` once both run.
pid_t StartSession(const char* name, int ready) {
  const pid_t leader = fork();
  if (leader != 0) return leader;
  setsid();
  prctl(PR_SET_NAME, name);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    prctl(PR_SET_NAME, name);
    pause();
    _exit(0);
  }
  setpgid(job, job);
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) _exit(1);
  pause();
  _exit(0);
}

// Starts a child with `start`, given the write end of a pipe, and waits for its report on it: the
// child's id, or -1 when it did not report.
template <typename Start>
pid_t StartedAndReady(Start start) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = start(ready[1]);
  char byte = 0;
  const bool reported = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  return reported ? child : -1;
}

// What `count` still finds once it has found none, or after five seconds: an ended process takes a
// moment to go, and a stopped one to stop.
template <typename Count>
int LeftAfterWaitingForNone(Count count) {
  int left = count();
  for (int tries = 0; tries < 500 && left > 0; ++tries) {
    usleep(10000);
    left = count();
  }
  return left;
}

class SessionMembers : public ::testing::TestWithParam<std::string> {};

TEST_P(SessionMembers, AreCountedAndKilledWhateverTheirNames) {
  const pid_t leader =
      StartedAndReady([&](int ready) { return StartSession(GetParam().c_str(), ready); });
  ASSERT_GT(leader, 0);

  EXPECT_EQ(platform::SignalSessionMembers(leader, 0), 2);
  // This test's own session, with the runner in it, unless its leader lies outside this pid
  // namespace, as in a container: then getsid names session 0, which never counts.
  if (const pid_t own = getsid(0); own > 0) {
    EXPECT_GT(platform::SignalSessionMembers(own, 0), 0);
  } else {
    EXPECT_EQ(platform::SignalSessionMembers(own, 0), 0);
  }
  EXPECT_EQ(platform::SignalSessionMembers(leader, SIGKILL), 2);
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The second one, reparented, takes a moment to die and may wait a while to be reaped; ended,
  // it no longer counts.
  EXPECT_EQ(LeftAfterWaitingForNone([&] { return platform::SignalSessionMembers(leader, 0); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, SessionMembers,
                         ::testing::Values("plain", ") Z 1 1 1", "a b (c) d", "x)"),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace

// A child leading a process group of its own that has ended, unreaped, and left a member behind,
// as a print job's command leaves one that ignores the hang-up: kill(-group, 0) would still find
// the ended leader; only the member counts.
namespace {

// A child leading a process group of its own with a second process in it, which reports on `ready`
// once it runs; the leader ends at once unless it stays.
pid_t StartGroup(bool leaderStays, int ready) {
  const pid_t leader = fork();
  if (leader != 0) return leader;
  setpgid(0, 0);
  if (fork() == 0) {
    const char byte = 1;
    if (write(ready, &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  if (leaderStays) pause();
  _exit(0);
}

}  // namespace

TEST(GroupMembers, AnEndedLeaderDoesNotCountItsMemberDoes) {
  const pid_t leader = StartedAndReady([](int ready) { return StartGroup(false, ready); });
  ASSERT_GT(leader, 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT), 0);

  EXPECT_EQ(platform::SignalGroupMembers(leader, 0), 1);
  EXPECT_EQ(platform::SignalGroupMembers(leader, SIGKILL), 1);
  EXPECT_EQ(LeftAfterWaitingForNone([&] { return platform::SignalGroupMembers(leader, 0); }), 0);
  EXPECT_EQ(kill(-leader, 0), 0) << "the leader, unreaped, still names its group";
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
}

// A job told to stop is waited for until every member of its group has stopped: a stopped member
// no longer counts as running, a running one does.
TEST(GroupMembers, OnlyTheOnesNotStoppedRun) {
  const pid_t leader = StartedAndReady([](int ready) { return StartGroup(true, ready); });
  ASSERT_GT(leader, 0);
  EXPECT_EQ(platform::RunningGroupMembers(leader), 2);
  ASSERT_EQ(kill(leader, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, WUNTRACED), leader);
  EXPECT_EQ(platform::RunningGroupMembers(leader), 1);
  ASSERT_EQ(kill(-leader, SIGSTOP), 0);
  EXPECT_EQ(LeftAfterWaitingForNone([&] { return platform::RunningGroupMembers(leader); }), 0);
  EXPECT_EQ(platform::SignalGroupMembers(leader, 0), 2) << "stopped, they still live";
  kill(-leader, SIGKILL);
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
}

// The process groups above a process, as a program run by a script finds those of the script and
// of the user's shell: its parent's first, then its grandparent's, up to the edge of its session.
struct GroupsAboveCase {
  const char* name;
  bool ownSession;  // the process leads a session of its own
};

class GroupsAbove : public ::testing::TestWithParam<GroupsAboveCase> {};

TEST_P(GroupsAbove, AreTheAncestorsGroupsNearestFirstWithinTheSession) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    setpgid(0, 0);
    const pid_t child = fork();
    if (child == 0) {
      if (GetParam().ownSession) {
        setsid();
      } else {
        setpgid(0, 0);
      }
      pid_t groups[8] = {};
      const int count = platform::GroupsAbove(groups, 8);
      const pid_t found[3] = {static_cast<pid_t>(count), groups[0], groups[1]};
      _exit(write(report[1], found, sizeof found) == sizeof found ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    _exit(0);
  }
  close(report[1]);
  pid_t found[3] = {};
  const ssize_t got = read(report[0], found, sizeof found);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof found));
  if (GetParam().ownSession) {
    EXPECT_EQ(found[0], 0);
  } else {
    ASSERT_GE(found[0], 2);
    EXPECT_EQ(found[1], parent);
    EXPECT_EQ(found[2], getpgrp());
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, GroupsAbove,
                         ::testing::Values(GroupsAboveCase{"InTheSession", false},
                                           GroupsAboveCase{"LeadingItsOwn", true}),
                         [](const auto& info) { return std::string(info.param.name); });
