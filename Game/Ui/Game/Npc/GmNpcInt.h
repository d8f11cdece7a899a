// What the module's windows share: their instances, the fade of previews, the doll and the
// equipped items, their buttons, the icon pickers' view and the procedure of a window that keeps one
// instance.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <new>

// A preview's fade from one opacity to another, stepped by timer 0 every NPC_FADE_STEP seconds.
constexpr uint32_t NPC_FADE_TIMER = 0;
constexpr float NPC_FADE_STEP = 0.01666f;
struct NpcFade {
    float elapsed = 0;
    float duration = 0;
    float from = 0;
    float to = 0;
    float Step(float seconds) {
        elapsed = std::min(duration, elapsed + seconds);
        return duration > 0 ? from + (to - from) * elapsed / duration : to;
    }
    bool Done() const { return elapsed >= duration; }
    // From 0 to 1 over a second, the timer restarted.
    void Start(HFrame frame) {
        *this = {0, 1, 0, 1};
        FrameKillTimer(frame, NPC_FADE_TIMER);
        FrameSetTimer(frame, NPC_FADE_TIMER, NPC_FADE_STEP);
    }
};

inline void NpcDollSend(HFrame doll, uint32_t msg, const void* data) {
    FrameSendMsg(doll, msg, const_cast<void*>(data), nullptr);
}

// A large preview doll: taken by the mouse, on the grey backdrop, turnable, framed by the preset,
// and told of the controlled character's equipment changes.
inline void NpcPreviewSetUp(HFrame doll, uint32_t preset) {
    FrameSetMouseFlags(doll, 9, 0);
    const GmDollBackground background{0xFF808080, 0};
    NpcDollSend(doll, DOLL_MSG_BACKGROUND, &background);
    const GmDollView view{1, 1, 0};
    NpcDollSend(doll, DOLL_MSG_VIEW, &view);
    const GmDollPreset framing{preset, 1};
    NpcDollSend(doll, DOLL_MSG_PRESET, &framing);
    FrameRegisterMsg(doll, UI_MSG_ITEM_EQUIPPED);
    FrameRegisterMsg(doll, UI_MSG_ITEM_UNEQUIPPED);
}

// The controlled character's equipped item in a slot, 0 for none or before the inventory came.
inline uint32_t NpcEquippedItem(uint32_t slot) {
    if (!ItemCliHasInventory())
        return 0;
    const uint32_t inventory = ItemCliGetInventoryId();
    bool active = false;
    return inventory ? ItemCliGetEquippedItem(inventory, slot, &active) : 0;
}

inline HFrame NpcButton(HFrame parent, uint32_t style, uint32_t code, const char16_t* name, uint32_t text) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, name);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, text));
    return button;
}

// A picker's scrolling row of icons (child 0, "Icons"), laid out side by side from the left.
void StylistIconsArrange(TArray<HFrame>* items, const FrameSizeMsg* size);
void StylistIconsMeasure(TArray<HFrame>* items, FrameMeasureMsg* measure);
inline HFrame NpcIconsView(HFrame picker) {
    const HFrame view = FrameCreate(picker, 0xA000, 0, CtlViewProc, nullptr, u"Icons");
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    const HFrame list = CtlViewGetPage(view);
    FrameSendMsg(list, 98, reinterpret_cast<void*>(&StylistIconsArrange), nullptr);
    FrameSendMsg(list, 99, reinterpret_cast<void*>(&StylistIconsMeasure), nullptr);
    FrameApplyForm(picker, u"GmView-StylistOptions");
    return list;
}
inline HFrame NpcIconsList(HFrame picker) {
    const HFrame view = FrameGetChild(picker, 0);
    return view ? CtlViewGetPage(view) : 0;
}

// A layout that places the children (place) or only answers the height they take at a width.
using NpcLayoutProc = float (*)(HFrame frame, float width, float height, bool place);
// FRAME_MSG_SIZE places by the layout, FRAME_MSG_MEASURE answers the offered width and the layout's
// height; false for other messages.
inline bool NpcSizeOrMeasure(const FrameMsgHdr& hdr, void* data, NpcLayoutProc layout) {
    if (hdr.msgId == FRAME_MSG_SIZE) {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        layout(hdr.frameId, size->width, size->height, true);
        return true;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        *m->result = {m->width, layout(hdr.frameId, m->width, 0, false)};
        return true;
    }
    return false;
}

// A window's procedure: T made by create on FRAME_MSG_CREATE (with the create parameter), its
// children's notifications to notify, freed on FRAME_MSG_DESTROY.
template <class T>
uint32_t NpcWindowProc(const FrameMsgHdr& hdr, void* data, void* out,
                       void (*create)(const FrameMsgHdr&, void*),
                       void (*notify)(T*, const FrameNotifyData*)) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            create(hdr, data ? *static_cast<void**>(data) : nullptr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<T>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (hdr.param && *hdr.param) {
                notify(GmCtlObjOf<T>(hdr), static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
