/*
 * Drives the program through its screens in one rhythm: wait for a prompt at a fixed place, then
 * type the key it asks for, so that no key arrives before its screen is up. The longer ways start
 * with the shorter ones. A wait that fails ends the step with a dump of the screen. The text
 * builders share one line generator, so a conversion's input and its expected C agree.
 */
#include "tests/support/zankit_session.h"

#include <gtest/gtest.h>

#include "tests/support/process_wait.h"

namespace testing_support {

PtyOptions ZankitWithShell(const std::string& program) {
  PtyOptions options;
  options.argv = {program};
  // An interactive sh runs the file ENV names, which could change the prompt.
  options.unsetEnv = {"ENV", "ZANKIT_PRINTER"};
  options.env = {{"COMSPEC", "/bin/sh"}, {"PS1", "sh> "}};
  return options;
}

void OpenScreenTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(23, 1, "--->")) << term.Dump();
}

void StartScreenToolShell(PtyScreen& term) {
  OpenScreenTool(term);
  // A failed ASSERT_TRUE leaves only OpenScreenTool, so without this check the d would go to the
  // wrong screen.
  if (testing::Test::HasFatalFailure()) return;
  term.Type("d");
  ASSERT_TRUE(term.WaitForRowText(23, 1, "sh> ")) << term.Dump();
}

void ReachLanguageMenu(PtyScreen& term, const std::string& file) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("f");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Enter name of file ---> ")) << term.Dump();
  term.Type(file + "\r");
  ASSERT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(16, 27, " DOS batch file ")) << term.Dump();
}

void ReachOutputPrompt(PtyScreen& term, const std::string& file) {
  ReachLanguageMenu(term, file);
  if (testing::Test::HasFatalFailure()) return;
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
}

void LeaveTheFileTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ")) << term.Dump();
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

void ExpectTerminalGivenBack(const PtyScreen& term) {
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_NE(term.RawOutput().rfind("\x1b[?7h"), std::string::npos);
  EXPECT_TRUE(term.CursorVisible());
}

std::string EndlessPrintCommand(const std::string& pidFile) {
  return "|echo $$ > '" + pidFile + "'; sleep 3333";
}

void StartEndlessPrintJob(PtyScreen& term, const std::string& pidFile, pid_t& job) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(23, 1, "Enter Selection --> ")) << term.Dump();
  term.Type("1");
  // Each try stores its reading in job, so the id is already there when the wait succeeds.
  ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(pidFile)) > 0; })) << term.Dump();
}

std::string NumberedLine(int i) {
  std::string text = "line " + std::to_string(i) + " ";
  while (text.size() < 50) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

std::string NumberedText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += NumberedLine(i) + "\n";
  return text;
}

std::string NumberedLinesInC(int lines) {
  std::string out = "#include \"stdio.h\"\r\nmain()\r\n{\r\n";
  // The doubled backslash leaves \n as an escape in the C source.
  for (int i = 0; i < lines; ++i) out += "printf(\"" + NumberedLine(i) + "\\n\");\r\n";
  return out;
}

}  // namespace testing_support
