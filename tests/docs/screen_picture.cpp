// Dumps of zankit's own screens for the README's pictures. The shell runs headless on scripted keys
// until it waits for a key the script does not have; the 80x25 cells the terminal was given to show
// at that wait (a pop-up menu is gone from the screen once the program has been unwound) are
// written as a raw text-mode video dump: for each cell its code page 437 character and then its
// attribute byte, row by row, 4000 bytes in all, as the PC's video memory holds them. ansilove
// (-t bin -c 80 -i) draws such a dump with the PC's own font and colours. Unlike an ANSI file, the
// dump can hold every one of the 256 characters as a glyph (1AH, ESC and CR would drive an ANSI
// reader) and needs no translation of the colours.
//
// Usage: screen_picture DIRECTORY — writes main-menu.bin, file-tool.bin and converter.bin there.
// Ends with status 1 when a screen does not show what its picture is meant to show.
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/core/pc.h"
#include "platform/video/pc_screen.h"
#include "shell/tool_shell.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::Headless;

struct Picture {
  const char* file;
  const char* keys;
  // What must stand on the screen, so a picture never silently shows some other screen.
  int row;
  int col;
  std::string_view text;
};

// The file the file tool pictures work on, in a directory of its own.
constexpr const char* kSampleName = "LETTER.TXT";
constexpr std::string_view kSampleText =
    "Dear Tobrin,\r\n"
    "\r\n"
    "the new release of the kit is on the disk that came with this letter.\r\n"
    "Please try the file tool on your own texts and tell us what you think.\r\n"
    "\r\n"
    "Yours,\r\n"
    "the VELTRANIX team\r\n";

const Picture kPictures[] = {
    // The main menu as it first appears.
    {"main-menu.bin", "", 10, 1, "-----ENTER CHOICE --->"},
    // The file tool after Info on the sample file, waiting at "Is there another file ? ".
    {"file-tool.bin", "fLETTER.TXT\ri", 19, 41, "Year of the file ->      1991"},
    // The converter's language menu over the file tool.
    {"converter.bin", "fLETTER.TXT\rc", 8, 31, "Language"},
};

void SetModificationTime(const std::string& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t moment = std::mktime(&local);
  const utimbuf times{moment, moment};
  utime(path.c_str(), &times);
}

// Keeps what the program last handed to the terminal: before every wait for a key the screen is
// presented, so after the last wait this is the screen the user would be looking at.
class LastScreen final : public platform::Presenter {
 public:
  void Present(const platform::ScreenCells& cells, int, int) override { cells_ = cells; }

  std::string Text(int row, int col, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length && col + i < platform::kScreenCols; ++i) {
      text.push_back(static_cast<char>(cells_[row][col + i].ch));
    }
    return text;
  }
  std::string Dump() const {
    std::string dump;
    for (int row = 0; row < platform::kScreenRows; ++row) {
      dump += Text(row, 0, platform::kScreenCols) + "\n";
    }
    return dump;
  }
  const platform::ScreenCells& cells() const { return cells_; }

 private:
  platform::ScreenCells cells_{};
};

bool WriteDump(const platform::ScreenCells& cells, const std::string& path) {
  std::string bytes;
  for (const auto& row : cells) {
    for (const platform::Cell& cell : row) {
      bytes.push_back(static_cast<char>(cell.ch));
      bytes.push_back(static_cast<char>(cell.attr));
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool Take(const Picture& picture, const std::string& directory) {
  Headless h;
  LastScreen shown;
  h.screen.SetPresenter(&shown);
  h.keys.Keys(picture.keys);
  try {
    h.Run(zankit::RunToolShell);
    std::fprintf(stderr, "%s: the program ended before the screen to show\n", picture.file);
    return false;
  } catch (const platform::ScriptExhausted&) {
    // The screen to show: the program waits for the next key.
  }
  h.screen.SetPresenter(nullptr);
  if (shown.Text(picture.row, picture.col, picture.text.size()) != picture.text) {
    std::fprintf(stderr, "%s: not the screen meant to be shown:\n%s", picture.file,
                 shown.Dump().c_str());
    return false;
  }
  const std::string path = directory + "/" + picture.file;
  if (!WriteDump(shown.cells(), path)) {
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: screen_picture DIRECTORY\n", stderr);
    return 2;
  }
  // Made absolute before the pictures are taken inside the sample file's directory.
  std::error_code ignored;
  std::filesystem::create_directories(argv[1], ignored);
  const std::string directory = std::filesystem::absolute(argv[1]).string();

  const testing_support::TempDirectory files;
  const std::string sample = files.File(kSampleName, kSampleText, 0644);
  SetModificationTime(sample, 1991, 6, 15);
  const testing_support::ScopedWorkingDirectory inFiles(files.path());

  bool all = true;
  for (const Picture& picture : kPictures) all = Take(picture, directory) && all;
  return all ? 0 : 1;
}
