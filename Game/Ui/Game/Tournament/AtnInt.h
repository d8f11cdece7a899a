// What the tournament window's files share and nobody else needs.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Mission/MissionCli.h"

#include <cstdint>
#include <string>

constexpr uint32_t ATN_NO_TEXT = 100298;

// Margins lose the amount at the edges of the flags (0x01 y0, 0x04 x0, 0x08 x1, 0x10 y1), never
// past each other.
void AtnInset(Rect* margins, float amount, uint32_t flags);
// The detail's two text subclasses: a mark-up text and a static text, two units above and below.
uint32_t AtnMlTextInsetProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AtnTextInsetProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tournament's format text (its kind word and figures A and B).
std::u16string AtnFormatText(const MissionTournamentInfo& info, uint32_t formatKind);
// Placement input: the mask and the sizes it names.
inline FrameMarginsParams AtnParams(uint32_t mask, float width, float height) {
    FrameMarginsParams params{};
    params.inputMask = mask;
    params.width = width;
    params.height = height;
    return params;
}
// A coded text kept past the next encoding.
inline std::u16string AtnCopy(CodedString coded) {
    return coded ? std::u16string(coded) : std::u16string();
}
// Whether the notification is the press of the page's button with that child code.
bool AtnButtonPressed(const FrameNotifyData& notify, uint32_t childCode);
