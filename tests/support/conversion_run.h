// The converter as the file tool calls it, headless, in a temporary working directory.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "files/file_state.h"
#include "platform/video/display.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace testing_support {

bool FileExists(const std::string& path);
// The names in the working directory, sorted.
std::string DirectoryListing();

// The texts joined, each followed by CR LF.
std::string CrLfLines(std::initializer_list<std::string_view> lines);

// Passes video output on to the screen and keeps every character written while the current area
// is `area`, so a test sees what scrolled through a one-row window.
class DisplayRecorder : public platform::DisplayDevice {
 public:
  DisplayRecorder(platform::DisplayDevice& target, platform::Rect area)
      : target_(target), area_(area) {}
  void WriteChar(platform::Byte ch) override;
  void ClearArea() override { target_.ClearArea(); }
  void ScrollUp(int lines, platform::Rect rect, platform::Byte attr) override {
    target_.ScrollUp(lines, rect, attr);
  }
  void SetMode(platform::Byte mode) override { target_.SetMode(mode); }
  void Flush() override { target_.Flush(); }
  const std::string& written() const { return written_; }

 private:
  platform::DisplayDevice& target_;
  platform::Rect area_;
  std::string written_;
};

// The file tool's state as RunConverter receives it: the Input (rows 5-7, columns 3-79) and
// Action (rows 18-23, columns 40-79) windows open, Action current, fileName naming the text.
class ConversionRun {
 public:
  // The text is stored in the file `fileName` of a fresh working directory.
  explicit ConversionRun(std::string_view text, std::string fileName = "in.txt");
  ~ConversionRun();

  // RunConverter with the keys scripted: the language menu's, then those typed at "out> ".
  // Returns the exit code; a key wait past the script throws platform::ScriptExhausted.
  int Run(std::string_view keys);

  // Everything written to the Input window's row, control characters (1EH line ends) included.
  const std::string& inputWindowText() const { return inputEcho_.written(); }

  // The converter writes its output names relative to the working directory.
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory{dir.path()};
  Headless h;

 private:
  DisplayRecorder inputEcho_;

 public:
  zankit::FileManipulatorState state;
};

// The Input window's text row, on the screen.
constexpr platform::Rect kInputArea{6, 4, 6, 78};

}  // namespace testing_support
