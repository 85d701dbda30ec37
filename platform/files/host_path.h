// DOS names as the host file system knows them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The host path of a DOS name (a file name or path as typed, in code page 437): each character
// becomes the UTF-8 of the glyph the user saw when typing it (82H is é), so that a name typed as
// shown names the host file of that UTF-8 name. ASCII characters, the path separators among them,
// stay as they are. Every service that hands a DOS name to the host calls this, and only those:
// names that come from the host (the command line, the environment) are host paths already.
std::string HostPathOf(std::string_view dosName);

}  // namespace platform
