#include "platform/files/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "platform/core/posix.h"
#include "platform/core/system.h"
#include "platform/files/device.h"
#include "platform/files/host_path.h"

namespace platform {
namespace {

// Handles 0 to 4 are DOS's own standard files.
constexpr Word kFirstHandle = 5;
// Must stay below FFFFH: the Word counter in FreeHandle could otherwise never pass it, and the
// search would not end on a full table.
constexpr Word kLastHandle = 0xFFFE;
constexpr std::size_t kBufferSize = 4096;

struct OpenFile {
  std::uint64_t opening = 0;
  int fd = -1;
  bool writable = false;
  std::string buffer;
  std::unique_ptr<DeviceJob> device;
  std::uint64_t handedToDevice = 0;  // the bytes of the buffer the device already has
};

std::map<Word, OpenFile> openFiles;
std::uint64_t openings = 0;
int closeAtEnd = 0;  // the termination procedure's id while one is registered

OpenFile* Find(const File& file) {
  if (!file.open) return nullptr;
  const auto it = openFiles.find(file.handle);
  if (it == openFiles.end() || it->second.opening != file.opening) return nullptr;
  return &it->second;
}

bool IsRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A FIFO, device node or socket is never opened at all (opening one may wait for a writer, or
// act on a device); O_NONBLOCK and the second look after opening cover a name swapped meanwhile.
int OpenRegular(const std::string& path, bool create, bool& writable) {
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat st {};
  int fd = -1;
  writable = true;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return -1;
    fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0) {
      writable = false;
      fd = open(path.c_str(), O_RDONLY | kFlags);
    }
  } else if (errno == ENOENT && create) {
    // O_EXCL makes the call fail if the name has appeared since stat, so nothing unchecked is
    // opened here.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
  }
  if (fd >= 0 && !IsRegular(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The buffer is emptied even after a failed write, so those bytes are not tried again.
bool WriteOut(OpenFile& file) {
  const bool ok = WriteAll(file.fd, file.buffer);
  file.buffer.clear();
  return ok;
}

// Called with the file already out of the table, so that a critical error ending the program in
// the device's Write or Finish cannot make the file go out twice.
bool Finish(OpenFile& file) {
  if (file.device) {
    file.device->Write(file.buffer);
    file.buffer.clear();
    file.device->Finish();
    return true;
  }
  const bool written = WriteOut(file);
  const bool closed = close(file.fd) == 0;
  return written && closed;
}

bool FreeHandle(Word& handle) {
  for (Word candidate = kFirstHandle; candidate <= kLastHandle; ++candidate) {
    if (!openFiles.contains(candidate)) {
      handle = candidate;
      return true;
    }
  }
  return false;
}

void CloseAtEnd() {
  if (closeAtEnd != 0) return;
  closeAtEnd = AddTerminationProcedure([] {
    // Cleared first, so that a later opening registers anew and ResetFiles does not remove a
    // procedure that has already run.
    closeAtEnd = 0;
    CloseAllFiles();
  });
}

}  // namespace

void LookupFile(File& file, std::string_view name, bool create) {
  file = File{};
  const std::string path(UpToNul(name));
  if (path.empty()) return;
  OpenFile entry;
  if (IsDeviceName(path)) {
    entry.device = OpenDevice(path);
    if (!entry.device) return;
    entry.writable = true;
  } else {
    entry.fd = OpenRegular(HostPathOf(path), create, entry.writable);
    if (entry.fd < 0) return;
  }
  Word handle = 0;
  if (!FreeHandle(handle)) {
    if (entry.fd >= 0) close(entry.fd);
    return;
  }
  // Numbers start at 1, so the 0 of a fresh record matches no entry.
  entry.opening = ++openings;
  file.done = true;
  file.open = true;
  file.handle = handle;
  file.writable = entry.writable;
  file.name = path;
  file.opening = entry.opening;
  openFiles.emplace(handle, std::move(entry));
  CloseAtEnd();
}

void WriteFileChar(File& file, char ch) {
  OpenFile* entry = Find(file);
  if (entry == nullptr || !entry->writable) {
    file.done = false;
    return;
  }
  if (ch == kEndOfLine) {
    entry->buffer += "\r\n";
  } else {
    entry->buffer += ch;
  }
  if (entry->buffer.size() < kBufferSize) {
    file.done = true;
  } else if (entry->device) {
    // Handed on as it grows, so that a long job never piles up here.
    entry->device->Write(entry->buffer);
    entry->handedToDevice += entry->buffer.size();
    entry->buffer.clear();
    file.done = true;
  } else {
    file.done = WriteOut(*entry);
  }
}

void CloseFile(File& file) {
  // Asked before open is cleared, since Find rejects a closed record.
  const bool known = Find(file) != nullptr;
  file.open = false;
  file.done = false;
  if (!known) return;
  const auto it = openFiles.find(file.handle);
  OpenFile entry = std::move(it->second);
  openFiles.erase(it);
  file.done = Finish(entry);
}

std::uint64_t FileLength(File& file) {
  OpenFile* entry = Find(file);
  file.done = false;
  if (entry == nullptr) return 0;
  if (entry->device) {
    file.done = true;
    return entry->handedToDevice + entry->buffer.size();
  }
  struct stat st {};
  if (fstat(entry->fd, &st) != 0) return 0;
  const off_t position = lseek(entry->fd, 0, SEEK_CUR);
  const std::uint64_t end = position < 0 ? 0 : static_cast<std::uint64_t>(position);
  file.done = true;
  return std::max(static_cast<std::uint64_t>(st.st_size), end + entry->buffer.size());
}

int HostDescriptorOf(Word dosHandle) {
  const auto it = openFiles.find(dosHandle);
  return it == openFiles.end() ? -1 : it->second.fd;
}

bool IsHeldOpen(dev_t device, ino_t inode) {
  for (const auto& [handle, file] : openFiles) {
    struct stat st {};
    if (file.fd >= 0 && fstat(file.fd, &st) == 0 && st.st_dev == device && st.st_ino == inode) {
      return true;
    }
  }
  return false;
}

void CloseAllFiles() {
  while (!openFiles.empty()) {
    OpenFile entry = std::move(openFiles.begin()->second);
    openFiles.erase(openFiles.begin());
    Finish(entry);
  }
}

void ResetFiles() {
  for (auto& [handle, entry] : openFiles) {
    if (entry.fd >= 0) close(entry.fd);
  }
  openFiles.clear();
  openings = 0;
  if (closeAtEnd != 0) RemoveTerminationProcedure(closeAtEnd);
  closeAtEnd = 0;
}

}  // namespace platform
