/*
 * Turns a DOS name into a host path byte by byte, copying those below 80H and replacing others
 * through Cp437ToUtf8.
 */
#include "platform/files/host_path.h"

#include "platform/core/cp437.h"

namespace platform {

std::string HostPathOf(std::string_view dosName) {
  std::string path;
  path.reserve(dosName.size());
  for (const char ch : dosName) {
    const auto byte = static_cast<Byte>(ch);
    if (byte < 0x80) {
      path.push_back(ch);
    } else {
      path.append(Cp437ToUtf8(byte));
    }
  }
  return path;
}

}  // namespace platform
