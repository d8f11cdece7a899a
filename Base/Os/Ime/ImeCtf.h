// The text-services back end of the input-method layer, as the IMM32 back end calls it.
#pragma once

#include "Base/Os/Input/OsMsg.h"

#include <cstdint>

// True when the text services could be set up; else IMM32 serves every layout.
bool CtfInitialize();
void CtfAttachWindow(HOsWnd window);
void CtfDestroy();
void CtfEnable();
void CtfDisable();
void CtfSetFocus();
void CtfEndComposition();
void CtfSetText(const char16_t* text, uint32_t chars);
void CtfSetSelection(uint32_t caret, uint32_t a, uint32_t b);
void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
bool CtfGetMessage(OsMsg* msg);
bool CtfPeekMessage(OsMsg* msg);
bool CtfTestKeyDown(uint32_t wParam, uint32_t lParam);
bool CtfTestKeyUp(uint32_t wParam, uint32_t lParam);
void CtfSelectCandidate(uint32_t index);
void CtfCloseCandidates();
void CtfSetFullScreen(bool fullScreen);
