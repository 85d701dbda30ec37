// A full-screen program cut down to what matters at a stop, as a pager or an editor behaves, for
// tests that stop the job that runs it:
//
//   full_screen PIDFILE [STOPPED]
//
// Writes its process id into PIDFILE, takes the alternate screen and turns the terminal's line
// editing and echo off, and draws "full-screen page N" there (N counts the draws from 1). Told
// to stop (SIGTSTP) it gives the terminal back first: the normal screen, the modes it found, and
// only then stops itself. Continued after that, it takes the terminal again and draws the next
// page. Stopped by SIGSTOP it can do none of it, and draws nothing at the continue. The key q ends
// it with 0, the terminal as it found it. With STOPPED, a process id, that process is told to stop
// (SIGTSTP) as soon as it is continued the first time, as a user may stop a program again at once.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t stopAsked = 0;
volatile sig_atomic_t stopAgain = 0;  // the process to stop at the first continue, or 0

void OnStop(int) {
  stopAsked = 1;
}

void OnContinue(int) {
  if (stopAgain > 0) kill(static_cast<pid_t>(stopAgain), SIGTSTP);
  stopAgain = 0;
}

void Say(const std::string& text) {
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

termios found;
int draws = 0;

void TakeTheTerminal() {
  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  Say("\x1b[?1049h\x1b[H\x1b[2Jfull-screen page " + std::to_string(++draws));
}

void GiveTheTerminalBack() {
  Say("\x1b[?1049l");
  tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

bool WritePid(const char* path) {
  const std::string temporary = std::string(path) + ".part";
  const std::string line = std::to_string(getpid()) + "\n";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd) == 0 && written && rename(temporary.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || tcgetattr(STDIN_FILENO, &found) != 0) {
    std::fputs("usage: full_screen PIDFILE [STOPPED] (on a terminal)\n", stderr);
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = OnStop;  // no SA_RESTART: the read below returns at the signal
  sigaction(SIGTSTP, &stop, nullptr);
  TakeTheTerminal();
  if (!WritePid(argv[1])) return 127;
  if (argc == 3) {
    stopAgain = static_cast<sig_atomic_t>(std::atol(argv[2]));
    signal(SIGCONT, OnContinue);
  }
  for (;;) {
    if (stopAsked != 0) {
      stopAsked = 0;
      GiveTheTerminalBack();
      signal(SIGTSTP, SIG_DFL);
      raise(SIGTSTP);
      sigaction(SIGTSTP, &stop, nullptr);
      TakeTheTerminal();
    }
    char key;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || key == 'q') break;
  }
  GiveTheTerminalBack();
  return 0;
}
