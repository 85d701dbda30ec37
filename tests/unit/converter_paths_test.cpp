// The converter takes the text in runs: from a file, what of each line its blocks hold at once (a
// line across a block's end arrives as two runs); from keys, or an input that reads no blocks, runs
// of one character. However the text is cut, the program must be the same, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/emitter_procedure.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/console/inout.h"
#include "platform/files/redirection.h"
#include "tests/support/conversion_run.h"

namespace {

using testing_support::ConversionRun;
using testing_support::ReadWholeFile;
using namespace std::string_literals;

constexpr std::size_t kBlock = platform::kRedirectionBlockSize;

// Gives the redirected file's characters one at a time, as ReadChar translates them, and never a
// block: the converter then reads the whole text as it reads keys.
class OneCharacterAtATime final : public platform::RedirectedInput {
 public:
  explicit OneCharacterAtATime(platform::RedirectedInput& file) : file_(file) {}
  char ReadChar() override { return file_.ReadChar(); }

 private:
  platform::RedirectedInput& file_;
};

// The program the file tool's Convert writes for `text` with the language chosen by `key`.
std::string ConvertedFromBlocks(const std::string& text, const std::string& key) {
  ConversionRun run(text);
  EXPECT_EQ(run.Run(key + "OUT\r"), 0);
  return ReadWholeFile("OUT");
}

// The same program, written from the same file read one character at a time.
std::string ConvertedCharacterByCharacter(const std::string& text, zankit::Language language) {
  ConversionRun run(text);
  run.h.keys.Keys("OUT\r");
  EXPECT_EQ(run.h.Run([&] {
    EXPECT_TRUE(platform::RedirectInputFrom(run.state.fileName));
    OneCharacterAtATime input(*platform::CurrentInputRedirection());
    platform::RedirectedInput* const file = platform::CurrentInputRedirection();
    platform::SetInputRedirection(&input);
    EXPECT_TRUE(platform::OpenOutputWithPrompt(""));
    {
      zankit::ConversionState conversion;
      zankit::ProgramOutput out;
      zankit::WriteProgram(zankit::TemplateOf(language), conversion, out);
    }
    platform::SetInputRedirection(file);
    platform::CloseInput();
    platform::CloseOutput();
  }),
            0);
  return ReadWholeFile("OUT");
}

std::string Letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// Short lines enough to fill several blocks of input and output.
std::string ManyLines(std::string_view lineEnd) {
  std::string text;
  for (int i = 0; text.size() < 3 * kBlock; ++i)
    text += "line " + std::to_string(i) + "'\"\\%\t" + std::string(lineEnd);
  return text;
}

// Where two programs first differ; npos when they are the same bytes.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (atA == a.end() && atB == b.end()) return std::string::npos;
  return static_cast<std::size_t>(atA - a.begin());
}

struct EdgeText {
  const char* what;
  std::string text;
};

std::vector<EdgeText> EdgeTexts() {
  const std::string upToBlockEnd = Letters(kBlock - 1);
  return {
      {"CR LF split by the block's end", upToBlockEnd + "\r\nnext\r\n"},
      {"1EH LF split by the block's end", upToBlockEnd + "\x1e\nnext\x1e\n"},
      {"a line end as the block's last byte", Letters(kBlock - 2) + "\r\n" + "next\r\n"},
      {"a line end as the next block's first byte", Letters(kBlock) + "\r\nnext\r\n"},
      {"lines of 179, 180 and 181 characters",
       Letters(179) + "\r\n" + Letters(180) + "\r\n" + Letters(181) + "\r\n"},
      {"a line of 70,000 characters", "before\r\n" + Letters(70000) + "\r\nafter\r\n"},
      {"a NUL within a block",
       ManyLines("\r\n").substr(0, kBlock / 2) + "cut\0here\r\nwhole\r\n"s + ManyLines("\r\n")},
      {"a NUL in a line across the block's end",
       "first\r\n" + Letters(kBlock - 20) + "x\0" + Letters(40) + "\r\nlast\r\n"},
      {"a 1AH within a block", ManyLines("\r\n").substr(0, kBlock / 2) + "end\x1atext after\r\n"},
      {"a last line without its line end", ManyLines("\r\n") + "no end"},
      {"mixed line ends",
       "cr lf\r\nlf\ncr\r1e\x1e"
       "1e lf\x1e\nlf cr\n\rcr cr lf\r\r\n\r\n\n\x1e"
       "end"},
      {"CR LF lines over several blocks", ManyLines("\r\n")},
      {"LF lines over several blocks", ManyLines("\n")},
      {"empty lines only", std::string(3 * kBlock, '\n')},
      {"control characters and bytes above 7FH", "\t\x01\x1b[2J\x7f\x80\xff\r\n\x1c\x1d\x1f\r\n"},
      {"nothing", ""},
  };
}

const struct {
  const char* key;
  zankit::Language language;
} kLanguages[] = {
    {"m", zankit::Language::kModula2},    {"p", zankit::Language::kPascal},
    {"t", zankit::Language::kTinyPascal}, {"l", zankit::Language::kLisp},
    {"c", zankit::Language::kC},          {"q", zankit::Language::kQuickBasic},
    {"g", zankit::Language::kGwBasic},    {"d", zankit::Language::kBatchFile},
};

TEST(ConverterPaths, RunsFromTheBlocksWriteWhatRunsOfOneCharacterWrite) {
  for (const EdgeText& edge : EdgeTexts()) {
    for (const auto& language : kLanguages) {
      SCOPED_TRACE(std::string(edge.what) + ", language " + language.key);
      const std::string fromBlocks = ConvertedFromBlocks(edge.text, language.key);
      const std::string byCharacter = ConvertedCharacterByCharacter(edge.text, language.language);
      EXPECT_EQ(fromBlocks.size(), byCharacter.size());
      EXPECT_EQ(FirstDifference(fromBlocks, byCharacter), std::string::npos);
    }
  }
}

}  // namespace
