/*
 * Ends a program by exception: EndProgram throws, and RunProgram catches the exit code and then
 * runs the registered procedures, newest first. Ids rise with each registration, so the map's
 * order is the registration order.
 */
#include "platform/system.h"

#include <map>

namespace platform {
namespace {

std::map<int, std::function<void()>>& Procedures() {
  static std::map<int, std::function<void()>> procedures;
  return procedures;
}
int nextId = 1;

}  // namespace

void EndProgram(int code) {
  throw ProgramExit{code};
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
    // Erased before its call, so a procedure that throws is not run again when RunProgram starts a
    // second pass over the rest.
    procedures.erase(last);
    procedure();
  }
}

int RunProgram(const std::function<void()>& body) {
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

}  // namespace platform
