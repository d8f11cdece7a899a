// The interface dump of the running game (see Engine/Frame/FrameDump.h): a program that watches
// the game from outside names a file in VH_UI_DUMP, and the game rewrites it each second with its
// visible frames and, while a game view draws, the people on screen:
//   self <agent>                       the controlled character
//   target <agent>                     the current target (0: none)
//   agent <id> <type> <x> <y> <shown> <name>
//   pregame <at rest>                  while the pre-game scene shows: 1 once its camera has come
//                                      to rest at its targets, 0 while it still moves
//   dialog <row> <frame> <name>        every row of the game view's floating dialog table while a
//                                      game view stands: its window's frame (0: not open) and the
//                                      row's name
//   caption <frame> <y> <height>       a game window's caption, the band along its top where a
//                                      drag takes it and its title is drawn: its first pixel row
//                                      and its height in rows
// x, y are the agent's feet in window pixels (top-left origin) as the last drawn view placed
// them; shown is 1 when that point lies inside the view; the name is empty until decoded.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// The game view's lines, written by the library that owns its table; set once by the wiring.
using UiDumpLinesProc = void (*)(TArray<char>* out);
void UiDumpSetGameLines(UiDumpLinesProc lines);
// Reads VH_UI_DUMP once and starts the dump when it names a file.
void UiDumpStart();
void UiDumpStop();
// The game view's render step, with its camera applied: places the agents on screen.
void UiDumpNoteView();
// The frame class names the dump writes (tests).
const char* UiDumpClassName(uint32_t frameId);
void UiDumpAgentLines(TArray<char>* out);
// The caption lines of the visible game windows.
void UiDumpCaptionLines(TArray<char>* out);
