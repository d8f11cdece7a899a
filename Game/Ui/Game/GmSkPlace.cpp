// The skill placement dialog: the new skill and the eight bar slots; the player picks the slot to
// replace and equips, or lets it be. The server hears the slot, or -1 however else it closes.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmSkDialogsInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstdio>

namespace {

// Runs the dialog in which a newly gained skill is put on one of the controlled agent's bar slots.
// Creation builds the card, texts, buttons and slot icons, then fills the slots from the
// character's skill bar, and a bar change message fills them again. A mouse press on a slot
// records it in SkPlace and enables the equip button. Equip sends that slot and destroys the
// frame, while cancel closes it, and the close handler answers -1. Slot icons get their own
// subclass proc, which enlarges the icon under the mouse and keeps its tooltip in step with its
// skill.
constexpr uint32_t SK_PLACE_NONE = 0xFFFFFFFF;
// Highlights a slot through one of the image control's marks: 1 sets it, 0 clears it.
constexpr uint32_t SK_SLOT_MSG_SELECTED = GM_CTL_SK_IMAGE_MSG_MARK_B;

struct SkPlace {
    HFrame frameId = 0;
    // Index of the bar slot picked, counted from 0. It is SK_PLACE_NONE until the first pick;
    // after that only another slot can replace it.
    uint32_t slot = SK_PLACE_NONE;
    uint32_t skillId = 0;
};

struct SkSlotIcon {
    bool hovered = false;
};

void* SkPlacePtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

HFrame SkPlaceText(HFrame id, uint32_t code, const char16_t* name, TextId text) {
    const HFrame frame = FrameCreate(id, 0, code, CtlTextProc, nullptr, name);
    TArray<char16_t> coded;
    CtlTextSetCodedText(frame, TextEncodeIdToBuffer(&coded, text));
    return frame;
}

// Also runs while the dialog is open, so every slot is sent a skill, empty ones included. With no
// controlled agent, or with an id beyond the skill table, the slot gets skill 0, which also clears
// its tooltip in SkillSlotIconProc.
void SkPlaceFillSlots(HFrame id) {
    const AgentId controlled = CharCliAgentGetControlled();
    for (uint32_t slot = 0; slot < SKILL_HOTKEYS; ++slot) {
        uint32_t skill = 0, copy = 0;
        if (controlled)
            CharCliSkillBarGetHotKey(controlled, slot, &skill, &copy);
        if (skill >= SKILL_COUNT)
            skill = 0;
        FrameSendMsg(FrameGetChild(id, GM_SK_PLACE_CHILD_SLOT_FIRST + slot), GM_CTL_SK_IMAGE_MSG_SET_SKILL,
                     SkPlacePtr(skill), nullptr);
    }
}

void SkPlaceCreate(const FrameMsgHdr& hdr, const GmSkPlaceCreate* create) {
    if (!create)
        AssertFailed("data.createParam", __FILE__, __LINE__);
    SkPlace* p = GmSkDialogObj<SkPlace>(hdr);
    const HFrame id = hdr.frameId;
    p->frameId = id;
    p->skillId = create->skillId;
    if (p->skillId >= SKILL_COUNT) {
        // The server named no skill the client knows: the dialog offers the slots for none.
        LogMsg(LOG_ERROR, "Skill placement: skill %u names no skill row; shown as none", p->skillId);
        p->skillId = 0;
    }
    // Decides between two wordings and two forms. The child for the "later" text exists only in
    // the owned case.
    const bool owned = create->owned != 0;
    const HFrame title = SkPlaceText(id, GM_SK_PLACE_CHILD_TITLE, u"TxtTitle", 870);
    FrameSetTextStyle(title, 8);
    SkPlaceText(id, GM_SK_PLACE_CHILD_LEARNED, u"TxtLearned", owned ? 871 : 56176);
    const HFrame card = FrameCreate(id, 0, GM_SK_PLACE_CHILD_CARD, GmCtlSkCardProc, nullptr, u"SkillInfo");
    FrameSubclass(card, UiCtlSelectionLookProc, 2);
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_AGENT, SkPlacePtr(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SKILL, SkPlacePtr(p->skillId), nullptr);
    SkPlaceText(id, GM_SK_PLACE_CHILD_NO_ROOM, u"TxtNoRoom", owned ? 872 : 56177);
    if (owned)
        SkPlaceText(id, GM_SK_PLACE_CHILD_LATER, u"TxtLater", 873);
    const HFrame equip =
        GmSkDialogButton(id, 0x44000, GM_SK_PLACE_CHILD_EQUIP, u"BtnEquip", owned ? 874 : 56175);
    // Stays disabled until SkPlaceChoose has a slot to send.
    FrameEnable(equip, false);
    GmSkDialogButton(id, 0x40000, GM_SK_PLACE_CHILD_CANCEL, u"BtnCancel", owned ? 875 : 24);
    const HFrame border =
        FrameCreate(id, 0, GM_SK_PLACE_CHILD_BORDER, GmCtlSelectionProc, nullptr, u"IconBorder");
    FrameSetMouseFlags(border, 0, ~0u);
    // The new skill's icon starts hidden and without a name; SkPlaceChoose gives it its place and
    // size once a slot is picked.
    const HFrame icon = FrameCreate(id, 0, GM_SK_PLACE_CHILD_NEW_ICON, GmCtlSkImageProc, nullptr, nullptr);
    FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SkPlacePtr(p->skillId), nullptr);
    FrameShow(icon, false);
    for (uint32_t slot = 0; slot < SKILL_HOTKEYS; ++slot) {
        char16_t name[16];
        char narrow[16];
        // Names run from SkillIcon1, one above the slot index. With one digit the text takes 11
        // characters including the terminator, so both 16-character buffers hold it. It is plain
        // ASCII, so the loop below can widen it character by character.
        std::snprintf(narrow, sizeof(narrow), "SkillIcon%u", slot + 1);
        uint32_t i = 0;
        for (; narrow[i]; ++i)
            name[i] = char16_t(narrow[i]);
        name[i] = 0;
        const HFrame slotIcon =
            FrameCreate(id, 0, GM_SK_PLACE_CHILD_SLOT_FIRST + slot, GmCtlSkImageProc, nullptr, name);
        // Must come before SkPlaceFillSlots: the subclass sets the tooltip when it sees the
        // set-skill message, so a slot filled earlier would have none.
        FrameSubclass(slotIcon, SkillSlotIconProc, 0);
        FrameSetTooltipPlacement(slotIcon, 12, 3, {-4, 0});
    }
    FrameSubclass(id, CtlDefDlgProc, 0);
    FrameApplyForm(id, owned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
    SkPlaceFillSlots(id);
    FrameRegisterMsg(id, UI_MSG_SKILL_BAR_CHANGED);
}

// Moves the choice to the pressed slot. The caller has checked that code lies in the slot range,
// otherwise the unsigned subtraction would give a meaningless index.
void SkPlaceChoose(SkPlace* p, HFrame slotIcon, uint32_t code) {
    const uint32_t slot = code - GM_SK_PLACE_CHILD_SLOT_FIRST;
    if (slot == p->slot)
        return;
    const HFrame id = p->frameId;
    FrameSendMsg(slotIcon, SK_SLOT_MSG_SELECTED, SkPlacePtr(1), nullptr);
    const HFrame icon = FrameGetChild(id, GM_SK_PLACE_CHILD_NEW_ICON);
    if (!icon)
        AssertFailed("unequipId", __FILE__, __LINE__);
    Vec2 position = {0, 0}, size = {0, 0};
    FrameGetGeometry(slotIcon, &position, &size, nullptr, nullptr);
    // Takes the slot's size and sits one slot height plus 2 further along y: a slot at y 40 with
    // height 64 puts the icon at 106.
    FrameSetRect(icon, {position.x, position.y + size.y + 2}, size);
    FrameShow(icon, true);
    // On the first pick there is no earlier slot whose mark must be cleared. p->slot still holds
    // the old choice here, so it is updated last.
    if (p->slot != SK_PLACE_NONE)
        FrameSendMsg(FrameGetChild(id, GM_SK_PLACE_CHILD_SLOT_FIRST + p->slot), SK_SLOT_MSG_SELECTED,
                     SkPlacePtr(0), nullptr);
    FrameEnable(FrameGetChild(id, GM_SK_PLACE_CHILD_EQUIP), true);
    p->slot = slot;
}

void SkPlaceOnNotify(SkPlace* p, const FrameNotifyData* n) {
    // Slot children are handled completely here, so their other notifications never reach the
    // button checks below.
    if (n->childCode >= GM_SK_PLACE_CHILD_SLOT_FIRST &&
        n->childCode < GM_SK_PLACE_CHILD_SLOT_FIRST + SKILL_HOTKEYS) {
        if (n->notifyId == FRAME_NOTIFY_MOUSE_DOWN)
            SkPlaceChoose(p, n->childId, n->childCode);
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->childCode == GM_SK_PLACE_CHILD_EQUIP && p->slot != SK_PLACE_NONE) {
        // The answer goes out before the frame is destroyed, because the destroy handler frees p.
        // Destroying instead of closing keeps the -1 of the close handler from following the
        // chosen slot.
        CharCliSkillPlaceAnswer(p->slot);
        FrameDestroy(p->frameId);
    } else if (n->childCode == GM_SK_PLACE_CHILD_CANCEL) {
        FrameClose(p->frameId);
    }
}

}  // namespace

