#include "convert/convert_command.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/conversion_state.h"
#include "convert/emitter_procedure.h"
#include "convert/program_output.h"
#include "platform/core/command_line.h"
#include "platform/files/redirection.h"

namespace zankit {
namespace {

constexpr std::string_view kStandardStream = "-";

struct LanguageName {
  char letter;
  std::string_view name;
};

// In the order of the language menu.
constexpr std::array<LanguageName, kLanguageCount> kLanguageNames = {{
    {'m', "modula2"},
    {'p', "pascal"},
    {'t', "tinypascal"},
    {'l', "lisp"},
    {'c', "c"},
    {'q', "quickbasic"},
    {'g', "gwbasic"},
    {'d', "batch"},
}};

std::string Lowered(std::string_view word) {
  std::string lowered(word);
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lowered;
}

// One line on standard error, "zankit: " in front; returns the exit code.
int Fail(int code, const std::string& message) {
  std::fputs(("zankit: " + message + "\n").c_str(), stderr);
  return code;
}

int FailUsage(const std::string& message) {
  Fail(platform::kExitUsage, message);
  std::fputs("Try 'zankit --help'.\n", stderr);
  return platform::kExitUsage;
}

std::string Quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

int OpenText(std::string_view text, const std::string& name) {
  const int error = text == kStandardStream ? platform::RedirectInputFromStandardInput()
                                            : platform::RedirectInputFromPath(text);
  if (error == 0) return 0;
  return Fail(1, "cannot read " + name + ": " + ErrorText(error));
}

int OpenProgram(std::string_view output, const std::string& path, const std::string& name) {
  const platform::OutputOpening opening = output == kStandardStream
                                              ? platform::RedirectOutputToStandardOutput()
                                              : platform::RedirectOutputToPath(path);
  switch (opening.refusal) {
    case platform::OutputRefusal::kNone:
      return 0;
    case platform::OutputRefusal::kIsTheInput:
      return Fail(1, name + " is the text file itself; nothing is written to it");
    case platform::OutputRefusal::kReadOnly:
      return Fail(1, "cannot write " + name + ": the file is read-only");
    case platform::OutputRefusal::kIsATerminal:
      // As gzip does: the program, control bytes and all, would drive the terminal.
      return Fail(1, name + (output == kStandardStream
                                 ? " is a terminal; name an OUTPUT file or redirect it"
                                 : " is a terminal; name an OUTPUT file instead"));
    case platform::OutputRefusal::kCannotOpen:
      break;
  }
  return Fail(1, "cannot create " + name + ": " + ErrorText(opening.error));
}

// What became of the output after a failure, for the end of the message.
std::string OutputLeft(bool removed) {
  return removed ? "; the incomplete program is removed" : "; the program written is incomplete";
}

}  // namespace

std::optional<Language> LanguageNamed(std::string_view word) {
  const std::string lowered = Lowered(word);
  for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
    const LanguageName& entry = kLanguageNames[i];
    if (lowered == entry.name || (lowered.size() == 1 && lowered[0] == entry.letter)) {
      return static_cast<Language>(i);
    }
  }
  return std::nullopt;
}

int RunConvertCommand(std::span<char* const> args) {
  for (const char* arg : args) {
    const std::string_view word = arg;
    if (word.size() > 1 && word.front() == '-') {
      return FailUsage("convert: unknown option " + Quoted(word));
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    return FailUsage("convert takes LANGUAGE TEXT [OUTPUT]");
  }
  const std::optional<Language> language = LanguageNamed(args[0]);
  if (!language) {
    return FailUsage("convert: unknown language " + Quoted(args[0]) +
                     " (modula2, pascal, tinypascal, lisp, c, quickbasic, gwbasic, batch,"
                     " or the letter m, p, t, l, c, q, g or d)");
  }
  const LanguageTemplate& languageTemplate = TemplateOf(*language);
  const std::string_view text = args[1];
  const std::string_view output = args.size() == 3 ? args[2] : kStandardStream;
  // As at "out> ": a name ending in a full stop gets the language's extension.
  std::string path(output);
  if (output != kStandardStream && !path.empty() && path.back() == '.')
    path.append(languageTemplate.extension);
  const std::string textName = text == kStandardStream ? "standard input" : Quoted(text);
  const std::string outputName = output == kStandardStream ? "standard output" : Quoted(path);

  // Both are closed however the conversion ends.
  const platform::RedirectionScope redirection;
  if (const int code = OpenText(text, textName); code != 0) return code;
  if (const int code = OpenProgram(output, path, outputName); code != 0) return code;
  try {
    ConversionState conversion;
    ProgramOutput out;
    WriteProgram(languageTemplate, conversion, out);
    if (const int error = platform::InputReadError(); error != 0) {
      const bool removed = platform::DiscardOutput();
      return Fail(1, "cannot read " + textName + ": " + ErrorText(error) + OutputLeft(removed));
    }
    platform::FinishOutput();
  } catch (const platform::OutputFault& fault) {
    const bool removed = platform::DiscardOutput();
    return Fail(1,
                "cannot write " + outputName + ": " + ErrorText(fault.error) + OutputLeft(removed));
  }
  return 0;
}

}  // namespace zankit
