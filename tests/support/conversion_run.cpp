/*
 * Runs the converter without a terminal and lets tests inspect its files and output. Construction
 * stores the text in a temporary working directory, then puts a recorder in front of the headless
 * screen before the windows open. Run queues the keys before starting the converter.
 */
#include "tests/support/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "convert/converter.h"
#include "platform/video/pc_screen.h"
#include "platform/windows/windows.h"

namespace testing_support {

bool FileExists(const std::string& path) {
  // symlink_status does not follow links, so a dangling link counts as existing, while an error
  // counts as absent.
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string DirectoryListing() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

void DisplayRecorder::WriteChar(platform::Byte ch) {
  if (platform::HasScreen() && platform::TheScreen().area() == area_) {
    written_.push_back(static_cast<char>(ch));
  }
  target_.WriteChar(ch);
}

ConversionRun::ConversionRun(std::string_view text, std::string fileName)
    : inputEcho_(h.screen, kInputArea) {
  WriteFile(fileName, text);
  state.fileName = std::move(fileName);
  platform::InstallDisplay(&inputEcho_);
  platform::OpenFramedWindow(state.inputWindow, 5, 3, 7, 79, true, "Input");
  platform::OpenFramedWindow(state.actionWindow, 18, 40, 23, 79, true, "Action");
}

// inputEcho_ is destroyed before h, so the display is set back to h.screen while both still exist.
ConversionRun::~ConversionRun() {
  platform::InstallDisplay(&h.screen);
}

int ConversionRun::Run(std::string_view keys) {
  h.keys.Keys(keys);
  return h.Run([this] { zankit::RunConverter(state); });
}

}  // namespace testing_support
