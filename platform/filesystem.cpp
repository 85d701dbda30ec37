/*
 * Keeps no files at all: a lookup clears the done flag, written characters vanish, and descriptors
 * are -1.
 */
#include "platform/filesystem.h"

namespace platform {

void LookupFile(File& file, std::string_view, bool) { file.done = false; }
void WriteFileChar(File&, char) {}
void CloseFile(File& file) { file.open = false; }
std::uint64_t FileLength(File&) { return 0; }
int HostDescriptorOf(Word) { return -1; }
void CloseAllFiles() {}

}  // namespace platform