// Grows the rectangle by a tenth of its size on each side, so it becomes 1.2 times as large around
// the same centre: x from 0 to 50 becomes -5 to 55.
GrRect GmSkPlaceHoverRect(const GrRect& rect) {
    const float dx = (rect.x1 - rect.x0) / 10, dy = (rect.y1 - rect.y0) / 10;
    return {rect.x0 - dx, rect.y0 - dy, rect.x1 + dx, rect.y1 + dy};
}

// Watches messages on their way to the image control: apart from its own bookkeeping, each one
// still goes on to FrameDefProc.
uint32_t SkillSlotIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmSkDialogObj<SkSlotIcon>(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmSkDialogObjFree<SkSlotIcon>(hdr);
            break;
        case FRAME_MSG_MOUSE_FOCUS: {
            SkSlotIcon* s = GmSkDialogObj<SkSlotIcon>(hdr);
            s->hovered = data != nullptr;
            // The enlarged icon reaches over its neighbours, so it is raised above them while
            // hovered and put back afterwards. Invalidating the content makes it rebuild at the
            // new size.
            FrameSetSiblingLayer(hdr.frameId, s->hovered ? 1 : 0);
            FrameInvalidateContent(hdr.frameId);
            break;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            auto* params = static_cast<FrameContentParams*>(data);
            if (GmSkDialogObj<SkSlotIcon>(hdr)->hovered && params) {
                // Written as a negated comparison, so a rectangle with a NaN edge fails as well as
                // an inverted one.
                if (!(params->frameRect.x0 <= params->frameRect.x1 &&
                      params->frameRect.y0 <= params->frameRect.y1))
                    AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
                // Changed in place before FrameDefProc runs, so the content built further down the
                // chain uses the larger rectangle.
                params->frameRect = GmSkPlaceHoverRect(params->frameRect);
            }
            break;
        }
        case GM_CTL_SK_IMAGE_MSG_SET_SKILL: {
            const auto skill = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (skill) {
                // The tip is given the controlled agent as it is when the skill is set; a later
                // refill replaces it.
                const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_AGENT,
                                               CharCliAgentGetControlled(), 0};
                FrameSetTooltip(hdr.frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
            } else {
                FrameClearTooltip(hdr.frameId);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t DlgSkillPlaceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The data of a create message points to the creation parameter's pointer, hence the
            // extra dereference. A null result is caught by the assertion in SkPlaceCreate.
            SkPlaceCreate(
                hdr, static_cast<const GmSkPlaceCreate*>(data ? *static_cast<void* const*>(data) : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmSkDialogObjFree<SkPlace>(hdr);
            break;
        case FRAME_MSG_CLOSE:
            CharCliSkillPlaceAnswer(uint32_t(-1));
            break;
        case FRAME_MSG_NOTIFY:
            SkPlaceOnNotify(GmSkDialogObj<SkPlace>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case UI_MSG_SKILL_BAR_CHANGED: {
            const auto* words = static_cast<const uint32_t*>(data);
            // The first word is the agent whose bar changed; bars of other agents are ignored, as
            // is 0, which would otherwise match having no controlled agent.
            if (words && words[0] && words[0] == CharCliAgentGetControlled())
                SkPlaceFillSlots(hdr.frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
