// A user's session with the real zankit on a PtyScreen: the ways through its screens that many
// tests take, and the numbered texts that long conversions are fed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "tests/support/pty_screen.h"

namespace testing_support {

// The zankit at `program` with /bin/sh as its command shell, the prompt "sh> ", and neither ENV
// nor a printer set.
PtyOptions ZankitWithShell(const std::string& program);
// From the main menu, the screen tool: its menu prompt "--->" on the last row of the window's
// inside.
void OpenScreenTool(PtyScreen& term);
// The same, then its command shell: the shell's prompt "sh> " on that row, below the menu prompt.
void StartScreenToolShell(PtyScreen& term);

// Main menu, file tool, the text `file` opened, Convert: the language menu is up.
void ReachLanguageMenu(PtyScreen& term, const std::string& file);
// The same, then C chosen: the output prompt "[C]->out> " waits.
void ReachOutputPrompt(PtyScreen& term, const std::string& file);
// At "Is there another file ? ": n, then n to the shell's repeat question; the program exits 0.
void LeaveTheFileTool(PtyScreen& term);
// Line editing is on, line wrapping has been turned back on and the cursor shows: the terminal is
// as the program found it.
void ExpectTerminalGivenBack(const PtyScreen& term);

// A printer command that writes its shell's process id into `pidFile` and then never ends; the
// shell and the sleep it waits for share the job's process group, named by that id.
std::string EndlessPrintCommand(const std::string& pidFile);
// From the main menu, the printer tool's first selection sent to that command; `job` is the id
// the command wrote.
void StartEndlessPrintJob(PtyScreen& term, const std::string& pidFile, pid_t& job);

// Line i of a numbered text: "line <i> " filled up to 50 characters.
std::string NumberedLine(int i);
// Lines 0 to lines-1, each ended by LF.
std::string NumberedText(int lines);
// The C program the converter writes for the first `lines` lines of a numbered text, up to and
// including its last statement.
std::string NumberedLinesInC(int lines);
// What follows the last statement once the text has ended.
inline constexpr std::string_view kClosingInC = "\r\n}\r\n";

}  // namespace testing_support
