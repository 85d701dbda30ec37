// Standard input read from a file: the line-end and end-of-text translations, block by block.
#include "platform/files/redirection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/inout.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::Headless;
using testing_support::ReadWholeFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDirectory;
using testing_support::WriteFile;
using namespace std::string_literals;

constexpr char kEol = platform::kEndOfLine;
constexpr char kEnd = platform::kEndOfText;

// What ReadChar gives for the file, up to and including the first 1AH, and two reads after it.
std::string ReadThrough(const std::string& bytes) {
  WriteFile("text", bytes);
  EXPECT_TRUE(platform::RedirectInputFrom("text"));
  std::string got;
  char ch;
  do {
    ch = platform::ReadChar();
    got.push_back(ch);
  } while (ch != kEnd && got.size() <= bytes.size() + 1);
  got.push_back(platform::ReadChar());
  got.push_back(platform::ReadChar());
  platform::CloseInput();
  return got;
}

TEST(RedirectedInput, Translations) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  struct Case {
    std::string file;
    std::string read;
  } cases[] = {
      {"", ""s + kEnd},
      {"ab\r\ncd\r\n", "ab"s + kEol + "cd" + kEol + kEnd},
      {"ab\ncd", "ab"s + kEol + "cd" + kEnd},
      {"ab\rcd\r", "ab"s + kEol + "cd" + kEol + kEnd},
      {"\r\r\n\n\n\r", ""s + kEol + kEol + kEol + kEol + kEol + kEnd},
      {"a\x1e"
       "b",
       "a"s + kEol + "b" + kEnd},
      // The LF behind a 1EH byte is part of its line end, as the LF of CR LF is.
      {"a\x1e\nb\x1e\n", "a"s + kEol + "b" + kEol + kEnd},
      {"a\x1e\n\nb\x1e\x1e\n", "a"s + kEol + kEol + "b" + kEol + kEol + kEnd},
      {"a\x1e\r\nb\r\x1e\n", "a"s + kEol + kEol + "b" + kEol + kEol + kEnd},
      // No text format writes LF CR as one line end: it is two.
      {"a\n\rb", "a"s + kEol + kEol + "b" + kEnd},
      {"a\x1a"
       "b\r\n",
       "a"s + kEnd},
      {"\x01\t\0\xff"s, "\x01\t\0\xff"s + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ReadThrough(c.file), c.read + kEnd + kEnd);
  }
}

TEST(RedirectedInput, ALineEndAtTheEndOfABlockPairsWithTheLfThatStartsTheNext) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  const std::size_t block = platform::kRedirectionBlockSize;
  for (const char lineEnd : {'\r', kEol}) {
    // Also across the reads a regular file is read ahead with, four blocks at a time.
    for (std::size_t before : {block - 2, block - 1, block, 4 * block - 1, 4 * block, 9 * block}) {
      SCOPED_TRACE(before);
      const std::string text(before, 'a');
      EXPECT_EQ(ReadThrough(text + lineEnd + "\nb" + lineEnd + "\n"),
                text + kEol + "b" + kEol + kEnd + kEnd + kEnd);
    }
  }
}

// The same file read as a reader of long lines reads it: the text straight from the blocks, its
// line ends taken along, and ReadChar when that gives nothing and at every `charEvery`th read
// (0: never); up to the first 1AH. Each text is checked to hold no line end or end of the text.
std::string ReadInTexts(const std::string& bytes, std::size_t charEvery) {
  WriteFile("text", bytes);
  EXPECT_TRUE(platform::RedirectInputFrom("text"));
  platform::RedirectedInput* const input = platform::CurrentInputRedirection();
  std::string got;
  for (std::size_t read = 1;; ++read) {
    if (charEvery == 0 || read % charEvery != 0) {
      const platform::RedirectedInput::Text text = input->ReadText();
      EXPECT_EQ(text.characters.find_first_of("\r\n\x1e\x1a"), std::string_view::npos);
      got.append(text.characters);
      if (text.lineEnded) got.push_back(kEol);
      if (text.lineEnded || !text.characters.empty()) continue;
    }
    const char ch = platform::ReadChar();
    got.push_back(ch);
    if (ch == kEnd) break;
  }
  platform::CloseInput();
  return got;
}

