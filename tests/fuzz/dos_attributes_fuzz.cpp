// The user.DOSATTRIB parser on arbitrary blobs: the text form reads as the hexadecimal number it
// is, a file and a directory carrying the blob show only DOS attribute bits (the directory bit
// and read-only from the host, never the volume label), and what this program writes, or a Samba
// blob built around it, reads back as written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/dos_attributes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/private_directory.h"

namespace {

using platform::Word;

// One value for every file, kept in memory.
class BlobStore : public platform::ExtendedAttributes {
 public:
  int Get(const std::string&, std::string& value) override {
    value = value_;
    return 0;
  }
  int Set(const std::string&, std::string_view value) override {
    value_ = value;
    return 0;
  }
  int Remove(const std::string&) override { return 0; }

  std::string value_;
};

struct Files {
  fuzzing::PrivateDirectory dir;
  std::string file = dir / "file";
  std::string directory = dir / "dir";
  Files() {
    FUZZ_CHECK(close(open(file.c_str(), O_WRONLY | O_CREAT, 0644)) == 0);
    FUZZ_CHECK(mkdir(directory.c_str(), 0755) == 0);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// "0x" or "0X" and one to eight hex digits, perhaps with a NUL behind.
std::optional<Word> HexTextValue(std::string_view raw) {
  if (raw.ends_with('\0')) raw.remove_suffix(1);
  if (raw.size() < 3 || raw.size() > 10 || raw[0] != '0' || (raw[1] != 'x' && raw[1] != 'X')) {
    return std::nullopt;
  }
  for (char ch : raw.substr(2)) {
    if (!IsHexDigit(ch)) return std::nullopt;
  }
  return static_cast<Word>(std::strtoul(std::string(raw).c_str(), nullptr, 16) & 0xFFFF);
}

void AppendLittle(std::string& blob, std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) blob.push_back(static_cast<char>(value >> (8 * i)));
}

void PadTo(std::string& blob, std::size_t alignment) {
  while (blob.size() % alignment != 0) blob.push_back('\0');
}

// Samba's xattr_DOSATTRIB: the hex text and its NUL, version and level (2-aligned), then the
// version's structure (4-aligned): version 1 the attributes, versions 3 to 5 valid flags first.
std::string SambaBlob(std::string_view text, std::uint32_t version, std::uint32_t attributes) {
  std::string blob(text);
  blob.push_back('\0');
  PadTo(blob, 2);
  AppendLittle(blob, version, 2);
  AppendLittle(blob, version, 2);
  PadTo(blob, 4);
  if (version != 1) AppendLittle(blob, 0x1, 4);
  AppendLittle(blob, attributes, 4);
  blob.append(8, '\0');  // the fields after the attributes, which nobody here reads
  return blob;
}

// What GetDosAttributes shows for a host file whose user.DOSATTRIB is the blob.
void CheckShown(const std::string& path, bool directory, std::optional<Word> parsed) {
  struct stat st {};
  FUZZ_CHECK(stat(path.c_str(), &st) == 0);
  const platform::AttributeResult shown = platform::GetDosAttributes(path);
  FUZZ_CHECK(shown.error == 0);
  FUZZ_CHECK((shown.attributes & ~(platform::kStoredAttributes | platform::kDirectoryAttribute)) ==
             0);
  FUZZ_CHECK(((shown.attributes & platform::kDirectoryAttribute) != 0) == directory);
  const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  FUZZ_CHECK(((shown.attributes & platform::kReadOnlyAttribute) != 0) == readOnly);
  constexpr Word kKept =
      platform::kHiddenAttribute | platform::kSystemAttribute | platform::kArchiveAttribute;
  const Word expected = parsed ? *parsed & kKept : directory ? 0 : platform::kArchiveAttribute;
  FUZZ_CHECK((shown.attributes & kKept) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw = fuzzing::Bytes(data, size);
  const std::optional<Word> parsed = platform::ParseDosAttributeValue(raw);
  const std::size_t nul = raw.find('\0');
  if (nul == std::string_view::npos || nul + 1 == raw.size()) {
    FUZZ_CHECK(parsed == HexTextValue(raw));
  }

  const Files& files = TheFiles();
  BlobStore store;
  store.value_ = std::string(raw);
  platform::UseExtendedAttributes(&store);
  CheckShown(files.file, false, parsed);
  CheckShown(files.directory, true, parsed);

  const Word wanted = static_cast<Word>(size >= 2 ? data[0] | data[1] << 8 : size);
  const Word stored = wanted & platform::kStoredAttributes;
  FUZZ_CHECK(platform::ParseDosAttributeValue(platform::FormatDosAttributeValue(wanted)) == stored);
  // Samba writes the text with or without leading zeros; the structure's alignment follows it.
  const std::string text = "0x" + std::string(size % 4, '0') + "1f";
  const auto version = static_cast<std::uint32_t>("\1\3\4\5"[size % 4]);
  const std::uint32_t attributes = wanted | std::uint32_t{size >= 4 ? data[2] : 0u} << 16;
  FUZZ_CHECK(platform::ParseDosAttributeValue(SambaBlob(text, version, attributes)) == wanted);

  // Set and shown again through the same store: the file keeps exactly what was set.
  FUZZ_CHECK(platform::SetDosAttributes(files.file, stored) == 0);
  const platform::AttributeResult shown = platform::GetDosAttributes(files.file);
  FUZZ_CHECK(shown.error == 0 && shown.attributes == stored);
  platform::UseExtendedAttributes(nullptr);
  return 0;
}
