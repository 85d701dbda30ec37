/*
 * Binds each language to the one shared procedure: every function looks up its language's template
 * and passes it to RunEmitter with the two states unchanged. The languages differ only through the
 * template, its rule included, so a change to the conversion itself belongs in RunEmitter or the
 * writer below it.
 */
#include "convert/emitters.h"

#include "convert/emitter_procedure.h"
#include "convert/language_templates.h"

namespace zankit {

void EmitModula2(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kModula2), file, conversion);
}
void EmitPascal(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kPascal), file, conversion);
}
void EmitTinyPascal(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kTinyPascal), file, conversion);
}
void EmitLisp(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kLisp), file, conversion);
}
void EmitC(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kC), file, conversion);
}
void EmitQuickBasic(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kQuickBasic), file, conversion);
}
// Same prompt and extension as QuickBasic; the template's kLineNumbers rule is what puts 10, 20,
// 30 in front of the statements.
void EmitGwBasic(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kGwBasic), file, conversion);
}
void EmitBatchFile(FileManipulatorState& file, ConversionState& conversion) {
  RunEmitter(TemplateOf(Language::kBatchFile), file, conversion);
}

}  // namespace zankit