TEST(RedirectedInput, TextsFromTheBlocksGiveWhatReadCharGives) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  std::vector<std::string> texts = {
      "",
      "plain",
      "ab\r\ncd\r\n",
      "\r\n\r\n",
      "a\rb\nc\r\r\nd\n\re",
      "a\x1e\nb\x1e\x1e\nc\n\x1e\r\nd\x1e",
      std::string(platform::kRedirectionBlockSize - 1, 'w') + "\x1e\nz",
      "a\x1e"
      "b\x1a"
      "after",
      std::string(3 * platform::kRedirectionBlockSize + 5, 'x') + "\r\n" + "tail",
      std::string(platform::kRedirectionBlockSize - 1, 'y') + "\r\nz",
  };
  // Control bytes that pass unchanged, and bytes above 7FH, at every place within a word.
  for (std::size_t offset = 0; offset < 17; ++offset) {
    texts.push_back(std::string(offset, 'a') + "\t\x1f\0b\rc\x7f\x80\xff\xa0 !\n"s +
                    std::string(offset, 'z') + "\x1b\x01\x1d\x1c\x20");
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string byChar = ReadThrough(text);
    const std::string expected = byChar.substr(0, byChar.size() - 2);  // without the reads after
    for (std::size_t charEvery : {0u, 1u, 2u, 3u, 7u}) {
      EXPECT_EQ(ReadInTexts(text, charEvery), expected) << "ReadChar every " << charEvery;
    }
  }
}

// Everything ReadChar gives, through the first 1AH.
std::string ReadToTheEnd() {
  std::string got;
  char ch;
  do {
    ch = platform::ReadChar();
    got.push_back(ch);
  } while (ch != kEnd);
  return got;
}

// The open does not wait for a writer; the reading does, however long the writer takes to come.
TEST(RedirectedInput, AFifoWithoutAWriterYetIsReadFromTheWriterThatComes) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_TRUE(platform::RedirectInputFrom("fifo"));
  std::thread late([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int writer = open("fifo", O_WRONLY | O_CLOEXEC);  // the input is open: no wait
    EXPECT_GE(writer, 0);
    EXPECT_EQ(write(writer, "late\n", 5), 5);
    close(writer);
  });
  EXPECT_EQ(ReadToTheEnd(), "late"s + kEol + kEnd);
  late.join();
  EXPECT_EQ(platform::InputReadError(), 0);
  platform::CloseInput();
}

TEST(RedirectedInput, AFifoIsReadUntilItsLastWriterLeavesHoweverLongItPauses) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // Holds a writer while the input is opened, then hands over to a writer of its own.
  const int holder = open("fifo", O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(platform::RedirectInputFrom("fifo"));
  const int writer = open("fifo", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  close(holder);
  ASSERT_EQ(write(writer, "ab\n", 3), 3);
  std::thread later([writer] {
    // The reader has emptied the FIFO by now, most likely, and waits for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(writer, "cd", 2), 2);
    close(writer);
  });
  EXPECT_EQ(ReadToTheEnd(), "ab"s + kEol + "cd" + kEnd);
  later.join();
  EXPECT_EQ(platform::InputReadError(), 0);
  platform::CloseInput();
}

TEST(RedirectedInput, WhatDoesNotOpenLeavesTheKeyboard) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  EXPECT_FALSE(platform::RedirectInputFrom("missing"));
  EXPECT_FALSE(platform::RedirectInputFrom("."));
  EXPECT_FALSE(platform::RedirectInputFrom(""));
  EXPECT_EQ(platform::CurrentInputRedirection(), nullptr);
  h.keys.Keys("k");
  EXPECT_EQ(platform::ReadChar(), 'k');
  // Closing what is not redirected does nothing.
  platform::CloseInput();
  platform::CloseOutput();
}

TEST(RedirectedOutput, WritesEveryByteAcrossBlocks) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  h.keys.Keys("out\r");
  ASSERT_TRUE(platform::OpenOutputWithPrompt("X"));
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string chunk = std::to_string(i) + std::string(i % 7, '-');
    platform::WriteString(chunk);
    platform::WriteLn();
    expected += chunk + "\r\n";
  }
  platform::WriteString(std::string(3 * platform::kRedirectionBlockSize, 'z'));
  expected += std::string(3 * platform::kRedirectionBlockSize, 'z');
  platform::WriteNumber(42, 5);
  expected += "   42";
  platform::CloseOutput();
  EXPECT_EQ(platform::CurrentOutputRedirection(), nullptr);
  EXPECT_EQ(ReadWholeFile("out"), expected);
}

TEST(RedirectedOutput, LeavingAScopeByAnExceptionRestoresTheScreenAndKeepsTheBytes) {
  TempDirectory dir;
  ScopedWorkingDirectory workingDirectory(dir.path());
  Headless h;
  h.keys.Keys("in\rout\r");
  WriteFile("in", "text");
  try {
    const platform::RedirectionScope scope;
    ASSERT_TRUE(platform::RedirectInputFrom("in"));
    ASSERT_TRUE(platform::OpenOutputWithPrompt(""));
    platform::WriteString("written before the exception");
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(platform::CurrentInputRedirection(), nullptr);
  EXPECT_EQ(platform::CurrentOutputRedirection(), nullptr);
  EXPECT_EQ(ReadWholeFile("out"), "written before the exception");
}

}  // namespace
