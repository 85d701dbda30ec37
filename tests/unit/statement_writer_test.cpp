#include "convert/statement_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/console/redirected_stream.h"

namespace {

using zankit::LanguageTemplate;
using zankit::SpecialRule;

// The program kept in memory, through a buffer as the output file has one, so that whole lines
// can be put together in it.
class BufferedOutput final : public platform::RedirectedOutput {
 public:
  BufferedOutput() {
    free_ = block_;
    limit_ = block_ + sizeof block_;
  }
  void Write(std::string_view bytes) override {
    Drain();
    program_.append(bytes);
  }
  const std::string& program() {
    Drain();
    return program_;
  }

 private:
  void Drain() {
    program_.append(block_, static_cast<std::size_t>(free_ - block_));
    free_ = block_;
  }

  char block_[4096];
  std::string program_;
};

// The lines converted as ConvertText does (each whole line at once where the writer can), or
// with AddText and EndLine alone.
std::string Converted(const LanguageTemplate& language, const std::vector<std::string_view>& lines,
                      bool wholeLines) {
  BufferedOutput file;
  platform::SetOutputRedirection(&file);
  {
    zankit::ConversionState state;
    zankit::ProgramOutput out;
    zankit::StatementWriter writer(language, state, out);
    for (std::string_view line : lines) {
      const std::size_t beforeNul = std::min(line.find('\0'), line.size());
      if (wholeLines && writer.WriteWholeLine(line, beforeNul)) continue;
      writer.AddText(line);
      writer.EndLine();
    }
    writer.EndText();
  }
  platform::SetOutputRedirection(nullptr);
  return file.program();
}

constexpr std::string_view kTwoExtras[] = {"REM one", "REM two"};

struct Case {
  const char* name;
  LanguageTemplate language;
};

// Whole lines write the same bytes as the line taken apart, also for templates whose statement
// does not fit the writer's fields: the line numbers must not let whole lines in once they have
// been ruled out.
TEST(StatementWriter, WholeLinesWriteWhatAddTextAndEndLineWrite) {
  LanguageTemplate numberedTwoExtras = zankit::TemplateOf(zankit::Language::kGwBasic);
  numberedTwoExtras.extras = kTwoExtras;
  LanguageTemplate numberedLongSuffix = zankit::TemplateOf(zankit::Language::kGwBasic);
  numberedLongSuffix.suffix = "\" : REM a suffix too long for the tail's field";
  LanguageTemplate longPrefix = zankit::TemplateOf(zankit::Language::kC);
  longPrefix.prefix = "fprintf(stdout, \"%s\", \"a prefix too long\"); printf(\"";
  const Case cases[] = {
      {"GW-BASIC", zankit::TemplateOf(zankit::Language::kGwBasic)},
      {"Modula-2", zankit::TemplateOf(zankit::Language::kModula2)},
      {"numbered, two extras", numberedTwoExtras},
      {"numbered, long suffix", numberedLongSuffix},
      {"long prefix", longPrefix},
  };
  using namespace std::string_view_literals;
  const std::vector<std::string_view> lines = {"first", "", "cut\0 here"sv, "last line"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Converted(c.language, lines, true), Converted(c.language, lines, false));
  }
}

}  // namespace
