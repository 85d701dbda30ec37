#include "platform/core/session_members.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace platform {
namespace {

// getdents64 reads a directory without allocating (readdir may allocate); its records are laid
// out as glibc's dirent64.
constexpr std::size_t kRecordLength = offsetof(dirent64, d_reclen);
constexpr std::size_t kRecordName = offsetof(dirent64, d_name);

// The digits of a decimal number >= 0, or -1 for anything else.
long NumberIn(const char* text) {
  long value = 0;
  if (*text == '\0') return -1;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// Appends the decimal digits of value to out.
char* AppendNumber(char* out, long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// From /proc/<pid>/stat: "pid (name) state ppid pgrp session ...", where the name may hold
// blanks and parentheses, so the fields are counted from the last ')'.
bool StatFields(long pid, char& state, long& parent, long& group, long& session) {
  char path[48] = "/proc/";
  char* end = AppendNumber(path + 6, pid);
  const char kStat[] = "/stat";
  for (const char* c = kStat; *c != '\0'; ++c) *end++ = *c;
  *end = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return false;
  buffer[got] = '\0';
  const char* field = nullptr;
  for (ssize_t i = got - 1; i >= 0; --i) {
    if (buffer[i] == ')') {
      field = buffer + i + 1;
      break;
    }
  }
  if (field == nullptr) return false;
  // " S ppid pgrp session"
  long numbers[3] = {0, 0, 0};
  if (*field++ != ' ') return false;
  state = *field++;
  for (long& number : numbers) {
    if (*field++ != ' ') return false;
    bool negative = false;
    if (*field == '-') {
      negative = true;
      ++field;
    }
    if (*field < '0' || *field > '9') return false;
    while (*field >= '0' && *field <= '9') number = number * 10 + (*field++ - '0');
    if (negative) number = -number;
  }
  parent = numbers[0];
  group = numbers[1];
  session = numbers[2];
  return true;
}

enum class Membership { kGroup, kSession };

constexpr int kMostGenerations = 64;

// Whether `ancestor` is the process `parent` or one of its parents.
bool DescendsFrom(long parent, pid_t ancestor) {
  for (int generation = 0; generation < kMostGenerations && parent > 1; ++generation) {
    if (parent == ancestor) return true;
    char state = 0;
    long group = 0;
    long session = 0;
    if (!StatFields(parent, state, parent, group, session)) return false;
  }
  return false;
}

// With skipStopped, a process stopped (by a signal or a tracer) does not count and gets nothing.
// With an ancestor > 0, only the processes that descend from it count; up to `most` of their ids
// are written to `found`.
int SignalMembers(Membership of, pid_t id, int sig, bool skipStopped = false, pid_t ancestor = -1,
                  pid_t* found = nullptr, int most = 0) {
  if (id <= 0) return 0;
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  const pid_t self = getpid();
  int members = 0;
  alignas(8) char records[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, proc, records, sizeof records);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      unsigned short length = 0;
      std::memcpy(&length, records + at + kRecordLength, sizeof length);
      if (length == 0) break;
      const long pid = NumberIn(records + at + kRecordName);
      at += length;
      if (pid <= 0 || pid == self) continue;
      char state = 0;
      long parent = 0;
      long group = 0;
      long session = 0;
      if (!StatFields(pid, state, parent, group, session)) continue;
      if ((of == Membership::kGroup ? group : session) != id) continue;
      if (state == 'Z' || state == 'X') continue;  // ended; its parent reaps it
      if (skipStopped && (state == 'T' || state == 't')) continue;
      if (ancestor > 0 && !DescendsFrom(parent, ancestor)) continue;
      if (kill(static_cast<pid_t>(pid), sig) != 0) continue;
      if (members < most) found[members] = static_cast<pid_t>(pid);
      ++members;
    }
  }
  close(proc);
  return members;
}

}  // namespace

int SignalSessionMembers(pid_t session, int sig) {
  return SignalMembers(Membership::kSession, session, sig);
}

int SignalGroupMembers(pid_t group, int sig) {
  return SignalMembers(Membership::kGroup, group, sig);
}

int RunningGroupMembers(pid_t group) {
  return SignalMembers(Membership::kGroup, group, 0, true);
}

int SignalGroupDescendants(pid_t group, pid_t ancestor, int sig, pid_t* found, int most) {
  if (ancestor <= 0) return 0;
  return SignalMembers(Membership::kGroup, group, sig, false, ancestor, found, most);
}

bool LiveInGroup(pid_t pid, pid_t group) {
  char state = 0;
  long parent = 0;
  long ownGroup = 0;
  long session = 0;
  return pid > 0 && StatFields(pid, state, parent, ownGroup, session) && ownGroup == group &&
         state != 'Z' && state != 'X';
}

int GroupsAbove(pid_t* groups, int most) {
  const pid_t ownSession = getsid(0);
  int count = 0;
  for (long pid = getppid(); pid > 0 && count < most;) {
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    if (!StatFields(pid, state, parent, group, session) || session != ownSession) break;
    groups[count++] = static_cast<pid_t>(group);
    pid = parent;
  }
  return count;
}

}  // namespace platform
