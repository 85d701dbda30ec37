// DOS file attributes on the host's files, kept where the host's own tools (Wine, Samba,
// dosemu2) keep them: read-only is the file's write permission, hidden, system and archive live
// in the extended attribute user.DOSATTRIB, and the directory bit is the file's type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

constexpr Word kReadOnlyAttribute = 0x01;
constexpr Word kHiddenAttribute = 0x02;
constexpr Word kSystemAttribute = 0x04;
constexpr Word kVolumeLabelAttribute = 0x08;
constexpr Word kDirectoryAttribute = 0x10;
constexpr Word kArchiveAttribute = 0x20;

// The bits the extended attribute carries.
constexpr Word kStoredAttributes =
    kReadOnlyAttribute | kHiddenAttribute | kSystemAttribute | kArchiveAttribute;

inline constexpr char kDosAttributeName[] = "user.DOSATTRIB";

// A DOS function's outcome: error 0 for success, else the DOS error code.
struct AttributeResult {
  Word error = 0;
  Word attributes = 0;
};

// Function 43H, subfunction 00H, on a host path.
AttributeResult GetDosAttributes(const std::string& path);
// Function 43H, subfunction 01H: the value replaces the attributes as a whole. Returns 0 or the
// DOS error code; a refused request changes nothing.
Word SetDosAttributes(const std::string& path, Word attributes);

// The attribute value in user.DOSATTRIB: the text "0x" plus hex digits (what this program writes,
// and what Samba, Wine and dosemu2 read), or Samba's binary blob of versions 1 and 3 to 5. Nothing
// for anything else.
std::optional<Word> ParseDosAttributeValue(std::string_view raw);
// What this program writes: "0x", lower-case hex of the stored bits, and a NUL.
std::string FormatDosAttributeValue(Word attributes);

// The host's extended attributes, behind a seam so that a file system without them can be tried
// on any host.
class ExtendedAttributes {
 public:
  virtual ~ExtendedAttributes() = default;
  // 0 and the value, or the errno (ENODATA when the file has none, EOPNOTSUPP where the file
  // system keeps none).
  virtual int Get(const std::string& path, std::string& value) = 0;
  virtual int Set(const std::string& path, std::string_view value) = 0;
  virtual int Remove(const std::string& path) = 0;
};

// Not owned; null puts back the host's own.
void UseExtendedAttributes(ExtendedAttributes* store);

}  // namespace platform
