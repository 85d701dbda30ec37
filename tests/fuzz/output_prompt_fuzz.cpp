// The "out> " prompt on arbitrary key streams, in a private directory: never more than 66
// characters kept, the name shown is the name of the file opened (with the default extension
// after a full stop) or of the printer, a name is asked again only when no file can have it, and
// Esc opens nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/pc.h"
#include "platform/files/device.h"
#include "platform/files/host_path.h"
#include "platform/files/redirection.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_console.h"
#include "tests/fuzz/private_directory.h"

namespace {

constexpr std::string_view kPrompt = "out> ";
constexpr std::string_view kExtensions[] = {"MOD", "PAS", "C", ""};

// The converter's Input window: one row, which scrolls at every line end.
constexpr platform::Rect kArea{6, 4, 6, 78};
// The first prompt starts at most this far into the row, so that the cursor behind the longest
// name stays on it.
constexpr int kLastColumn = kArea.right - kArea.left - static_cast<int>(kPrompt.size()) -
                            static_cast<int>(platform::kOutputNameLength);

fuzzing::PrivateDirectory& Directory() {
  static fuzzing::PrivateDirectory directory;
  return directory;
}

// The name typed on a prompt's row, checked: the prompt before it, at most 66 characters of a
// name, nothing but blanks after it.
std::string TypedName(std::string_view text, std::string_view rest, int column) {
  const std::string prompt =
      std::string(static_cast<std::size_t>(column), ' ') + std::string(kPrompt);
  FUZZ_CHECK(text.starts_with(prompt));
  const std::string name(text.substr(prompt.size()));
  FUZZ_CHECK(name.size() <= platform::kOutputNameLength);
  for (char ch : name) {
    const auto byte = static_cast<platform::Byte>(ch);
    FUZZ_CHECK(byte >= ' ' && byte != platform::kDelete);
    FUZZ_CHECK(ch != '/');  // the harness lets no name leave the directory
  }
  FUZZ_CHECK(rest.find_first_not_of(' ') == std::string_view::npos);
  return name;
}

// In an empty directory only these names can be neither created nor opened for writing.
bool Unusable(const std::string& name, std::string_view extension) {
  return name.empty() || (extension.empty() && (name == "." || name == ".."));
}

bool IsEmptyRegularFile(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  const std::uint8_t layout = input.Take();
  int column = layout % (kLastColumn + 1);
  const std::string_view extension =
      kExtensions[(layout / (kLastColumn + 1)) % std::size(kExtensions)];
  // A slash would name a file elsewhere; the DOS separator keeps the name in the directory.
  std::string keys(input.rest);
  std::replace(keys.begin(), keys.end(), '/', '\\');

  const fuzzing::PrivateDirectory& dir = Directory();
  const fuzzing::InsideDirectory inside(dir);
  fuzzing::LineRecordingScreen screen;
  const fuzzing::FuzzConsole console(keys, screen);
  screen.SetArea(kArea);
  screen.SetCursor(kArea.top, kArea.left + column);
  for (;;) {
    const std::size_t linesBefore = screen.endedLines.size();
    bool opened = false;
    const bool ended = fuzzing::FuzzConsole::ReadUntilKeysEnd(
        [&] { opened = platform::OpenOutputWithPrompt(extension); });
    const std::vector<fuzzing::LineRecordingScreen::EndedLine>& lines = screen.endedLines;
    // Every prompt of this call but the one that ended it was asked again.
    const std::size_t asked = lines.size() - linesBefore;
    const std::size_t refused = ended ? asked - 1 : asked;
    FUZZ_CHECK(!ended || asked >= 1);
    for (std::size_t i = linesBefore; i < linesBefore + refused; ++i) {
      FUZZ_CHECK(Unusable(TypedName(lines[i].text, lines[i].rest, column), extension));
      column = 0;
    }
    if (!ended) {
      const int cursor = screen.cursorCol();
      FUZZ_CHECK(screen.cursorRow() == kArea.top && cursor >= kArea.left + column);
      TypedName(screen.Text(kArea.top, kArea.left, cursor - kArea.left),
                screen.Text(kArea.top, cursor, kArea.right + 1 - cursor), column);
      FUZZ_CHECK(platform::CurrentOutputRedirection() == nullptr);
      break;
    }
    const std::string name = TypedName(lines.back().text, lines.back().rest, column);
    column = 0;
    if (!opened) {
      FUZZ_CHECK(name.empty());  // Esc erased it
      FUZZ_CHECK(platform::CurrentOutputRedirection() == nullptr);
      continue;
    }
    const std::string dosName = name.ends_with('.') ? name + std::string(extension) : name;
    FUZZ_CHECK(platform::CurrentOutputRedirection() != nullptr);
    if (platform::IsDeviceName(dosName)) {
      // The printer, in every directory: no file is made, and an empty job prints nothing.
      platform::CloseOutput();
      continue;
    }
    // The host's name of the file: the typed name in UTF-8 (its own table test checks that).
    const std::string file = platform::HostPathOf(dosName);
    FUZZ_CHECK(IsEmptyRegularFile(file));
    platform::CloseOutput();
    FUZZ_CHECK(unlink(file.c_str()) == 0);
  }
  // Only the files named were made: each was removed again.
  FUZZ_CHECK(dir.Names().empty());
  return 0;
}
