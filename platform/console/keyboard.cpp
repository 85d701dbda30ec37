#include "platform/console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/system.h"
#include "platform/video/display.h"

namespace platform {
namespace {

Keyboard* installed = nullptr;

constexpr Byte kCtrlC = 0x03;

// A signal only restarts the wait. A hang-up or error on fd ends it as well, since poll reports
// those unasked.
void WaitUntilReadable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

Keyboard& TheKeyboard() {
  if (installed == nullptr) std::abort();  // a program bug: no keyboard installed at start-up
  return *installed;
}
void InstallKeyboard(Keyboard* keyboard) {
  installed = keyboard;
}
bool BreakTypedMeanwhile() {
  return installed != nullptr && installed->BreakTyped();
}
bool BreakTypedBefore(int fd) {
  if (installed != nullptr) return installed->BreakTypedBefore(fd);
  WaitUntilReadable(fd);
  return false;
}

void FdByteSource::WatchEvents(int eventFd, std::function<void()> onEvent) {
  eventFd_ = eventFd;
  onEvent_ = std::move(onEvent);
}

void FdByteSource::PutBack(std::string_view bytes) {
  putBack_.append(bytes);
}

ByteSource::Result FdByteSource::Read(Byte* buffer, std::size_t capacity, int timeoutMs,
                                      int extraFd) {
  Result result;
  if (putBackTaken_ < putBack_.size()) {
    result.bytes = std::min(capacity, putBack_.size() - putBackTaken_);
    std::memcpy(buffer, putBack_.data() + putBackTaken_, result.bytes);
    putBackTaken_ += result.bytes;
    if (putBackTaken_ == putBack_.size()) {
      putBack_.clear();
      putBackTaken_ = 0;
    }
    return result;
  }
  for (;;) {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {extraFd, POLLIN, 0}, {eventFd_, POLLIN, 0}};
    const int n = poll(fds, 3, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      readError_ = errno;
      result.ended = true;
      return result;
    }
    if (n == 0) return result;
    if (fds[2].revents != 0 && onEvent_) onEvent_();
    if (fds[1].revents != 0) result.extraReady = true;
    if (fds[0].revents != 0) {
      const ssize_t got = read(fd_, buffer, capacity);
      if (got > 0) {
        result.bytes = static_cast<std::size_t>(got);
      } else if (got == 0) {
        result.ended = true;
      } else if (errno != EINTR && errno != EAGAIN) {
        readError_ = errno;
        result.ended = true;
      }
    }
    if (result.bytes > 0 || result.extraReady || result.ended) return result;
  }
}

ScriptedByteSource& ScriptedByteSource::Keys(std::string_view bytes) {
  if (chunks_.empty() || chunks_.back().hold || chunks_.back().pause) chunks_.push_back(Chunk{});
  chunks_.back().bytes.append(bytes);
  return *this;
}

ScriptedByteSource& ScriptedByteSource::Hold() {
  chunks_.push_back(Chunk{"", true});
  return *this;
}

ScriptedByteSource& ScriptedByteSource::Pause() {
  chunks_.push_back(Chunk{"", false, true});
  return *this;
}

ByteSource::Result ScriptedByteSource::Read(Byte* buffer, std::size_t capacity, int timeoutMs,
                                            int extraFd) {
  Result result;
  // Holds matter only while a child program takes the keys (extraFd is its output); a pause only
  // to a read that waits for a limited time, which it lets time out.
  while (!chunks_.empty() && chunks_.front().bytes.empty() &&
         (!chunks_.front().hold || extraFd < 0)) {
    const bool pause = chunks_.front().pause;
    chunks_.pop_front();
    if (pause && timeoutMs >= 0) return result;
  }
  if (!chunks_.empty() && !chunks_.front().hold) {
    Chunk& front = chunks_.front();
    result.bytes = std::min(capacity, front.bytes.size());
    std::memcpy(buffer, front.bytes.data(), result.bytes);
    front.bytes.erase(0, result.bytes);
    return result;
  }
  if (extraFd < 0) {
    result.ended = true;
    return result;
  }
  pollfd fd{extraFd, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) > 0) result.extraReady = true;
  return result;
}

