/*
 * Forwards video output to one installed device and keeps the number of the mode last set.
 * Characters and clears carry no attribute, since the device takes TextAttribute itself, while a
 * scroll passes one. A device has to be installed before any output, or TheDisplay aborts.
 */
#include "platform/video/display.h"

#include <cstdlib>

namespace platform {
namespace {

DisplayDevice* installed = nullptr;
constexpr Word kStartVideoMode = 3;  // what a colour PC starts in
Word videoMode = kStartVideoMode;

}  // namespace

DisplayDevice& TheDisplay() {
  if (installed == nullptr) std::abort();  // a program bug: no device installed at start-up
  return *installed;
}

void InstallDisplay(DisplayDevice* device) {
  installed = device;
}

void ResetVideoState() {
  TextAttribute = kNormalAttribute;
  // Only the record changes here; the device gets no SetMode.
  videoMode = kStartVideoMode;
}

void VideoWriteChar(char ch) {
  TheDisplay().WriteChar(static_cast<Byte>(ch));
}

void ClearWindow() {
  TheDisplay().ClearArea();
}

void ScrollRegionUp(int lines, int top, int left, int bottom, int right, Word attr) {
  TheDisplay().ScrollUp(lines, Rect{top, left, bottom, right}, static_cast<Byte>(attr));
}

void SetVideoMode(Word mode) {
  videoMode = mode & 0xFF;
  TheDisplay().SetMode(static_cast<Byte>(mode));
}

Word CurrentVideoMode() {
  return videoMode;
}

}  // namespace platform
