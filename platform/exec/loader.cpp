/*
 * Runs a child program for the caller and turns the outcome into one status word. ExecuteProgram
 * maps the DOS path to a host path, checks that file, splits the argument string into argv and
 * hands it to the installed ChildConsole, whose result becomes the status. The console must
 * therefore be installed first. StatusOfEndedChild encodes a wait status for consoles, and the
 * environment functions work on the process's own variables.
 */
#include "platform/exec/loader.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

ChildConsole* installedConsole = nullptr;

constexpr std::string_view kDosCommandInterpreter = "c:\\command.com";
constexpr std::string_view kHostFallbackShell = "/bin/sh";
constexpr const char* kComspecName = "COMSPEC";
constexpr const char* kDosComspec = "C:\\COMMAND.COM";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// 0 when the path names a program file that may be run, else the DOS error code of the refusal.
Word CheckRunnable(const std::string& path) {
  if (path.empty()) return kDosFileNotFound;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return DosErrorOfPath(errno, path);
  // Directories usually carry execute permission too, so access alone would let them through.
  if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return kDosAccessDenied;
  return 0;
}

// The command tail as the child's arguments, one a blank-separated word.
std::vector<std::string> ArgumentsOf(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : tail) {
    if (ch == ' ' || ch == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is cleared before the next word; runs
      // of blanks add no empty words.
      word.clear();
    } else {
      word.push_back(ch);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

void InstallChildConsole(ChildConsole* console) {
  installedConsole = console;
}

std::string HostProgramFor(std::string_view dosProgram) {
  if (!SameIgnoringCase(dosProgram, kDosCommandInterpreter)) return std::string(dosProgram);
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') return std::string(kHostFallbackShell);
  return shell;
}

void ExecuteProgram(std::string_view program, std::string_view arguments, Word& status) {
  const std::string path = HostProgramFor(UpToNul(program));
  // The check is made on the mapped path, so a $SHELL that names no runnable file is refused here
  // too.
  if (const Word refusal = CheckRunnable(path); refusal != 0) {
    status = refusal;
    return;
  }
  if (installedConsole == nullptr) {
    status = kDosInvalidFunction;  // the program installed no console to run a child in
    return;
  }
  std::vector<std::string> argv{path};
  for (std::string& word : ArgumentsOf(UpToNul(arguments))) argv.push_back(std::move(word));
  status = installedConsole->Run(argv);
}

void StartDosEnvironment() {
  setenv(kComspecName, kDosComspec, /*overwrite=*/0);
}

std::string GetEnvironmentString(std::string_view name, std::size_t capacity) {
  // getenv needs a terminating NUL, which a string_view need not have, hence the copy.
  const char* value = std::getenv(std::string(UpToNul(name)).c_str());
  if (value == nullptr) return {};
  return std::string(value).substr(0, capacity);
}

Word StatusOfEndedChild(int waitStatus) {
  // Exit code 3 gives 8003H; a child killed by signal 9 gives 128 + 9 = 137, so 8089H.
  if (WIFEXITED(waitStatus)) return kDosProgramRan | (WEXITSTATUS(waitStatus) & 0xFF);
  // DOS knows no signals; the shells' convention tells which one ended the child.
  if (WIFSIGNALED(waitStatus)) return kDosProgramRan | ((128 + WTERMSIG(waitStatus)) & 0xFF);
  return kDosProgramRan;
}

}  // namespace platform
