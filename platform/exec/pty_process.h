// A child program on a pseudo-terminal of its own, which is its controlling terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/pc.h"

namespace platform {

class PtyProcess {
 public:
  PtyProcess() = default;
  // A child still running is hung up and reaped; the terminal is closed.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Starts argv[0] with argv and env (NAME=value strings) in a session of its own, on a new
  // terminal of rows x cols. Returns 0 once the program runs, or the DOS error code when it could
  // not be started; nothing is left open or running then.
  Word Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int rows,
             int cols);

  // The terminal's master side: readable when the child wrote something or closed the terminal.
  int master() const { return master_; }

  // Reads what the child wrote without waiting: bytes read, kWouldBlock, or kClosed once no one
  // holds the child's side of the terminal any more.
  static constexpr long kWouldBlock = 0;
  static constexpr long kClosed = -1;
  long Read(char* buffer, std::size_t capacity);

  // Writes what the terminal takes now, without waiting; returns how much it took. Input for a
  // terminal that is gone is taken and dropped.
  std::size_t Write(std::string_view bytes);

  // True once the child has ended (it is reaped then); does not wait.
  bool Exited();

  // Closes the terminal (a hang-up for whatever still uses it) and waits for the child and for
  // everything still in its session (jobs it left in the background) to end, killing what
  // outlives the hang-up by long. Returns the child's wait status.
  int Finish();

 private:
  void CloseMaster();

  int master_ = -1;
  pid_t pid_ = -1;
  pid_t session_ = -1;  // the session the child leads, named by its id; -1 once finished
  bool reaped_ = false;
  int waitStatus_ = 0;
};

}  // namespace platform
