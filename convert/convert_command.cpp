#include "convert/convert_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/emitter_procedure.h"
#include "convert/program_output.h"
#include "platform/core/command_line.h"
#include "platform/core/posix.h"
#include "platform/core/quoted_name.h"
#include "platform/core/system.h"
#include "platform/files/redirection.h"

namespace zankit {
namespace {

// Means standard input as TEXT and standard output as OUTPUT. Only the exact word counts, so a
// file of that name is still reachable as "./-".
constexpr std::string_view kStandardStream = "-";

struct LanguageName {
  char letter;
  std::string_view menuName;  // as the language menu shows it
  // Every name taken for it, in small letters, without blanks or hyphens: the menu's first.
  std::initializer_list<std::string_view> names;
};

// In the order of the language menu.
const std::array<LanguageName, kLanguageCount> kLanguageNames = {{
    {'m', "Modula-2", {"modula2"}},
    {'p', "Pascal", {"pascal"}},
    {'t', "Tiny Pascal", {"tinypascal"}},
    {'l', "Lisp", {"lisp"}},
    {'c', "C", {"c"}},
    {'q', "QuickBasic", {"quickbasic"}},
    {'g', "GW Basic", {"gwbasic"}},
    {'d', "DOS batch file", {"dosbatchfile", "batchfile", "batch", "bat"}},
}};

// The word as the names above are written: small letters, blanks and hyphens left out.
std::string Folded(std::string_view word) {
  std::string folded;
  for (const char ch : word) {
    if (ch == ' ' || ch == '-') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return folded;
}

// "A, B or C", or with another word than "or" before the last.
std::string Listed(const std::vector<std::string_view>& items, std::string_view last = " or ") {
  std::string listed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) listed += i + 1 == items.size() ? last : ", ";
    listed += items[i];
  }
  return listed;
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

// A name from the command line may hold escapes that would drive the terminal of standard error.
std::string Quoted(std::string_view name) {
  return platform::QuotedName(name);
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

// The name is already worded for messages, quoted or "standard input"; only text decides what is
// opened. Returns 0 or the exit code.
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
    case platform::OutputRefusal::kIsOwnPipe:
      return Fail(1, name + " is a pipe this program reads itself; nothing is written to it");
    case platform::OutputRefusal::kDanglingLink:
      return Fail(1, name +
                         " is a symbolic link to a file that does not exist; nothing is "
                         "created through it");
    case platform::OutputRefusal::kCannotOpen:
      break;
  }
  return Fail(1, "cannot create " + name + ": " + ErrorText(opening.error));
}

// What became of the output after a failure, for the end of the message.
std::string OutputLeft(bool removed) {
  return removed ? "; the incomplete program is removed" : "; the program written is incomplete";
}

// The languages, as the menu spells them, whose names hold the word (basic: QuickBasic and
// GW Basic), in the menu's order; none for a word of fewer than two letters.
std::vector<std::string_view> LanguagesMeantBy(std::string_view word) {
  std::vector<std::string_view> meant;
  const std::string folded = Folded(word);
  if (folded.size() < 2) return meant;
  for (const LanguageName& entry : kLanguageNames) {
    if (std::string_view(*entry.names.begin()).find(folded) != std::string_view::npos) {
      meant.push_back(entry.menuName);
    }
  }
  return meant;
}

// A reader that stopped reading (head -c 10) has all it wanted: as cat and the other filters, the
// command ends without a word by SIGPIPE, so that the status tells it. Whoever started the
// command with SIGPIPE ignored has chosen not to be ended by it: then quietly with 1.
int EndForAReaderGone() {
  if (platform::CurrentSignalHandler(SIGPIPE) == SIG_IGN) return 1;
  platform::EndBySignal(SIGPIPE);
}

}  // namespace

std::optional<Language> LanguageNamed(std::string_view word) {
  const std::string folded = Folded(word);
  for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
    const LanguageName& entry = kLanguageNames[i];
    const bool named =
        std::find(entry.names.begin(), entry.names.end(), folded) != entry.names.end();
    if (named || (word.size() == 1 && folded.size() == 1 && folded[0] == entry.letter)) {
      return static_cast<Language>(i);
    }
  }
  return std::nullopt;
}

int RunConvertCommand(std::span<char* const> given, std::string_view usage) {
  // Options come before "--"; after it every word is a name, "-x.txt" too. "-" alone is a
  // standard stream.
  std::vector<std::string_view> args;
  bool optionsEnded = false;
  for (const char* arg : given) {
    const std::string_view word = arg;
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "--help") {
      return platform::PrintText("zankit", usage);
    } else if (!optionsEnded && word.size() > 1 && word.front() == '-') {
      return FailUsage("convert: unknown option " + Quoted(word));
    } else {
      args.push_back(word);
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    return FailUsage("convert takes LANGUAGE TEXT [OUTPUT]");
  }
  const std::optional<Language> language = LanguageNamed(args[0]);
  if (!language) {
    if (const std::vector<std::string_view> meant = LanguagesMeantBy(args[0]); meant.size() > 1) {
      return FailUsage("convert: " + Quoted(args[0]) + " may be " + Listed(meant) +
                       "; name one of them");
    }
    std::vector<std::string_view> all;
    for (const LanguageName& entry : kLanguageNames) all.push_back(entry.menuName);
    return FailUsage("convert: unknown language " + Quoted(args[0]) + " (" + Listed(all, ", ") +
                     ", or the menu's letter m, p, t, l, c, q, g or d)");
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

  // The text opened next would take a closed standard output's descriptor, and a standard output
  // open for reading only would take nothing: either is no standard output to write.
  if (output == kStandardStream) {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      return Fail(1, "cannot write standard output: " + ErrorText(flags < 0 ? errno : EBADF));
    }
  }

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
    if (fault.error == EPIPE) return EndForAReaderGone();
    return Fail(1,
                "cannot write " + outputName + ": " + ErrorText(fault.error) + OutputLeft(removed));
  }
  return 0;
}

}  // namespace zankit
