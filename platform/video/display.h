// The Display module: the video output the programs write through, and the current text
// attribute that every character written, every area cleared and every frame drawn uses.
#pragma once

#include "platform/core/pc.h"

namespace platform {

// The current text attribute; only its low 8 bits reach the screen. 07H at start-up.
inline Word TextAttribute = kNormalAttribute;

// Where video output goes: the emulated PC screen (zankit, tests) or the user's terminal as a
// stream (cymbrel).
class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  // One character at the cursor of the current area, in TextAttribute; control characters act
  // (1EH ends the line, 0CH clears the area, CR, LF, BS, BEL, TAB).
  virtual void WriteChar(Byte ch) = 0;
  // Blanks the current area in TextAttribute and puts the cursor at its top-left.
  virtual void ClearArea() = 0;
  // Video BIOS scroll up (function 06H) on a rectangle; 0 lines, or as many as it has, blank it.
  virtual void ScrollUp(int lines, Rect rect, Byte attr) = 0;
  // Video BIOS mode set (function 00H) with the mode's low 8 bits.
  virtual void SetMode(Byte mode) = 0;
  // Makes everything written so far visible; called before the program waits for a key.
  virtual void Flush() = 0;
  // A child program that was handed the user's terminal has ended, and the terminal's modes and
  // colours have been reset after it.
  virtual void ChildEnded() {}
};

DisplayDevice& TheDisplay();
// The program installs its device once at start (tests install a fresh one each). Not owned.
void InstallDisplay(DisplayDevice* device);

// TextAttribute and the video mode as at start: 07H and mode 3.
void ResetVideoState();

void VideoWriteChar(char ch);
void ClearWindow();
void ScrollRegionUp(int lines, int top, int left, int bottom, int right, Word attr);
void SetVideoMode(Word mode);
Word CurrentVideoMode();

}  // namespace platform