bool ScriptedByteSource::exhausted() const {
  for (const Chunk& chunk : chunks_) {
    if (!chunk.bytes.empty()) return false;
  }
  return true;
}

void ScriptedByteSource::ChildEnded() {
  // A hold still behind unread bytes stays; a later read without extraFd drops it.
  if (!chunks_.empty() && chunks_.front().hold) chunks_.pop_front();
}

bool Keyboard::BreakTyped() {
  if (headless_) return false;
  for (;;) {
    Byte buffer[64];
    // With timeout 0 the loop drains what has already arrived and stops at the first empty read. A
    // lone Esc stays pending, as no Timeout is called here.
    const ByteSource::Result got = source_->Read(buffer, sizeof buffer, 0, -1);
    if (got.bytes == 0) break;
    Decode(buffer, got.bytes);
  }
  return BreakQueued();
}

bool Keyboard::BreakTypedBefore(int fd) {
  if (!headless_) {
    for (;;) {
      if (BreakQueued()) return true;
      Byte buffer[64];
      const ByteSource::Result got = source_->Read(buffer, sizeof buffer, -1, fd);
      Decode(buffer, got.bytes);
      // Keys that arrived together with fd's data are decoded by now, so a Ctrl-C among them still
      // counts.
      if (got.extraReady) return BreakQueued();
      if (got.ended) break;  // nothing more can be typed
    }
  }
  WaitUntilReadable(fd);
  return false;
}

void Keyboard::Decode(const Byte* bytes, std::size_t count) {
  if (count == 0) return;
  std::vector<PcKey> decoded;
  decoder_.Feed(bytes, count, decoded);
  Queue(decoded);
}

void Keyboard::Queue(const std::vector<PcKey>& decoded) {
  // Typed blind, a key would answer whatever question comes next, once the screen is back.
  const bool unseen = Unseen();
  for (const PcKey& key : decoded) {
    if (!unseen || key.ascii == kCtrlC) keys_.push_back(key);
  }
}

void Keyboard::DropTypeAhead() {
  if (headless_) return;
  // Taken before the screen shows the question: a key typed once it can be seen must answer it.
  if (BreakTyped()) EndProgram(kExitBreak);
  keys_.clear();
  TheDisplay().Flush();
}

bool Keyboard::BreakQueued() const {
  for (const PcKey& key : keys_) {
    if (key.ascii == kCtrlC) return true;
  }
  return false;
}

PcKey Keyboard::ReadKey() {
  for (;;) {
    const PcKey key = NextKey();
    if (key.ascii == kCtrlC) EndProgram(kExitBreak);
    if (!Unseen()) return key;
  }
}

PcKey Keyboard::NextKey() {
  std::vector<PcKey> decoded;
  while (keys_.empty()) {
    if (!decoder_.HasPending()) {
      TheDisplay().Flush();
      // An output that made the flush wait had the keyboard looked at meanwhile: the keys typed
      // then come first.
      if (!keys_.empty()) break;
    }
    const bool pending = decoder_.HasPending();
    // One byte per read, as typing delivers them: bytes the program has not consumed stay with
    // the source, so keys typed ahead of a child program's start go to that child.
    Byte buffer[1];
    const int timeout = pending ? (headless_ ? 0 : kEscapeTimeoutMs) : -1;
    const ByteSource::Result got = source_->Read(buffer, sizeof buffer, timeout, -1);
    decoded.clear();
    if (got.bytes > 0) {
      decoder_.Feed(buffer, got.bytes, decoded);
    } else {
      decoder_.Timeout(decoded);
    }
    Queue(decoded);
    if (keys_.empty() && got.ended && !decoder_.HasPending()) {
      if (headless_) throw ScriptExhausted{};
      EndProgram(kExitBreak);  // the terminal is gone, or the redirected keys ran out
    }
  }
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace platform
