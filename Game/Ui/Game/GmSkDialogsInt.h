// What the skill dialogs share: their buttons and the row of two buttons at the bottom.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <algorithm>
#include <new>

// A dialog's instance in its class parameter slot: made by the first call on FRAME_MSG_CREATE (a
// second create asserts), found on every later message.
template <typename T>
T* GmSkDialogObj(const FrameMsgHdr& hdr) {
    void*& slot = *hdr.param;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        if (slot)
            AssertFailed("!obj", __FILE__, __LINE__);
        slot = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
    } else if (!slot) {
        AssertFailed("ptr", __FILE__, __LINE__);
    }
    return static_cast<T*>(slot);
}

// Frees it on FRAME_MSG_DESTROY.
template <typename T>
void GmSkDialogObjFree(const FrameMsgHdr& hdr) {
    if (T* obj = static_cast<T*>(*hdr.param)) {
        obj->~T();
        MemFree(obj);
        *hdr.param = nullptr;
    }
}

// A game button with its text.
inline HFrame GmSkDialogButton(HFrame id, uint32_t style, uint32_t code, const char16_t* name, TextId text) {
    const HFrame button = FrameCreate(id, style, code, UiCtlBtnProc, nullptr, name);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, text));
    return button;
}

// Two buttons side by side at the bottom right, each at least minWidth wide; the margins start at
// the client rectangle and lose the taller button's height at the bottom.
inline void GmSkDialogButtonRow(HFrame id, uint32_t right, uint32_t left, float minWidth,
                                const FrameSizeMsg* size, Rect* margins) {
    *margins = {0, 0, size->width, size->height};
    FrameMarginsParams buttons = {FrameMarginsParams::INPUT_WIDTH_MIN, minWidth, 0, 0, 0, 0, 0};
    float row = 0;
    for (const uint32_t code : {right, left}) {
        FramePlaceInMargins(FrameGetChild(id, code), 0x89, margins, &buttons);
        row = std::max(row, buttons.placedHeight);
    }
    margins->x1 = size->width;
    margins->y0 += row;
}
