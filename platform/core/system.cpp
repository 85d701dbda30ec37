#include "platform/core/system.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/core/posix.h"

namespace platform {
namespace {

std::map<int, std::function<void()>>& Procedures() {
  static std::map<int, std::function<void()>> procedures;
  return procedures;
}
int nextId = 1;

const std::vector<int>& EndingSignalList() {
  static const std::vector<int> list = [] {
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,
                                SIGILL,  SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,   SIGPIPE};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
  }();
  return list;
}
// Of these, an ignored disposition inherited from whoever started the program is kept: a job
// started with nohup or in the background of a shell without job control is meant to survive
// them, and where SIGPIPE is ignored every write reports EPIPE, which is handled as a write fault.
constexpr int kIgnorableSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

static_assert(std::atomic<EmergencyProcedure>::is_always_lock_free);
std::atomic<EmergencyProcedure> emergencyProcedures[kEmergencyStages];
volatile sig_atomic_t ending = 0;
bool handlerInstalled = false;

const sigset_t& EndingSignalSet() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : EndingSignalList()) sigaddset(&signals, sig);
    return signals;
  }();
  return set;
}

// Ends the program by the signal's default action, right here.
void TakeDefaultCourse(int sig) {
  SetSignalAction(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // The other ending signals stay held: the exit status tells the first that came.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  if (ending == 0) {
    ending = 1;
    // Writing to a pipe whose reader has gone, or to the terminal from the background, must
    // neither end nor stop the program halfway through.
    SetSignalAction(SIGPIPE, SIG_IGN);
    SetSignalAction(SIGTTOU, SIG_IGN);
    for (auto& procedure : emergencyProcedures) {
      if (const EmergencyProcedure run = procedure.load(std::memory_order_relaxed)) run();
    }
  }
  TakeDefaultCourse(sig);
  errno = savedErrno;  // reached only for a signal whose default action is not to end
}

bool InheritedIgnored(int sig) {
  for (int ignorable : kIgnorableSignals) {
    if (ignorable == sig) return CurrentSignalHandler(sig) == SIG_IGN;
  }
  return false;
}

void InstallEndingSignalHandler() {
  if (handlerInstalled) return;
  handlerInstalled = true;
  // One ending signal at a time: a second one waits until the first has ended the program.
  for (int sig : EndingSignalList()) {
    if (!InheritedIgnored(sig))
      SetSignalAction(sig, OnEndingSignal, SA_RESTART, &EndingSignalSet());
  }
  SetSignalAction(SIGXFSZ, SIG_IGN);
}

}  // namespace

void EndProgram(int code) {
  throw ProgramExit{code};
}

void EndBySignal(int sig) {
  TakeDefaultCourse(sig);
  _exit(128 + sig);  // a signal whose default action does not end the program
}

int AddTerminationProcedure(std::function<void()> procedure) {
  Procedures()[nextId] = std::move(procedure);
  return nextId++;
}

void RemoveTerminationProcedure(int id) {
  Procedures().erase(id);
}

void RunTerminationProcedures() {
  auto& procedures = Procedures();
  while (!procedures.empty()) {
    auto last = std::prev(procedures.end());
    auto procedure = std::move(last->second);
    procedures.erase(last);
    procedure();
  }
}

int RunProgram(const std::function<void()>& body) {
  InstallEndingSignalHandler();
  int code = kExitNormal;
  try {
    body();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  try {
    RunTerminationProcedures();
  } catch (const ProgramExit& exit) {
    code = exit.code;  // Abort at a critical error while files were written out
    RunTerminationProcedures();
  }
  return code;
}

std::span<const int> EndingSignals() {
  return EndingSignalList();
}

void SetEmergencyProcedure(EmergencyStage stage, EmergencyProcedure procedure) {
  emergencyProcedures[static_cast<int>(stage)].store(procedure, std::memory_order_relaxed);
  InstallEndingSignalHandler();
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSignalSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
