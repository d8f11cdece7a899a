// The armour dye page: one row per armour piece of the preview (head, torso, legs, hands, feet)
// with its icon and the eight creation dyes. Picking a dye for the head also ticks "ShowHead", so
// the player sees the helm in its new colour. Pieces that take no dye (the helms of two
// professions) show no picker.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/UiMsg.h"

namespace CrItemColorDetail {

// A page object creates five row frames and hands each its colour and item by message, the value
// packed into the data pointer. A row turns what happens in its picker and check box into
// notifications 7 and 8, which the page writes into the CrContext; rows hold no pointer to the
// context themselves. Changes come back as the CR_MSG messages the page registers for, and it then
// sends the affected rows their state again. Both window procedures hand these messages to
// OnMessage only once an instance exists.
constexpr uint32_t ROWS = 5;
constexpr uint32_t DYES = 8;
// The page's Send calls write these three ids out as 86, 87 and 88, so a change here has to be
// made there as well.
constexpr uint32_t ROW_MSG_COLOUR = 86;
constexpr uint32_t ROW_MSG_ITEM = 87;
constexpr uint32_t ROW_MSG_REDRAW = 88;
// This child exists only in the row of slot 0; OnNotify takes its presence as the sign that the
// row is the head's.
constexpr uint32_t ROW_CHILD_SHOW_HEAD = 0;
constexpr uint32_t ROW_CHILD_ICON = 1;
constexpr uint32_t ROW_CHILD_COLOURS = 2;
constexpr uint32_t NOTIFY_SHOW_HEAD = 7;
// This 8 goes from a row to the page. The 8 and 9 that a row receives from its check box are
// another set and mean ticked and unticked.
constexpr uint32_t NOTIFY_DYE = 8;
constexpr uint32_t PICK_SOUND = 175330;
constexpr float ROW_FADE_SECONDS = 0.25f;
constexpr float ROW_DIM = 0.1f;
constexpr uint32_t LABEL_FLAGS_MSG = 91;
constexpr uint32_t LABEL_FLAGS = 16;
constexpr uint32_t LABEL_COLOUR_MSG = 90;
constexpr GrColor LABEL_COLOUR = 0xFFFFEAB8;

struct RowDef {
    const char16_t* name;
    const char16_t* label;
    uint32_t text;
};
const RowDef ROW_DEFS[ROWS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};

// {slot, index} of notification 8.
struct DyePick {
    uint32_t slot;
    // A position in the picker, 0 to 7, and not a colour; the page turns it into one with Dye
    // before storing it.
    uint32_t index;
};

bool NoHelmProfession(uint32_t profession) {
    return profession == 6 || profession == 9;
}

uint32_t Dye(uint32_t index) {
    return ConstItemColorGetCreateDye(index);
}

uint32_t CrShowHeadProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            CtlBtnSetCodedText(hdr.frameId, TextEncodeId(409));
            return result;
        }
        case 96: {
            // The check box's metrics: a 16-unit box, two from its label.
            if (out) {
                // Copied out as three raw floats, so the caller's buffer needs room for twelve
                // bytes.
                const float metrics[3] = {16, 16, 2};
                memcpy(out, metrics, sizeof(metrics));
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

class CCrItemColorSlot : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The slot number travels in the pointer itself, so slot 0 arrives as a null pointer and
        // null is valid here.
        m_slot = uint32_t(uintptr_t(createParam));
        if (m_slot >= EQUIPMENT_SLOTS)
            AssertFailed("m_slot < EQUIPMENT_SLOTS", __FILE__, __LINE__);
        GmCtlItemImageCreateParam icon = {GM_CTL_ITEM_FLAG_NO_BACKGROUND_2, 0, 0, 0};
        const HFrame image =
            FrameCreate(m_frameId, 0, ROW_CHILD_ICON, GmCtlItemImageProc, &icon, u"ItemIcon");
        FrameSetMouseFlags(image, 0, ~0u);
        // The dyes are listed in index order because the picker reports a position, which the page
        // feeds back into Dye.
        uint32_t dyes[DYES];
        for (uint32_t i = 0; i < DYES; ++i)
            dyes[i] = Dye(i);
        GmCtlColorPickCreateParam pick = {dyes, 0, 0, DYES, 2, -1};
        FrameCreate(m_frameId, 256, ROW_CHILD_COLOURS, GmCtlColorPickProc, &pick, u"Colors");
        if (m_slot == 0) {
            FrameCreate(m_frameId, 0x10000, ROW_CHILD_SHOW_HEAD, CrShowHeadProc, nullptr, u"ShowHead");
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPickHead");
        } else {
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPick");
        }
        FrameRegisterMsg(m_frameId, UI_MSG_GAME_LINK_CLOSED);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode == ROW_CHILD_COLOURS && notify.notifyId == GMCTL_COLOR_PICK_NOTIFY_PICKED) {
            // The pick lives on the stack, so the receiver of notification 8 has to read it before
            // FrameNotify returns.
            DyePick pick = {m_slot, uint32_t(uintptr_t(notify.data))};
            FrameNotify(m_frameId, NOTIFY_DYE, &pick, nullptr);
            // In the head's row the box is ticked by code, and the page is told with the same
            // notification that a tick by the player leads to. The dye has already gone out by
            // then.
            if (const HFrame box = FrameGetChild(m_frameId, ROW_CHILD_SHOW_HEAD)) {
                CtlBtnSetChecked(box, true);
                FrameNotify(m_frameId, NOTIFY_SHOW_HEAD, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            }
        } else if (notify.childCode == ROW_CHILD_SHOW_HEAD &&
                   (notify.notifyId == 8 || notify.notifyId == 9)) {
            CrPlaySound(PICK_SOUND);
            // Ticked sends 1 and unticked sends 0, which is a null pointer, so the page must read
            // null as "hide" and not as missing data.
            FrameNotify(m_frameId, NOTIFY_SHOW_HEAD, reinterpret_cast<void*>(uintptr_t(notify.notifyId == 8)),
                        nullptr);
        }
    }
    void OnMessage(uint32_t msgId, const void* data) {
        switch (msgId) {
            case ROW_MSG_COLOUR:
                SelectColour(uint32_t(uintptr_t(data)));
                break;
            case ROW_MSG_ITEM:
                ShowItem(uint32_t(uintptr_t(data)));
                break;
            case ROW_MSG_REDRAW: {
                const HFrame icon = FrameGetChild(m_frameId, ROW_CHILD_ICON);
                if (!icon)
                    AssertFailed("itemIcon", __FILE__, __LINE__);
                FrameInvalidateContent(icon);
                break;
            }
            case UI_MSG_GAME_LINK_CLOSED:
                // With item 0 the noHelm test fails, so the picker is shown and the row goes back
                // to the standard form for its slot.
                ShowItem(0);
                break;
            default:
                break;
        }
    }

private:
    // Finds the picker position of a colour: if it equals Dye(3), the picker is sent the eight
    // dyes again with 3 as the chosen one. A colour that is none of the eight sends nothing and
    // leaves the earlier choice in place.
    void SelectColour(uint32_t colour) {
        for (uint32_t i = 0; i < DYES; ++i) {
            if (Dye(i) == colour) {
                // Showing the context's colour is no pick: choose it without telling the row.
                uint32_t dyes[DYES];
                for (uint32_t j = 0; j < DYES; ++j)
                    dyes[j] = Dye(j);
                GmCtlColorPickColors colors = {dyes, int32_t(i)};
                FrameSendMsg(FrameGetChild(m_frameId, ROW_CHILD_COLOURS), GMCTL_COLOR_PICK_MSG_SET_COLORS,
                             &colors, nullptr);
                return;
            }
        }
    }
    void ShowItem(uint32_t item) {
        GmCtlItemImageSetItem(FrameGetChild(m_frameId, ROW_CHILD_ICON), item);
        const HFrame colours = FrameGetChild(m_frameId, ROW_CHILD_COLOURS);
        // The order of the tests matters: the profession is asked only of a non-zero item that
        // ItemCliValidate accepts. Slots other than the head keep their picker whatever the item.
        const bool noHelm =
            item && m_slot == 0 && ItemCliValidate(item) && NoHelmProfession(ItemCliGetProfession(item));
        FrameShow(colours, !noHelm);
        FrameApplyForm(m_frameId, noHelm        ? u"CharCreate-ItemColorNoHelmColor"
                                  : m_slot == 0 ? u"CharCreate-ItemColorPickHead"
                                                : u"CharCreate-ItemColorPick");
        FrameRelayout(m_frameId);
    }

    uint32_t m_slot = 0;
};

