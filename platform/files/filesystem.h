// The FileSystem module: files and devices opened by name, written a character at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// The open-file record LookupFile fills in and CloseFile releases. Like a DOS file handle it only
// names the opening: the platform keeps the open file (its descriptor or device job and the bytes
// not yet written out), so a record that goes out of scope leaves the file for CloseAllFiles.
struct File {
  bool done = false;  // the result of the last operation on the record
  Word handle = 0;    // the DOS file handle while open
  bool open = false;
  bool writable = false;  // opened read/write (a device is always written to)
  std::string name;
  std::uint64_t opening = 0;  // tells this opening from a later one that reuses the handle
};

// Opens the file or device of that name (up to its first NUL). An existing regular file opens
// read/write, else read-only; with create, a missing file is created. A directory, or anything but
// a regular file or a device name, does not open; opening never blocks. The name is a DOS name,
// a path as typed, which names the host file HostPathOf gives (host_path.h); `name` of the record
// keeps it as given.
void LookupFile(File& file, std::string_view name, bool create);
// One byte; the line end 1EH is written as CR LF. Buffered: a file's bytes go out when the buffer
// is full or at CloseFile, and so are a device's, handed to its job (device.h). Nothing is
// written to a record that is not open, or open read-only.
void WriteFileChar(File& file, char ch);
// Writes out what the buffer holds and closes the file; for a device, hands it the bytes and ends
// its job.
void CloseFile(File& file);
// The file's length in bytes, counting bytes not yet written out.
std::uint64_t FileLength(File& file);

// The host descriptor behind an open DOS handle, or -1 (no such handle, or a device).
int HostDescriptorOf(Word dosHandle);

// True when a file open through LookupFile is the one on `device` with `inode`, whatever name
// reached it: such a file must not be emptied behind its reader's back.
bool IsHeldOpen(dev_t device, ino_t inode);

// Writes out and closes every file still open (the program's end; registered as a termination
// procedure when the first file opens).
void CloseAllFiles();

// Forgets every open file without writing anything out: the state of a program that has just
// started.
void ResetFiles();

}  // namespace platform
