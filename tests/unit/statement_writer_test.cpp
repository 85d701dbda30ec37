// The statement writer takes a line's text in runs, however it is cut: by the text's blocks, by
// keys arriving one at a time, or anywhere else. Every cut must write the same program as the
// conversion's rules give for the whole line.
#include "convert/statement_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/console/redirected_stream.h"

namespace {

using zankit::Language;
using zankit::LanguageTemplate;
using zankit::SpecialRule;

// The program kept in memory.
class BufferedOutput final : public platform::RedirectedOutput {
 public:
  // Appending keeps whatever sizes the bytes arrive in out of the comparison; just their order
  // counts.
  void Write(std::string_view bytes) override { program_.append(bytes); }
  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

// Where the runs of a line of `length` characters end, but for the last.
using Cutter = std::vector<std::size_t> (*)(std::size_t length, std::mt19937& random);

// Feeds each line to a real writer as runs and returns what came out through the output
// redirection. The inner block ends the writer, the output and the state while the redirection
// still stands, and the redirection is taken away before `file` goes out of scope.
std::string Written(const LanguageTemplate& language, const std::vector<std::string>& lines,
                    Cutter cut, std::mt19937& random) {
  BufferedOutput file;
  platform::SetOutputRedirection(&file);
  {
    zankit::ConversionState state;
    zankit::ProgramOutput out;
    zankit::StatementWriter writer(language, state, out);
    for (const std::string& line : lines) {
      // Every giver of runs cuts one in front of each NUL as well.
      std::vector<std::size_t> cuts = cut(line.size(), random);
      // The search starts at 1 because a NUL at the front of a line already begins a run.
      for (std::size_t at = 1; at < line.size(); ++at)
        if (line[at] == '\0') cuts.push_back(at);
      // The NUL cuts were added at the end and may repeat the cutter's own: one by one, "cut\0
      // here, and on" gets 3 twice. Out of order, `to - from` would wrap around; a repeat would
      // add an empty run.
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      std::size_t from = 0;
      for (std::size_t to : cuts) {
        writer.AddText(std::string_view(line).substr(from, to - from));
        from = to;
      }
      // The last run reaches from the last cut to the line's end; for an empty line it is an empty
      // run.
      writer.AddText(std::string_view(line).substr(from));
      writer.EndLine();
    }
    writer.EndText();
    out.Flush();
  }
  platform::SetOutputRedirection(nullptr);
  return file.program();
}

// The rules applied character by character: the text of a statement up to a NUL; Tiny Pascal's
// pieces of 15 characters counted across line ends; GW-BASIC's numbers in five columns.
std::string Expected(const LanguageTemplate& language, const std::vector<std::string>& lines) {
  // Without a NUL, `find` gives npos and `substr` keeps the whole text.
  const auto shown = [](const std::string& text) { return text.substr(0, text.find('\0')); };
  std::string program;
  std::string piece;
  // Unlike `piece`, this is not reset at a line's end. After "first" it stands at 5, so ten
  // characters of "cut\0 here, and on" fill the next piece: write('cut') for those, the NUL
  // counted but cutting the text shown, then " and on" in the line's closing statement.
  std::size_t pieceLength = 0;
  unsigned number = 10;
  for (const std::string& line : lines) {
    for (char ch : line) {
      piece.push_back(ch);
      if (language.rule == SpecialRule::kPieces && ++pieceLength == zankit::kPieceLength) {
        program += "write('" + shown(piece) + "');\r\n";
        piece.clear();
        pieceLength = 0;
      }
    }
    if (language.rule == SpecialRule::kLineNumbers) {
      const std::string digits = std::to_string(number);
      // The test on the size keeps the unsigned subtraction from wrapping once a number passes
      // five digits; 10 becomes three blanks and "10".
      program += std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits;
      number += 10;
    }
    // Written even when `piece` is empty, as for an empty line or one whose end just filled a
    // piece.
    program += std::string(language.prefix) + shown(piece) + std::string(language.suffix) + "\r\n";
    for (std::string_view extra : language.extras) program += std::string(extra) + "\r\n";
    piece.clear();
  }
  return program;
}

std::vector<std::size_t> Whole(std::size_t, std::mt19937&) {
  return {};
}

std::vector<std::size_t> OneByOne(std::size_t length, std::mt19937&) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < length; ++at) cuts.push_back(at);
  return cuts;
}

