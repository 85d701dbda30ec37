#include "convert/emitter_procedure.h"

#include "convert/program_output.h"
#include "convert/statement_writer.h"
#include "platform/console/inout.h"
#include "platform/files/redirection.h"
#include "platform/windows/windows.h"

namespace zankit {
namespace {

void ShowLanguage(const LanguageTemplate& language, const FileManipulatorState& file) {
  platform::BringWindowToFront(file.actionWindow, true);
  platform::TerminalWriteLn();
  platform::TerminalWriteString(language.screenTitle);
  platform::TerminalWriteLn();
  if (language.preview.front().empty()) return;
  for (std::size_t i = 0; i < language.preview.size(); ++i) {
    platform::TerminalWriteString(language.preview[i]);
    if (i + 1 < language.preview.size() || language.previewEndsLine) platform::TerminalWriteLn();
  }
}

// From a file, the text comes straight from its blocks, a run at a time (a line, or what of it
// a block holds); the rest (the first character of each block, the end of the text, keys) through
// ReadChar, as runs of one. ReadChar may wait, or end the program (Ctrl-C): what is converted
// goes to the output before it.
void ConvertText(const LanguageTemplate& language, ConversionState& conversion,
                 ProgramOutput& out) {
  StatementWriter writer(language, conversion, out);
  platform::RedirectedInput* const file = platform::CurrentInputRedirection();
  for (;;) {
    if (file != nullptr) {
      const platform::RedirectedInput::Text text = file->ReadText();
      writer.AddText(text.characters);
      if (text.lineEnded) {
        conversion.ch = platform::kEndOfLine;
        writer.EndLine();
        continue;
      }
      if (!text.characters.empty()) continue;
    }
    out.Flush();
    conversion.ch = platform::ReadChar();
    if (conversion.ch == platform::kEndOfText) break;
    if (conversion.ch == platform::kEndOfLine) {
      writer.EndLine();
    } else {
      writer.AddText(std::string_view(&conversion.ch, 1));
    }
  }
  writer.EndText();
}

}  // namespace

void WriteProgram(const LanguageTemplate& language, ConversionState& conversion,
                  ProgramOutput& out) {
  WriteTemplateLines(out, language.header);
  ConvertText(language, conversion, out);
  WriteTemplateLines(out, language.footer);
  out.Flush();
}

void RunEmitter(const LanguageTemplate& language, FileManipulatorState& file,
                ConversionState& conversion) {
  ShowLanguage(language, file);
  platform::BringWindowToFront(file.inputWindow, true);
  platform::TerminalWriteLn();
  // The result is ignored: without the file, the keys are converted, Enter ending a line and
  // Ctrl-Z the text.
  platform::RedirectInputFrom(file.fileName);
  platform::TerminalWriteString(language.hint);
  platform::OpenOutputWithPrompt(language.extension);
  ProgramOutput out;
  WriteProgram(language, conversion, out);
  platform::CloseInput();
  platform::CloseOutput();
}

}  // namespace zankit
