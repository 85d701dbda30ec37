// The FileSystem module on real files: what opens, what never does (and never blocks), buffered
// writes with CR LF line ends, lengths past 4 GiB, and files written out at the program's end.
#include "platform/files/filesystem.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/system.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace platform;
using testing_support::Headless;
using testing_support::ReadWholeFile;
using testing_support::RunningAsRoot;
using testing_support::TempDirectory;

class FileSystem : public ::testing::Test {
 protected:
  Headless h;  // no open files to begin with
  TempDirectory dir;
};

TEST_F(FileSystem, AnExistingFileOpensReadWriteAndAReadOnlyOneReadOnly) {
  File file;
  LookupFile(file, dir.File("rw", "x", 0644), false);
  ASSERT_TRUE(file.done);
  EXPECT_TRUE(file.open);
  EXPECT_TRUE(file.writable);
  EXPECT_GE(file.handle, 5);  // 0 to 4 are DOS's standard handles
  EXPECT_GE(HostDescriptorOf(file.handle), 0);

  File readOnly;
  LookupFile(readOnly, dir.File("ro", "x", 0444), false);
  ASSERT_TRUE(readOnly.done);
  EXPECT_NE(readOnly.handle, file.handle);
  if (!RunningAsRoot()) {
    EXPECT_FALSE(readOnly.writable);
  }
  CloseFile(file);
  CloseFile(readOnly);
  EXPECT_TRUE(readOnly.done);
  EXPECT_EQ(HostDescriptorOf(file.handle), -1);
}

TEST_F(FileSystem, NamesThatDoNotOpenAndCreateNothing) {
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "tofifo").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = dir / "sock";
  sockPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::size_t entries = dir.EntryCount();

  // A FIFO without a writer would block an ordinary open for good; none of these may.
  for (const std::string& name :
       {dir / "missing", dir / "sub", dir / "fifo", dir / "tofifo", dir / "dangling", sockPath,
        std::string("/dev/null"), std::string(""), dir / "missing/below"}) {
    File file;
    LookupFile(file, name, false);
    EXPECT_FALSE(file.done) << name;
    EXPECT_FALSE(file.open) << name;
  }
  // Nor does asking to create one turn a directory or FIFO into a file.
  for (const std::string& name : {dir / "sub", dir / "fifo", dir / "dangling"}) {
    File file;
    LookupFile(file, name, true);
    EXPECT_FALSE(file.done) << name;
  }
  EXPECT_EQ(dir.EntryCount(), entries);
  close(sock);
}

TEST_F(FileSystem, AnUnreadableFileDoesNotOpen) {
  if (RunningAsRoot()) GTEST_SKIP() << "permissions do not keep root out";
  File file;
  LookupFile(file, dir.File("secret", "x", 0000), false);
  EXPECT_FALSE(file.done);
}

TEST_F(FileSystem, NamesAreUsedExactlyAsGiven) {
  const std::string lower = dir.File("notes.txt");
  File file;
  LookupFile(file, dir / "NOTES.TXT", false);
  EXPECT_FALSE(file.done);  // no change of case
  LookupFile(file, dir / "notes", false);
  EXPECT_FALSE(file.done);  // no default extension
  ASSERT_EQ(symlink(lower.c_str(), (dir / "link").c_str()), 0);
  LookupFile(file, dir / "link", false);
  EXPECT_TRUE(file.done);  // a link to a regular file is that file
  CloseFile(file);
}

TEST_F(FileSystem, CreatedFilesGetTheirLineEndsAsCrLf) {
  const std::string path = dir / "out";
  File file;
  LookupFile(file, path, true);
  ASSERT_TRUE(file.done);
  for (char ch : std::string("ab\x1E"
                             "c\x1E"))
    WriteFileChar(file, ch);
  EXPECT_TRUE(file.done);
  EXPECT_EQ(FileLength(file), 7u);  // bytes still in the buffer count
  CloseFile(file);
  EXPECT_TRUE(file.done);
  EXPECT_EQ(ReadWholeFile(path), "ab\r\nc\r\n");
}

TEST_F(FileSystem, LongOutputGoesOutWholeThroughTheBuffer) {
  const std::string path = dir / "long";
  File file;
  LookupFile(file, path, true);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const char ch = static_cast<char>('a' + i % 26);
    WriteFileChar(file, ch);
    expected.push_back(ch);
  }
  EXPECT_EQ(FileLength(file), expected.size());
  CloseFile(file);
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST_F(FileSystem, NothingIsWrittenToARecordThatIsNotOpenForWriting) {
  File never;
  WriteFileChar(never, 'x');
  EXPECT_FALSE(never.done);
  EXPECT_EQ(FileLength(never), 0u);
  if (RunningAsRoot()) return;  // root opens a read-only file read/write
  const std::string path = dir.File("ro", "keep", 0444);
  File readOnly;
  LookupFile(readOnly, path, false);
  WriteFileChar(readOnly, 'x');
  EXPECT_FALSE(readOnly.done);
  CloseFile(readOnly);
  EXPECT_EQ(ReadWholeFile(path), "keep");
}

TEST_F(FileSystem, LengthsPastFourGibibytesAreReportedWhole) {
  const std::string path = dir.File("big", "");
  constexpr off_t kSize = (off_t{5} << 30) + 3;
  if (truncate(path.c_str(), kSize) != 0) GTEST_SKIP() << "no room for a sparse 5 GiB file";
  File file;
  LookupFile(file, path, false);
  ASSERT_TRUE(file.done);
  EXPECT_EQ(FileLength(file), static_cast<std::uint64_t>(kSize));
  EXPECT_TRUE(file.done);
  CloseFile(file);
}

TEST_F(FileSystem, AClosedRecordDoesNotCloseTheNextFileOnItsHandle) {
  File first;
  LookupFile(first, dir.File("a"), false);
  const Word handle = first.handle;
  File stale = first;  // a copy names the same opening
  CloseFile(first);
  File second;
  LookupFile(second, dir.File("b"), false);
  ASSERT_EQ(second.handle, handle);  // DOS hands out the lowest free handle again
  CloseFile(stale);
  EXPECT_FALSE(stale.done);
  EXPECT_GE(HostDescriptorOf(handle), 0);
  CloseFile(second);
}

TEST_F(FileSystem, FilesStillOpenAreWrittenOutAtTheProgramsEnd) {
  const std::string path = dir / "left-open";
  const int code = h.Run([&] {
    File file;  // goes out of scope open: the file stays with the platform
    LookupFile(file, path, true);
    for (char ch : std::string("end\x1E")) WriteFileChar(file, ch);
    EndProgram(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadWholeFile(path), "end\r\n");
}

TEST_F(FileSystem, ADeviceNameReachesTheDeviceWithItsBytesAtClose) {
  const std::string printed = dir.File("printer", "");
  setenv("ZANKIT_PRINTER", printed.c_str(), 1);
  File file;
  LookupFile(file, "prn", true);
  ASSERT_TRUE(file.done);
  EXPECT_EQ(HostDescriptorOf(file.handle), -1);
  for (char ch : std::string("\x1B"
                             "E\x1E"))
    WriteFileChar(file, ch);
  EXPECT_EQ(ReadWholeFile(printed), "");  // the job goes out whole at CloseFile
  CloseFile(file);
  unsetenv("ZANKIT_PRINTER");
  EXPECT_EQ(ReadWholeFile(printed),
            "\x1B"
            "E\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);  // no file called prn
}

}  // namespace
