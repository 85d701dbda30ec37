#include "platform/files/dos_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/core/dos_errors.h"

namespace platform {
namespace {

class HostExtendedAttributes : public ExtendedAttributes {
 public:
  int Get(const std::string& path, std::string& value) override {
    for (;;) {
      const ssize_t size = getxattr(path.c_str(), kDosAttributeName, nullptr, 0);
      if (size < 0) return errno;
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = getxattr(path.c_str(), kDosAttributeName, value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        return 0;
      }
      if (errno != ERANGE) return errno;  // ERANGE: it grew in between; ask again
    }
  }
  int Set(const std::string& path, std::string_view value) override {
    return setxattr(path.c_str(), kDosAttributeName, value.data(), value.size(), 0) == 0 ? 0
                                                                                         : errno;
  }
  int Remove(const std::string& path) override {
    return removexattr(path.c_str(), kDosAttributeName) == 0 ? 0 : errno;
  }
};

HostExtendedAttributes hostStore;
ExtendedAttributes* store = &hostStore;

constexpr mode_t kAllWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsReadOnly(mode_t mode) {
  return (mode & kAllWrite) == 0;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Read-only as Wine maps it: setting it takes away every write bit; clearing it gives back the
// owner's write, and group's and others' where they may read, as far as the umask allows.
mode_t ModeFor(mode_t mode, bool readOnly) {
  if (readOnly) return mode & ~kAllWrite;
  if (!IsReadOnly(mode)) return mode;
  return mode | ((S_IWUSR | ((mode & (S_IRGRP | S_IROTH)) >> 1)) & ~CurrentUmask());
}

std::optional<Word> ParseHexText(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (char ch : text.substr(2)) {
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<Word>(value & 0xFFFF);
}

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

std::size_t AlignUp(std::size_t offset, std::size_t to) {
  return (offset + to - 1) / to * to;
}

// Samba's xattr_DOSATTRIB in NDR: a hex string and its NUL, the version (uint16, 2-aligned), the
// union's level (uint16, equal to the version), then the version's structure (4-aligned).
// Version 1 begins with the attributes; versions 3 to 5 with valid flags (bit 0: the attributes
// are valid) and then the attributes.
std::optional<Word> ParseSambaBlob(std::string_view raw, std::size_t afterText) {
  std::size_t at = AlignUp(afterText, 2);
  if (at + 4 > raw.size()) return std::nullopt;
  const std::uint32_t version = Little(raw, at, 2);
  if (Little(raw, at + 2, 2) != version) return std::nullopt;
  at = AlignUp(at + 4, 4);
  constexpr std::uint32_t kAttributesValid = 0x1;
  switch (version) {
    case 1:
      if (at + 4 > raw.size()) return std::nullopt;
      return static_cast<Word>(Little(raw, at, 4) & 0xFFFF);
    case 3:
    case 4:
    case 5:
      if (at + 8 > raw.size()) return std::nullopt;
      if ((Little(raw, at, 4) & kAttributesValid) == 0) return std::nullopt;
      return static_cast<Word>(Little(raw, at + 4, 4) & 0xFFFF);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Word> ParseDosAttributeValue(std::string_view raw) {
  const auto nul = raw.find('\0');
  if (nul == std::string_view::npos) return ParseHexText(raw);
  if (nul + 1 == raw.size()) return ParseHexText(raw.substr(0, nul));
  return ParseSambaBlob(raw, nul + 1);
}

std::string FormatDosAttributeValue(Word attributes) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes & kStoredAttributes));
  return std::string(text) + '\0';
}

void UseExtendedAttributes(ExtendedAttributes* replacement) {
  store = replacement != nullptr ? replacement : &hostStore;
}

AttributeResult GetDosAttributes(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {DosErrorOfPath(errno, path), 0};
  Word attributes = S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0;
  if (IsReadOnly(st.st_mode)) attributes |= kReadOnlyAttribute;
  std::string raw;
  const std::optional<Word> stored =
      store->Get(path, raw) == 0 ? ParseDosAttributeValue(raw) : std::nullopt;
  if (stored) {
    // Read-only is the write permission, whatever the attribute says.
    attributes |= *stored & (kStoredAttributes & ~kReadOnlyAttribute);
  } else if (!S_ISDIR(st.st_mode)) {
    attributes |= kArchiveAttribute;  // as DOS files and Wine show a file never marked otherwise
  }
  return {0, attributes};
}

Word SetDosAttributes(const std::string& path, Word attributes) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return DosErrorOfPath(errno, path);
  if ((attributes & kVolumeLabelAttribute) != 0) return kDosAccessDenied;
  if ((attributes & kDirectoryAttribute) != 0 && !S_ISDIR(st.st_mode)) return kDosAccessDenied;

  const Word wanted = attributes & kStoredAttributes;
  // Without the extended attribute a file reads as archive plus its read-only bit.
  const bool needsStore =
      (wanted & (kHiddenAttribute | kSystemAttribute)) != 0 || (wanted & kArchiveAttribute) == 0;
  const mode_t original = st.st_mode & 07777;
  const mode_t target = ModeFor(original, (wanted & kReadOnlyAttribute) != 0);
  // A umask that leaves no write bit to give back cannot clear read-only.
  if ((wanted & kReadOnlyAttribute) == 0 && IsReadOnly(target)) return kDosAccessDenied;
  std::string previous;
  const bool hadPrevious = store->Get(path, previous) == 0;

  mode_t current = original;
  auto changeMode = [&](mode_t mode) {
    if (mode == current) return true;
    if (chmod(path.c_str(), mode) != 0) return false;
    current = mode;
    return true;
  };
  auto giveUp = [&] {
    changeMode(original);
    return kDosAccessDenied;
  };

  // Writing a user extended attribute needs write permission, so a file that stops being
  // read-only gets it first, and one that stays read-only gets it for the moment.
  if (IsReadOnly(original) && !IsReadOnly(target) && !changeMode(target)) return giveUp();
  int stored = store->Set(path, FormatDosAttributeValue(wanted));
  if (stored == EACCES && IsReadOnly(current) && changeMode(current | S_IWUSR)) {
    stored = store->Set(path, FormatDosAttributeValue(wanted));
  }
  if (stored != 0) {
    const std::optional<Word> old = hadPrevious ? ParseDosAttributeValue(previous) : std::nullopt;
    constexpr Word kKept = kHiddenAttribute | kSystemAttribute | kArchiveAttribute;
    const bool contradicts = old && (*old & kKept) != (wanted & kKept);
    if (needsStore || contradicts) return giveUp();
  }
  if (!changeMode(target)) {
    if (stored == 0) {
      if (hadPrevious) {
        store->Set(path, previous);
      } else {
        store->Remove(path);
      }
    }
    return giveUp();
  }
  return 0;
}

}  // namespace platform
