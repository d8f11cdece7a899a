// What the guild window's files share: small text and button makers, the category layout and the
// routing of broadcasts to an instance.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"

#include <cstdint>

namespace GuildUi {

// A category tells the list of categories about its rows; the list of categories is a plain
// frame list, so these stay clear of the selection list's own codes.
enum : uint32_t {
    CATEGORY_NOTIFY_SELECTED = 20,
    CATEGORY_NOTIFY_CLEARED = 21,
    CATEGORY_NOTIFY_ACTIVATED = 22,
};

// Frame procedures take small values in place of their data pointer.
inline uint32_t Value(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
inline void* AsData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
// A static text child with a coded text (null: none yet).
// Children carry the names their forms place them by.
HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, FrameProc proc, const char16_t* coded,
                const char16_t* name = nullptr);
void SetText(HFrame text, const char16_t* coded);
void SetColor(HFrame text, uint32_t color);
// A game button labelled with a text id.
HFrame MakeButton(HFrame parent, uint32_t style, uint32_t code, uint32_t textId,
                  const char16_t* name = nullptr);
// A scrolled view as the child code (in the framed panel when asked) holding a frame list of the
// procedure and style; the list is returned.
HFrame MakeListView(HFrame parent, uint32_t code, FrameProc listProc, uint32_t listStyle, bool framed,
                    const char16_t* name = nullptr);
// The code's own placement of a child, kept for the children that no served form places.
void Place(HFrame child, const Vec2& position, const Vec2& size);
// The list held by the child of that code (a scrolled view's page).
HFrame ListOf(HFrame parent, uint32_t code);
void SetButtonText(HFrame button, uint32_t textId);
// A confirmation: the game's message box with buttons 25 (yes, notification 12) and 26 (no, 10).
HFrame MakeConfirm(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded);
// A text id alone, or with one literal (kind 7) when the literal is not empty.
const char16_t* TextWithName(TArray<char16_t>* buffer, uint32_t textId, const char16_t* name);
// The {name (kind 7), tag (kind 8)} line of a guild; empty name and tag while its record is away.
const char16_t* GuildTitle(TArray<char16_t>* buffer, uint32_t guildId);
// Lays the children out top to bottom with the given heights (0: measured) in the width.
void StackChildren(HFrame parent, const uint32_t* codes, uint32_t count, float width, float height);
// Lays the frame's children out again after some were shown, hidden, made or destroyed: the frame's
// own size message runs even though its size stays, since that is where the code places them.
void RelayoutChildren(HFrame frame);
// Shows and enables a child, when it exists.
void ShowEnable(HFrame parent, uint32_t code, bool shown, bool enabled);

// The instance a frame's class of that procedure keeps, or null (no frame, no such class).
template <class T>
T* InstanceOf(HFrame frame, FrameProc proc) {
    void* instance = frame ? FrameGetClassInstance(frame, proc) : nullptr;
    return instance ? static_cast<T*>(static_cast<CCtlInstance*>(instance)) : nullptr;
}

// A procedure whose instance takes the broadcasts it registered through OnMessage(id, data).
template <class T, size_t N>
uint32_t RouteMessages(const uint32_t (&msgs)[N], const FrameMsgHdr& hdr, void* data, void* out) {
    for (uint32_t msg : msgs)
        if (hdr.msgId == msg) {
            UiCtlInstanceGet<T>(hdr)->OnMessage(msg, data);
            return 0;
        }
    return UiCtlInstance<T>(hdr, data, out);
}

// A collapsible category (of members or of guilds): the header on top, then indented by 16 the
// note, the invite editor and the list, whichever are shown.
void CategorySize(HFrame category, const FrameSizeMsg& size);
void CategoryMeasure(HFrame category, FrameMeasureMsg* msg);
void CategoryShowBody(HFrame category, bool open);
// The header opened or closed: the category's bit in the remembered mask follows.
void CategoryToggle(HFrame category, uint32_t* mask, uint32_t bit, bool open);

}  // namespace GuildUi