// The four messages named here end with 0. Until *hdr.param holds an instance they fall through to
// the helper, so OnMessage cannot run without an object.
uint32_t CrItemColorSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if ((hdr.msgId == ROW_MSG_COLOUR || hdr.msgId == ROW_MSG_ITEM || hdr.msgId == ROW_MSG_REDRAW ||
         hdr.msgId == UI_MSG_GAME_LINK_CLOSED) &&
        hdr.param && *hdr.param) {
        UiCtlInstanceGet<CCrItemColorSlot>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CCrItemColorSlot>(hdr, data, out);
}

class CCrItemColor : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("m_context", __FILE__, __LINE__);
        m_context = static_cast<CrContext*>(createParam);
        for (uint32_t slot = 0; slot < ROWS; ++slot) {
            const HFrame row = FrameCreate(m_frameId, 0, slot, CrItemColorSlotProc,
                                           reinterpret_cast<void*>(uintptr_t(slot)), ROW_DEFS[slot].name);
            FrameSubclass(row, UiCtlTipProc, 0);
            // The label's child code is the slot plus five, so the one for Feet is 9. OnNotify
            // relies on this to ignore the labels.
            const HFrame label =
                FrameCreate(m_frameId, 0, slot + ROWS, UiCtlTipTextProc, nullptr, ROW_DEFS[slot].label);
            FrameSubclass(label, CrLabelPlateProc, 0);
            FrameSetTextStyle(label, 8);
            FrameSendMsg(label, LABEL_COLOUR_MSG, reinterpret_cast<void*>(uintptr_t(LABEL_COLOUR)), nullptr);
            FrameSendMsg(label, LABEL_FLAGS_MSG, reinterpret_cast<void*>(uintptr_t(LABEL_FLAGS)), nullptr);
            CtlTextSetCodedText(label, TextEncodeId(ROW_DEFS[slot].text));
            // The row was created with nothing but its slot number, so it gets its colour and item
            // here; later changes reach it through OnMessage.
            Send(slot, 86, m_context->GetColour(slot));
            Send(slot, 87, CrContext::ColourSlotItem(slot));
            DefaultOpacity(slot);
        }
        for (uint32_t id : {CR_MSG_SEX_CHANGED, CR_MSG_EQUIP_SLOT_CHANGED, CR_MSG_PROFESSION_CHANGED,
                            uint32_t(FRAME_MSG_MOUSE_FOCUS_CHANGED)})
            FrameRegisterMsg(m_frameId, id);
        ApplyGroupForm();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode >= ROWS)
            return;
        if (m_context->GetState() == CR_STATE_BODY)
            CrPlaySound(PICK_SOUND);
        if (notify.notifyId == NOTIFY_SHOW_HEAD) {
            if (notify.data)
                m_context->SetOptions(CR_OPTION_SHOW_HELM);
            else
                m_context->ClearOptions(CR_OPTION_SHOW_HELM);
        } else if (notify.notifyId == NOTIFY_DYE && notify.data) {
            const auto* pick = static_cast<const DyePick*>(notify.data);
            if (pick->index < DYES)
                m_context->SetColour(pick->slot, Dye(pick->index));
        }
    }
    // With no new focus the rows keep their opacity. Otherwise each row gets a fade: with the
    // pointer on the torso's icon, row 1 goes from 0.1 to 1 and the other four go from 1 to 0.1. A
    // focus outside the rows dims all five.
    void OnMouseFocusChanged(const FrameMouseFocusChange& change) {
        if (!change.newFocus)
            return;
        for (uint32_t slot = 0; slot < ROWS; ++slot) {
            const HFrame row = FrameGetChild(m_frameId, slot);
            if (!row)
                continue;
            const bool pointed = row == change.newFocus || FrameIsAncestorOf(row, change.newFocus);
            if (pointed)
                FrameFadeOpacity(row, ROW_DIM, 1, ROW_FADE_SECONDS, 0);
            else
                FrameFadeOpacity(row, 1, ROW_DIM, ROW_FADE_SECONDS, 0);
        }
    }
    void OnMessage(uint32_t msgId, const void* data) {
        switch (msgId) {
            case CR_MSG_SEX_CHANGED:
                for (uint32_t slot = 0; slot < ROWS; ++slot) {
                    if (!FrameGetChild(m_frameId, slot))
                        AssertFailed("slotFrame", __FILE__, __LINE__);
                    Send(slot, 88, 0);
                }
                break;
            case CR_MSG_EQUIP_SLOT_CHANGED: {
                // Missing data is turned into ROWS, so that the one range check below drops it
                // together with slots that have no row.
                const uint32_t slot = data ? *static_cast<const uint32_t*>(data) : ROWS;
                if (slot >= ROWS)
                    break;
                Send(slot, 87, CrContext::ColourSlotItem(slot));
                Send(slot, 86, m_context->GetColour(slot));
                Send(slot, 88, 0);
                break;
            }
            case CR_MSG_PROFESSION_CHANGED:
                for (uint32_t slot = 0; slot < ROWS; ++slot) {
                    if (const uint32_t item = CrContext::ColourSlotItem(slot)) {
                        Send(slot, 87, item);
                        Send(slot, 86, m_context->GetColour(slot));
                    } else {
                        // With no item the row has nothing to read a profession from, so the page
                        // chooses its form from the character's.
                        ApplyRowForm(slot);
                    }
                    DefaultOpacity(slot);
                    Send(slot, 88, 0);
                }
                ApplyGroupForm();
                break;
            case FRAME_MSG_MOUSE_FOCUS_CHANGED:
                if (data)
                    OnMouseFocusChanged(*static_cast<const FrameMouseFocusChange*>(data));
                break;
            default:
                break;
        }
    }

