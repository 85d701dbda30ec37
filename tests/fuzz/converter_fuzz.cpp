// The converter on arbitrary text in each of the eight languages: the generated program is the
// header, one statement per line of the text and the footer, every Tiny Pascal piece holds at
// most 15 characters, and a line of any length converts whole.
//
// The text is read as the converter reads the file tool's file, through the input redirection;
// the program is kept in memory. The first byte chooses the language (bits 0-2) and where the
// text comes from (bit 3): a file, or a pipe that hands it over in packets of 1 to 64 bytes as
// the second byte says, so that line ends split over two reads are tried as well.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/emitter_procedure.h"
#include "convert/language_rules.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/console/keyboard.h"
#include "platform/files/redirection.h"
#include "platform/video/pc_screen.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_console.h"
#include "tests/fuzz/private_directory.h"

namespace {

using zankit::LanguageTemplate;
using zankit::SpecialRule;

constexpr std::string_view kPiecePrefix = "write('";
constexpr std::string_view kPieceSuffix = "');";

// The lines of a text: CR, LF, CR LF, a 1EH byte and 1EH LF each end a line, a 1AH byte ends the
// text, and characters after the last line end are a line as well.
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != platform::kEndOfText; ++at) {
    const char ch = text[at];
    if (ch != '\r' && ch != '\n' && ch != platform::kEndOfLine) continue;
    lines.push_back(text.substr(start, at - start));
    if (ch != '\n' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (at > start) lines.push_back(text.substr(start, at - start));
  return lines;
}

// What a statement shows of a text: a NUL ends it.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::string NumberField(std::uint64_t number) {
  std::string digits = std::to_string(number);
  return digits.size() < 5 ? std::string(5 - digits.size(), ' ') + digits : digits;
}

// The generated file line by line, each line checked to end in CR LF and to hold no other CR or
// LF.
class ProgramLines {
 public:
  explicit ProgramLines(std::string_view program) : rest_(program) {}

  std::string_view Next() {
    FUZZ_CHECK(!rest_.empty());
    const std::size_t end = rest_.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = rest_.substr(0, end);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos);
    FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    rest_.remove_prefix(end + 2);
    return line;
  }

  void Expect(std::string_view line) { FUZZ_CHECK(Next() == line); }

  // A statement printing `text`; returns what stands between its prefix and its suffix.
  std::string_view ExpectStatement(std::string_view prefix, std::string_view text,
                                   std::string_view suffix) {
    const std::string_view line = Next();
    FUZZ_CHECK(line.size() >= prefix.size() + suffix.size());
    FUZZ_CHECK(line.starts_with(prefix) && line.ends_with(suffix));
    const std::string_view shown =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    FUZZ_CHECK(shown == UpToNul(text));
    return shown;
  }

  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

void CheckProgram(const LanguageTemplate& language, std::string_view text,
                  std::string_view program) {
  ProgramLines out(program);
  for (std::string_view line : language.header) out.Expect(line);
  const bool pieces = language.rule == SpecialRule::kPieces;
  std::size_t carried = 0;  // Tiny Pascal: characters since the last piece, across line ends
  std::uint64_t lineNumber = 10;
  for (std::string_view line : TextLines(text)) {
    while (pieces && line.size() >= zankit::kPieceLength - carried) {
      const std::size_t take = zankit::kPieceLength - carried;
      const std::string_view piece =
          out.ExpectStatement(kPiecePrefix, line.substr(0, take), kPieceSuffix);
      FUZZ_CHECK(piece.size() <= zankit::kPieceLength);
      line.remove_prefix(take);
      carried = 0;
    }
    carried += line.size();
    std::string prefix(language.prefix);
    if (language.rule == SpecialRule::kLineNumbers) {
      prefix = NumberField(lineNumber) + prefix;
      lineNumber += 10;
    }
    const std::string_view shown = out.ExpectStatement(prefix, line, language.suffix);
    if (pieces) FUZZ_CHECK(shown.size() <= zankit::kPieceLength);
    for (std::string_view extra : language.extras) out.Expect(extra);
  }
  for (std::string_view line : language.footer) out.Expect(line);
  FUZZ_CHECK(out.AtEnd());
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(wrote > 0);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  close(fd);
}

// A pipe in packet mode holding the text in packets of `packet` bytes, its writer closed: every
// read gives at most one packet, so the converter's input ends its blocks where the packets end.
// Returns the reading end.
int PacketPipe(std::string_view text, std::size_t packet) {
  int fds[2];
  // Not blocking: a full pipe would be a fault of this harness, not a hang.
  FUZZ_CHECK(pipe2(fds, O_DIRECT | O_NONBLOCK | O_CLOEXEC) == 0);
  // A packet takes a page of the pipe, full or not; one page stays free.
  const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  FUZZ_CHECK(capacity > 0);
  const std::size_t packets = static_cast<std::size_t>(capacity) / 4096 - 1;
  packet = std::max(packet, (text.size() + packets - 1) / packets);
  while (!text.empty()) {
    const std::size_t size = std::min(packet, text.size());
    FUZZ_CHECK(write(fds[1], text.data(), size) == static_cast<ssize_t>(size));
    text.remove_prefix(size);
  }
  close(fds[1]);
  return fds[0];
}

// The generated program kept in memory.
class MemoryOutput final : public platform::RedirectedOutput {
 public:
  void Write(std::string_view bytes) override { program_.append(bytes); }
  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

// What stays from one input to the next: a screen for the keyboard, which no conversion may
// read, and the directory of the text file.
struct Environment {
  fuzzing::PrivateDirectory dir;
  std::string textFile = dir / "in.txt";
  platform::PcScreen screen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  const std::uint8_t choice = input.Take();
  const std::size_t language = choice & 7;
  const bool fromPipe = (choice & 8) != 0;
  const std::size_t packet = fromPipe ? input.Take() % 64 + 1 : 0;
  const std::string_view text = input.rest;

  static Environment environment;
  const fuzzing::FuzzConsole console("", environment.screen);
  int pipe = -1;
  std::string name = environment.textFile;
  if (fromPipe) {
    pipe = PacketPipe(text, packet);
    name = "/proc/self/fd/" + std::to_string(pipe);
  } else {
    WriteWholeFile(name, text);
  }
  FUZZ_CHECK(platform::RedirectInputFrom(name));
  MemoryOutput output;
  platform::SetOutputRedirection(&output);
  const LanguageTemplate& languageTemplate =
      zankit::TemplateOf(static_cast<zankit::Language>(language));
  {
    zankit::ConversionState conversion;
    zankit::ProgramOutput out;
    try {
      zankit::WriteProgram(languageTemplate, conversion, out);
    } catch (const platform::ScriptExhausted&) {
      FUZZ_CHECK(!"the conversion read the keyboard");
    }
  }
  platform::CloseInput();
  platform::SetOutputRedirection(nullptr);
  if (pipe >= 0) close(pipe);
  CheckProgram(languageTemplate, text, output.program());
  return 0;
}