std::vector<std::size_t> AtRandom(std::size_t length, std::mt19937& random) {
  std::vector<std::size_t> cuts;
  // Steps of 1 to 23 can fall short of a piece of 15 or run past one. They always advance, so the
  // cuts come out ascending and without repeats.
  for (std::size_t at = 0; length > 1;) {
    at += 1 + random() % 23;
    if (at >= length) break;
    cuts.push_back(at);
  }
  return cuts;
}

// Adds extras to a copy of the GW-BASIC template. Both statics outlive the call, as the caller's
// table keeps a reference to the result.
const LanguageTemplate& TwoExtras() {
  static constexpr std::string_view kTwo[] = {"REM one", "REM two"};
  static LanguageTemplate language = [] {
    LanguageTemplate numbered = zankit::TemplateOf(Language::kGwBasic);
    numbered.extras = kTwo;
    return numbered;
  }();
  return language;
}

std::vector<std::string> Lines() {
  using namespace std::string_literals;
  // The `s` suffix keeps the characters after a NUL; a plain literal would end there.
  return {"first",
          "",
          "cut\0 here, and on"s,
          std::string(14, 'x'),
          "\0"s,
          std::string(16, 'y'),
          std::string(15, 'z') + "\0after"s,
          "a line of seventy characters, longer than any piece or field"};
}

TEST(StatementWriter, RunsCutAnywhereWriteTheRulesProgram) {
  const struct {
    const char* name;
    const LanguageTemplate& language;
  } languages[] = {
      {"Modula-2", zankit::TemplateOf(Language::kModula2)},
      {"Tiny Pascal", zankit::TemplateOf(Language::kTinyPascal)},
      {"C", zankit::TemplateOf(Language::kC)},
      {"GW-BASIC", zankit::TemplateOf(Language::kGwBasic)},
      {"DOS batch file", zankit::TemplateOf(Language::kBatchFile)},
      {"numbered, two extras", TwoExtras()},
  };
  const struct {
    const char* name;
    Cutter cut;
  } cutters[] = {{"whole", Whole}, {"one by one", OneByOne}, {"at random", AtRandom}};
  const std::vector<std::string> lines = Lines();
  // A fixed seed repeats the same cuts in each run, so a failure can be reproduced.
  std::mt19937 random(20261225);
  for (const auto& language : languages) {
    const std::string expected = Expected(language.language, lines);
    for (const auto& cutter : cutters) {
      SCOPED_TRACE(std::string(language.name) + ", runs " + cutter.name);
      EXPECT_EQ(Written(language.language, lines, cutter.cut, random), expected);
    }
  }
}

// Every place a single cut can fall in a line, for each rule.
TEST(StatementWriter, ACutAtEveryPositionWritesTheRulesProgram) {
  // The first line has 45 characters, exactly three pieces, so its closing statement is empty in
  // Tiny Pascal. The length 17 carries the second past its NUL.
  const std::vector<std::string> lines = {"a line long enough for two pieces: 0123456789",
                                          std::string("NUL\0in the middle", 17)};
  for (Language language : {Language::kC, Language::kTinyPascal, Language::kGwBasic}) {
    const LanguageTemplate& rules = zankit::TemplateOf(language);
    const std::string expected = Expected(rules, lines);
    for (std::size_t at = 1; at < lines[0].size(); ++at) {
      // Static because a Cutter is a plain function pointer: a lambda converts to one only without
      // captures, and a static needs none.
      static std::size_t cutAt;
      cutAt = at;
      const Cutter once = [](std::size_t length, std::mt19937&) {
        // Once the cut lies past the shorter second line, that line is cut just at its NUL.
        return cutAt < length ? std::vector<std::size_t>{cutAt} : std::vector<std::size_t>{};
      };
      std::mt19937 unused;
      SCOPED_TRACE("language " + std::to_string(static_cast<int>(language)) + ", cut at " +
                   std::to_string(at));
      EXPECT_EQ(Written(rules, lines, once, unused), expected);
    }
  }
}

}  // namespace
