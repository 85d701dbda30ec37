#pragma once

namespace zankit {

void RunFileManipulator();

}  // namespace zankit