private:
    // The value travels in the pointer itself, so the receiver must not dereference it, and 0
    // arrives as null.
    void Send(uint32_t slot, uint32_t msg, uint32_t value) {
        FrameSendMsg(FrameGetChild(m_frameId, slot), msg, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    }
    void DefaultOpacity(uint32_t slot) {
        const float opacity = CrItemColorDefaultOpacity(m_context->GetProfession(), slot);
        // Both ends of the fade are equal, so the row is set to its level and does not move
        // towards it.
        FrameFadeOpacity(FrameGetChild(m_frameId, slot), opacity, opacity, ROW_FADE_SECONDS, 4);
    }
    void ApplyRowForm(uint32_t slot) {
        const bool noHelm = slot == 0 && NoHelmProfession(m_context->GetProfession());
        FrameApplyForm(FrameGetChild(m_frameId, slot), noHelm      ? u"CharCreate-ItemColorNoHelmColor"
                                                       : slot == 0 ? u"CharCreate-ItemColorPickHead"
                                                                   : u"CharCreate-ItemColorPick");
    }
    void ApplyGroupForm() {
        FrameApplyForm(m_frameId, NoHelmProfession(m_context->GetProfession())
                                      ? u"CharCreate-ItemColorGroupNoHelmColor"
                                      : u"CharCreate-ItemColorGroup");
    }

    // Borrowed from the creator and set once in OnCreate; nothing here frees it.
    CrContext* m_context = nullptr;
};

}  // namespace CrItemColorDetail

