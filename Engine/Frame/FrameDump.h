// The visible interface written to a file for a program that watches the game from outside (the
// process tests, which see the window only through the display): every drawn frame with its
// rectangle in window pixels, its control class, enabled state and drawn text, then the lines the
// game adds. Off unless started; the program starts it from one switch of its environment.
//
// The file is text in UTF-8, one record a line, fields split by tabs, rewritten whole once a
// second (a new file renamed over the old, so a reader never sees half of one):
//   screen <width> <height>                                   the window's client area in pixels
//   input <count> <number>                                    key and button events taken; the
//                                                             dump's own number, 1 the first
//   frame <id> <parent> <code> <class> <x> <y> <w> <h> <enabled> <text>
//   fit <id> <whole> <x> <y> <w> <h> <needed>                  after a frame that lays text: 1 when
//                                                             every character was laid, the box
//                                                             the laid lines cover (measured with
//                                                             the font drawn), and the width the
//                                                             longest line would take unbroken
//   clip <id> <x> <y> <w> <h>                                  after a frame that its ancestors'
//                                                             clip rectangle cuts (a scrolled view,
//                                                             a window's client): the part of it
//                                                             that shows (0 wide or high: none)
// x, y are the top-left corner in window pixels (y down); enabled is 1 or 0; the text is what the
// frame draws, its lines joined by "\n", a tab written "\t" and a backslash "\\". Frames come in
// drawing order, the topmost last. The input count grows by one for every key pressed or released
// (Alt, Ctrl and Shift aside, and no auto-repeats) and every mouse button pressed or released that
// the frame system took; a watcher that counts what it sent knows from a dump whose count has caught
// up that the dump shows the interface after that input, so it can tell that nothing happened;
// what the input set off over the frames after it shows in a dump of a higher number.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct FrameDumpOps {
    // A short name of the frame's control class; null for a frame of no known control ("Frame").
    const char* (*className)(HFrame frameId);
    // The frame's text when it draws none on its own layers (null: none).
    void (*text)(HFrame frameId, TArray<char16_t>* text);
    // Lines of the game's own, appended after the frames, each ending in '\n'.
    void (*extraLines)(TArray<char>* out);
};

// Starts writing the dump to path (kept) four times a second; ops may be null.
void FrameDumpStart(const char16_t* path, const FrameDumpOps* ops);
void FrameDumpStop();
bool FrameDumpIsActive();
// The dump as the file receives it.
void FrameDumpFormat(TArray<char>* out);
// Appends a text field: UTF-8 with newlines, tabs and backslashes escaped.
void FrameDumpAppendText(TArray<char>* out, const char16_t* text, uint32_t length);
void FrameDumpAppendNumber(TArray<char>* out, int64_t value);
// The render step's share: after seconds of rendering the file is written again.
void FrameDumpRenderDone(float seconds);
// Window pixels (top-left origin) of a point in interface units.
void FrameDumpUnitsToPixels(float x, float y, int32_t* px, int32_t* py);
