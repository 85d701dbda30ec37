// The Info report: the year of the file's DOS date, its size, its attribute number and a sentence
// naming the attributes.
#pragma once

#include <string_view>

#include "files/file_state.h"
#include "platform/core/pc.h"

namespace zankit {

// The sentence for the exact attribute value; values the table does not list share the last one.
std::string_view AttributeSentence(platform::Word attributes);

// Writes the four lines of the report into the current (Action) window.
void ShowFileInfo(FileManipulatorState& state);

}  // namespace zankit
