#include "platform/video/display.h"

#include <cstdlib>

namespace platform {
namespace {

DisplayDevice* installed = nullptr;
Word videoMode = 3;  // what a colour PC starts in

}  // namespace

DisplayDevice& Display() {
  if (installed == nullptr) std::abort();  // a program bug: no device installed at start-up
  return *installed;
}

void InstallDisplay(DisplayDevice* device) {
  installed = device;
  videoMode = 3;
}

void VideoWriteChar(char ch) {
  Display().WriteChar(static_cast<Byte>(ch));
}

void ClearWindow() {
  Display().ClearArea();
}

void ScrollRegionUp(int lines, int top, int left, int bottom, int right, Word attr) {
  Display().ScrollUp(lines, Rect{top, left, bottom, right}, static_cast<Byte>(attr));
}

void SetVideoMode(Word mode) {
  videoMode = mode & 0xFF;
  Display().SetMode(static_cast<Byte>(mode));
}

Word CurrentVideoMode() {
  return videoMode;
}

}  // namespace platform
