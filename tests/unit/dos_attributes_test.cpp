// DOS attributes on real files: the write permission, user.DOSATTRIB and the file's type, read
// and written the way Wine, Samba and dosemu2 keep them.
#include "platform/files/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>

#include "platform/exec/loader.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace platform;
using testing_support::DosAttrib;
using testing_support::HasUserXattrs;
using testing_support::ModeOf;
using testing_support::SetDosAttrib;
using testing_support::TempDirectory;

// Appends byte by byte, so zero bytes stay in the string instead of ending it.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text.push_back(static_cast<char>(b));
  return text;
}

TEST(DosAttributeValue, TextFormsAndSambaBlobs) {
  struct Case {
    const char* what;
    std::string raw;
    // Empty when the raw value must not be taken for attributes at all, which is different from a
    // valid 0x00.
    std::optional<Word> value;
  };
  // Added as a string of its own, because a NUL inside a plain literal would end the conversion to
  // std::string.
  const std::string nul(1, '\0');
  // Numbers in the blobs are little-endian. With empty text the NUL is at offset 0, a padding byte
  // at 1, the version at 2, the level at 4, the valid flags at 8 and the attributes at 12; version
  // 1 has the attributes at 8 instead. After "0x20" and its NUL the version starts at 6 and the
  // attributes at 16. Flag bit 0x01 decides: 0x11 and 0x01 are accepted, 0x10 is not. The cut blob
  // ends after one byte of the attributes.
  const Case cases[] = {
      {"our own text", "0x20" + nul, 0x20},
      {"text without its NUL", "0x27", 0x27},
      {"zero", "0x0" + nul, 0x00},
      {"capital X and digits", "0X2A" + nul, 0x2A},
      {"empty", "", std::nullopt},
      {"no digits", "0x" + nul, std::nullopt},
      {"no 0x", "20" + nul, std::nullopt},
      {"not hex", "0x2g" + nul, std::nullopt},
      {"a blank after the digits", "0x20 " + nul, std::nullopt},
      {"too many digits", "0x123456789" + nul, std::nullopt},
      {"two NULs", "0x20" + nul + nul, std::nullopt},
      // Samba: hex text, NUL, padding to 2, version, level, padding to 4, the structure.
      {"version 3 after its hex text",
       "0x20" + nul + Bytes({0, 3, 0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0}), 0x22},
      {"version 5 after empty text",
       nul + Bytes({0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x24, 0, 0, 0}), 0x24},
      {"version 4", nul + Bytes({0, 4, 0, 4, 0, 0, 0, 0x01, 0, 0, 0, 0x27, 0, 0, 0}), 0x27},
      {"version 1 (attributes first)", nul + Bytes({0, 1, 0, 1, 0, 0, 0, 0x21, 0, 0, 0, 0, 0}),
       0x21},
      {"version 3 without the attributes-valid flag",
       nul + Bytes({0, 3, 0, 3, 0, 0, 0, 0x10, 0, 0, 0, 0x22, 0, 0, 0}), std::nullopt},
      {"version 2 has no attributes",
       nul + Bytes({0, 2, 0, 2, 0, 0, 0, 0x22, 0, 0, 0, 0x22, 0, 0, 0}), std::nullopt},
      {"level differs from version",
       nul + Bytes({0, 3, 0, 4, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0}), std::nullopt},
      {"cut before the attributes", nul + Bytes({0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x22}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDosAttributeValue(c.raw), c.value) << c.what;
  }
}

TEST(DosAttributeValue, WrittenAsLowerCaseHexOfTheStoredBitsAndANul) {
  // The explicit length counts the NUL: four characters and the terminator make 5. The digits are
  // not padded, so 0x00 gives "0x0" and a length of 4.
  EXPECT_EQ(FormatDosAttributeValue(0x20), std::string("0x20\0", 5));
  EXPECT_EQ(FormatDosAttributeValue(0x00), std::string("0x0\0", 4));
  EXPECT_EQ(FormatDosAttributeValue(0x07), std::string("0x7\0", 4));
  // 0x37 is 0x27 with the directory bit 0x10, which is dropped before writing.
  EXPECT_EQ(FormatDosAttributeValue(0x37), std::string("0x27\0", 5));  // never the directory
}

// Real files; the umask is fixed for the test, since clearing read-only stays within it.
class DosAttributesOnFiles : public ::testing::Test {
 protected:
  // umask returns the mask it replaces, which is the only way to learn the old one; TearDown puts
  // it back, since the mask belongs to the whole process.
  void SetUp() override { savedUmask_ = umask(022); }
  void TearDown() override { umask(savedUmask_); }
  void RequireXattrs() {
    if (!HasUserXattrs(dir)) GTEST_SKIP() << dir.path() << " keeps no user extended attributes";
  }

  TempDirectory dir;

 private:
  mode_t savedUmask_ = 022;
};

TEST_F(DosAttributesOnFiles, EachValueReplacesTheAttributesAsAWhole) {
  RequireXattrs();
  struct Start {
    const char* what;
    mode_t mode;
    const char* xattr;  // null: none
  };
  const Start starts[] = {
      {"a plain file", 0644, nullptr},
      {"a read-only hidden file", 0444, "0x3"},
      {"a system file of Samba's", 0644, "0x24"},
  };
  for (const Start& start : starts) {
    // Both 0x00 and values without the archive bit 0x20 are included: an attribute the new value
    // lacks has to disappear, even when the file had it before.
    for (Word value : {0x20, 0x00, 0x01, 0x02, 0x07, 0x21, 0x22, 0x24, 0x27}) {
      const std::string file = dir.File("f", "contents", start.mode);
      // The NUL is appended as a character, as the literal's own terminator is not copied into the
      // string.
      if (start.xattr != nullptr) SetDosAttrib(file, std::string(start.xattr) + '\0');
      SCOPED_TRACE(std::string(start.what) + ", value " + std::to_string(value));

      ASSERT_EQ(SetDosAttributes(file, value), 0);
      EXPECT_EQ(DosAttrib(file), FormatDosAttributeValue(value));
      // The read-only start also ends at 0644 when the bit is cleared: 0444 is readable by all,
      // which would give 0666, and the umask 022 takes the write of group and others away.
      EXPECT_EQ(ModeOf(file), (value & kReadOnlyAttribute) != 0 ? 0444u : 0644u);
      const AttributeResult read = GetDosAttributes(file);
      EXPECT_EQ(read.error, 0);
      // Two sources are joined again here: read-only comes from the mode and the other bits from
      // the extended attribute. For 0x27 that is mode 0444 together with the stored "0x27".
      EXPECT_EQ(read.attributes, value);
      EXPECT_EQ(testing_support::ReadWholeFile(file), "contents");
    }
  }
}

TEST_F(DosAttributesOnFiles, ReadOnlyIsTheWritePermissionAsWineMapsIt) {
  RequireXattrs();
  struct Case {
    mode_t before;
    mode_t mask;
    mode_t afterReadOnly;
    mode_t afterNormal;
  };
  // Setting read-only removes each write bit. Clearing it gives write to whoever may read, less
  // the umask, and does not bring back the earlier mode: 0640 under umask 002 goes to 0440 and
  // then to 0660, so the group gains a write it did not have. Execute bits stay, as 0755 shows.
  const Case cases[] = {
      {0644, 022, 0444, 0644},
      {0666, 000, 0444, 0666},  // others could read, so they get their write back
      {0640, 002, 0440, 0660},  // others could not read: no write for them
      {0600, 000, 0400, 0600},
      {0755, 022, 0555, 0755},
  };
  for (const Case& c : cases) {
    // No row's starting mode has a bit that its own mask would take away, so the file can be
    // created under the mask with exactly that mode. TearDown undoes the last mask.
    umask(c.mask);
    const std::string file = dir.File("f", "x", c.before);
    // std::to_string prints decimal, so mode 0644 shows up in a failure as 420 and umask 022 as
    // 18.
    SCOPED_TRACE("mode " + std::to_string(c.before) + " umask " + std::to_string(c.mask));
    ASSERT_EQ(SetDosAttributes(file, 0x21), 0);
    EXPECT_EQ(ModeOf(file), c.afterReadOnly);
    ASSERT_EQ(SetDosAttributes(file, 0x20), 0);
    EXPECT_EQ(ModeOf(file), c.afterNormal);
  }
}

TEST_F(DosAttributesOnFiles, AUmaskThatGivesNoWriteBackIsRefused) {
  RequireXattrs();
  // This mask removes each write bit that clearing read-only could give, so 0444 would stay 0444
  // and the file would still read as read-only.
  umask(0222);
  const std::string file = dir.File("f", "x", 0444);
  SetDosAttrib(file, std::string("0x3\0", 4));
  EXPECT_EQ(SetDosAttributes(file, 0x20), kDosAccessDenied);
  EXPECT_EQ(ModeOf(file), 0444u);
  // The refusal is complete: the extended attribute keeps its old value as well, so mode and
  // attribute never tell of half a change.
  EXPECT_EQ(DosAttrib(file), std::string("0x3\0", 4));
}

TEST_F(DosAttributesOnFiles, ReadingWithoutAndWithTheExtendedAttribute) {
  RequireXattrs();
  struct Case {
    const char* what;
    mode_t mode;
    std::optional<std::string> xattr;
    Word attributes;
  };
  const std::string nul(1, '\0');
  // A file without a value, or with one that cannot be parsed, counts as archive, 0x20. The mode
  // then decides read-only: 0x22 on a file of mode 0444 reads as 0x23, while 0x21 on a writable
  // file reads as 0x20. From 0x38 the bits 0x10 and 0x08 are dropped, which leaves 0x20.
  const Case cases[] = {
      {"never marked", 0644, std::nullopt, 0x20},
      {"never marked, no write bit", 0444, std::nullopt, 0x21},
      {"hidden archived, no write bit", 0444, "0x22" + nul, 0x23},
      // Read-only follows the write permission, not the attribute's copy of it.
      {"attribute says read-only, file writable", 0644, "0x21" + nul, 0x20},
      {"volume label and directory bits in the attribute", 0644, "0x38" + nul, 0x20},
      {"something else entirely", 0644, std::string("hello"), 0x20},
      {"Samba's version 5 blob", 0644,
       nul + Bytes({0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x06, 0, 0, 0}), 0x06},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("f", "x", c.mode);
    if (c.xattr) SetDosAttrib(file, *c.xattr);
    const AttributeResult read = GetDosAttributes(file);
    EXPECT_EQ(read.error, 0) << c.what;
    EXPECT_EQ(read.attributes, c.attributes) << c.what;
  }
}

TEST_F(DosAttributesOnFiles, DirectoriesCarryTheDirectoryBit) {
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // A directory never marked has no archive bit, unlike a file, which would read as 0x20.
  EXPECT_EQ(GetDosAttributes(sub).attributes, kDirectoryAttribute);
  chmod(sub.c_str(), 0555);
  EXPECT_EQ(GetDosAttributes(sub).attributes, kDirectoryAttribute | kReadOnlyAttribute);
  // Writable again before attributes are set on it below, as user extended attributes follow the
  // write permission.
  chmod(sub.c_str(), 0755);
  // The directory bit may be given for a directory (it is what it is), never for a file.
  if (HasUserXattrs(dir)) {
    EXPECT_EQ(SetDosAttributes(sub, 0x12), 0);
  }
  EXPECT_EQ(SetDosAttributes(dir.File("f"), 0x10), kDosAccessDenied);
}

TEST_F(DosAttributesOnFiles, FailuresComeBackAsDosErrors) {
  const std::string file = dir.File("f", "x", 0644);
  // A missing last component is "file not found"; a missing directory on the way, or a plain file
  // used as one, is "path not found". An empty name counts as a missing file.
  EXPECT_EQ(GetDosAttributes(dir / "missing").error, kDosFileNotFound);
  EXPECT_EQ(GetDosAttributes(dir / "nodir/missing").error, kDosPathNotFound);
  EXPECT_EQ(GetDosAttributes(file + "/below").error, kDosPathNotFound);
  EXPECT_EQ(GetDosAttributes("").error, kDosFileNotFound);
  EXPECT_EQ(SetDosAttributes(dir / "missing", 0x20), kDosFileNotFound);
  EXPECT_EQ(SetDosAttributes(file, kVolumeLabelAttribute), kDosAccessDenied);
  // The refused volume label must leave no trace, neither in the mode nor as a new extended
  // attribute.
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(DosAttrib(file), std::nullopt);
  EXPECT_EQ(dir.EntryCount(), 1u);  // nothing was created on the way
}

// A file system without user extended attributes, whatever the host has.
class NoExtendedAttributes : public ExtendedAttributes {
 public:
  // The store's calls return 0 or an errno value, not -1 with errno set.
  int Get(const std::string&, std::string&) override { return EOPNOTSUPP; }
  int Set(const std::string&, std::string_view) override { return EOPNOTSUPP; }
  int Remove(const std::string&) override { return EOPNOTSUPP; }
};

// One that holds a value but refuses to change it (as for a file whose owner is someone else).
class RefusingExtendedAttributes : public ExtendedAttributes {
 public:
  // Filled directly by the test, since Set refuses everything.
  std::map<std::string, std::string> values;
  int Get(const std::string& path, std::string& value) override {
    const auto it = values.find(path);
    // The errno for a file that exists but has no such attribute, to be told apart from a store
    // that supports none.
    if (it == values.end()) return ENODATA;
    value = it->second;
    return 0;
  }
  int Set(const std::string&, std::string_view) override { return EPERM; }
  int Remove(const std::string&) override { return EPERM; }
};

class StoreSeam : public DosAttributesOnFiles {
 protected:
  void TearDown() override {
    // The fakes are locals of the test bodies, so the program-wide pointer to one must be dropped
    // before the next test runs.
    UseExtendedAttributes(nullptr);
    // The override hides the base version, which must still run to put the umask back.
    DosAttributesOnFiles::TearDown();
  }
};

TEST_F(StoreSeam, WithoutExtendedAttributesOnlyArchiveAndReadOnlyCanBeHad) {
  NoExtendedAttributes none;
  UseExtendedAttributes(&none);
  struct Case {
    mode_t before;
    Word value;
    Word error;
    mode_t after;
  };
  // Without a store a file can only read as 0x20 or 0x21, so these are the only two values that
  // can be granted. The row with 0444 and 0x00 would need both a new mode and a lost archive bit;
  // the mode must not change on its own.
  const Case cases[] = {
      {0644, 0x21, 0, 0444},
      {0444, 0x20, 0, 0644},
      {0644, 0x20, 0, 0644},
      {0444, 0x21, 0, 0444},
      // Hidden, system or a cleared archive bit cannot be kept: refused, and the mode that would
      // have changed with it stays as it was.
      {0644, 0x02, kDosAccessDenied, 0644},
      {0644, 0x07, kDosAccessDenied, 0644},
      {0644, 0x22, kDosAccessDenied, 0644},
      {0644, 0x01, kDosAccessDenied, 0644},
      {0444, 0x00, kDosAccessDenied, 0444},
      {0444, 0x24, kDosAccessDenied, 0444},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("f", "x", c.before);
    SCOPED_TRACE("value " + std::to_string(c.value) + " mode " + std::to_string(c.before));
    EXPECT_EQ(SetDosAttributes(file, c.value), c.error);
    EXPECT_EQ(ModeOf(file), c.after);
    EXPECT_EQ(GetDosAttributes(file).attributes, (c.after & 0222) == 0 ? 0x21 : 0x20);
  }
}

TEST_F(StoreSeam, ARefusedAttributeThatWouldContradictTheRequestFailsIt) {
  RefusingExtendedAttributes refusing;
  UseExtendedAttributes(&refusing);
  const std::string marked = dir.File("marked", "x", 0644);
  // Hidden and archive are stored and cannot be changed. Setting only the mode for the request
  // 0x21 would make the file read as 0x23, so the call has to fail before it touches the mode.
  refusing.values[marked] = std::string("0x22\0", 5);
  EXPECT_EQ(SetDosAttributes(marked, 0x21), kDosAccessDenied);
  EXPECT_EQ(ModeOf(marked), 0644u);
  EXPECT_EQ(GetDosAttributes(marked).attributes, 0x22);
  // One without a value of its own reads as archive anyway, so the mode alone does it.
  const std::string plain = dir.File("plain", "x", 0644);
  EXPECT_EQ(SetDosAttributes(plain, 0x21), 0);
  EXPECT_EQ(ModeOf(plain), 0444u);
}

}  // namespace
