// A job-control shell cut down to one job, for tests that stop a program and continue it: a
// program run straight on a test's pseudo-terminal leads its own session, where a stop from the
// keyboard or from `kill -TSTP` is discarded, as for any process group without a shell above it.
//
//   job_shell PIDFILE PROGRAM [ARG...]
//
// Runs PROGRAM as a job of its own in the foreground of the terminal on standard input and writes
// its process id into PIDFILE. When the job stops, the terminal is taken back, "job_shell:
// stopped N" is written (N counts the stops from 1), and a line "fg" typed at the terminal
// continues the job in the foreground again, as a shell's fg does; a line "bg" continues it in the
// background, the terminal kept, as a shell's bg does. Ends with the job's exit code, or 128 plus
// the signal that ended it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

void Say(const std::string& text) {
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

bool WritePid(const char* path, pid_t pid) {
  const std::string temporary = std::string(path) + ".part";
  const std::string line = std::to_string(pid) + "\n";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd) == 0 && written && rename(temporary.c_str(), path) == 0;
}

// Reads a line from the terminal, whatever its modes: a line ends at CR or LF.
bool ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\r' || c == '\n') return true;
    line += c;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: job_shell PIDFILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  // As a shell does: the terminal's job-control signals are for its jobs.
  signal(SIGTSTP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);

  const pid_t job = fork();
  if (job < 0) return 127;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    for (int sig : {SIGTSTP, SIGTTOU, SIGTTIN, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  if (!WritePid(argv[1], job)) {
    kill(job, SIGKILL);
    return 127;
  }
  for (int stops = 1;; ++stops) {
    int status = 0;
    const pid_t got = waitpid(job, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    tcsetpgrp(STDIN_FILENO, getpgrp());
    Say("job_shell: stopped " + std::to_string(stops) + "\r\n");
    std::string line;
    do {
      if (!ReadLine(line)) {
        kill(-job, SIGKILL);
        return 127;
      }
    } while (line != "fg" && line != "bg");
    if (line == "fg") tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}