using namespace CrItemColorDetail;

// One row is lit by default: the torso for profession 6, the head for any other. Profession 6
// gives slot 1 an opacity of 1 and the other slots 0.1, while profession 9 still lights slot 0.
float CrItemColorDefaultOpacity(uint32_t profession, uint32_t slot) {
    const uint32_t lit = profession == 6 ? 1 : 0;
    return slot == lit ? 1.0f : ROW_DIM;
}

uint32_t CrItemColorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if ((hdr.msgId == CR_MSG_SEX_CHANGED || hdr.msgId == CR_MSG_EQUIP_SLOT_CHANGED ||
         hdr.msgId == CR_MSG_PROFESSION_CHANGED || hdr.msgId == FRAME_MSG_MOUSE_FOCUS_CHANGED) &&
        hdr.param && *hdr.param) {
        UiCtlInstanceGet<CCrItemColor>(hdr)->OnMessage(hdr.msgId, data);
        // A message with an id below FRAME_MSG_EX goes on to the instance helper as well; the
        // others stop here.
        if (hdr.msgId >= FRAME_MSG_EX)
            return 0;
    }
    return UiCtlInstance<CCrItemColor>(hdr, data, out);
}

uint32_t CrLabelPlateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
        return FrameDefProc(hdr, data, out);
    // The base builds the label's content first. The plate is added only when bit 0 of layers is
    // set, so other passes leave it out.
    const uint32_t result = FrameDefProc(hdr, data, out);
    const auto* p = static_cast<const FrameContentParams*>(data);
    if (p->layers & 1) {
        const GrRect plate = CrLabelPlateRect(p->width, p->height);
        UiCtlArt::Art(hdr.frameId, plate, CR_LABEL_PLATE_ART, 256, 64, 0, 0, 0);
    }
    return result;
}

// A label 100 wide and 20 high gives {-5, -8, 100, 20}: the first corner lies outside the frame's
// origin, and the other two values are the frame's own size.
GrRect CrLabelPlateRect(float width, float height) {
    return {-5, -8, width, height};
}
