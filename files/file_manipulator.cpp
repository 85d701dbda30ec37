#include "files/file_manipulator.h"

namespace zankit {

void RunFileManipulator() {}

}  // namespace zankit
