// The attribute list and its rank buttons. A click goes straight to the character client, which
// changes the rank at once, tells the server and announces the change; the rows refresh on that
// announcement, not on the click.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Attrib/AttribObj.h"
#include "Game/Ui/Game/Controls/GmCharStat.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace attriblist {

// Shows an agent's attributes as a list of rows, with buttons to lower and raise a rank, the rank
// itself and the name. ATTRIB_LIST_MSG_SET_AGENT picks the agent, Rebuild enumerates its listed
// attributes and AddRow adds an item for each, whose ItemProc creates the row's controls. A
// control keeps its agent and attribute in a RowCtl and reads the current figures from the
// character client when it refreshes, so no rank or cost is cached here. The list adds and removes
// rows on client notices, while the controls listen for notices on their own. The buttons share
// one image list, kept by a count of live buttons.
constexpr TextId TEXT_NUMBER = 4;
// While the map flags hold this bit, RefreshButton greys out raising everywhere but in an outpost.
constexpr uint32_t MAP_FLAG_NO_RAISE = 0x40000;
// The two kinds also serve as numbers: AttribRankImage multiplies the kind by 4 to find its group
// of images, so they must stay 0 and 1 in step with the art.
constexpr uint32_t KIND_DEC = 0;
constexpr uint32_t KIND_INC = 1;

struct ListObj {
    HFrame frame;
    // Zero means no agent: Rebuild then leaves the list empty and the notice handlers do nothing.
    AgentId agent;
};

// A rank button or the rank display: the agent and the attribute it shows.
struct RowCtl {
    // The control's own frame; the engine button or text it refreshes is child 0 of this frame.
    HFrame frame;
    AgentId agent;
    uint32_t attrib;
    // KIND_DEC or KIND_INC for a button; the rank display stores 0 and has no use for it.
    uint32_t kind;
};

// The buttons' eight images (state + 4 x kind), shared while any button exists.
HFrameImageList s_attribButtonImages;
// Goes up in a button's CREATE and down in its DESTROY; the image list is made on the step from 0
// to 1 and closed on the step back to 0.
uint32_t s_attribButtonCount;

// Reads one 32-bit word of a notice's payload. A null payload reads as 0, but the index is not
// checked, so the caller must know that the message carries that many words.
uint32_t ListWord(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

using AttribObj::Free;
using AttribObj::Get;
using AttribObj::Make;

// In CREATE the data points to a pointer to the creator's parameter, hence the double step. The
// callers read the result at once, so these controls must be created with an AttribRowParam.
const AttribRowParam* RowParam(void* data) {
    const auto* param = static_cast<const AttribRowParam*>(data ? *static_cast<void**>(data) : nullptr);
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    return param;
}

// The attribute's state; an agent the client keeps no attributes for reads as rank 0 with
// nothing to buy.
CharAttribEntry Entry(const RowCtl* ctl) {
    if (!CharCliAttribHasState(ctl->agent))
        return CharAttribEntry{ctl->attrib, 0, 0, 0, -1};
    return *CharCliAttribGet(ctl->agent, ctl->attrib);
}

// Whether an attribute notice (UI_MSG_ATTRIB_CHANGED) names the control's agent and attribute.
bool NamesRow(const RowCtl* ctl, const void* data) {
    // The controls register for the notice one by one, so a change to any attribute reaches them
    // all and each must pick out its own.
    const auto* notice = static_cast<const CharAttribNotice*>(data);
    return notice && notice->agent == ctl->agent && notice->entry && notice->entry->attrib == ctl->attrib;
}

// The callers pass a dx of -13, -46 and -79 for lower, raise and rank. The steps of 33 nearly
// cancel the 32 by which RowLayout moves each control to the right in a full-height row.
void SetTip(HFrame frame, const RowCtl* ctl, uint32_t styles, float dx) {
    const GmTipCharAttribParam param{ctl->agent, ctl->attrib};
    FrameSetTooltip(frame, styles, GmTipCharAttribProc, &param, sizeof(param));
    FrameSetTooltipPlacement(frame, 10, 5, Vec2{dx, 0});
}

void SetNumber(HFrame button, int32_t number) {
    TArray<char16_t> coded;
    // The cast turns a cost of -1 into 4294967295, but RefreshButton hides the button in that
    // case, so the figure is not seen.
    TextEncodeToBuffer(&coded, TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(number), TEXT_PARAM_END);
    CtlBtnSetCodedText(button, coded.Ptr());
}

// Works out label, visibility and enabling afresh from the client's state, so it needs nothing
// from the message that led to it and can be called at any time once the child button exists.
void RefreshButton(const RowCtl* ctl) {
    const HFrame button = FrameGetChild(ctl->frame, 0);
    if (!button)
        return;
    const CharAttribEntry entry = Entry(ctl);
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    bool shown, enabled;
    if (ctl->kind == KIND_DEC) {
        // Tests the base rank, not the effective one: with a baseValue of 0 and a value of 2 there
        // is nothing to lower and the button stays hidden.
        shown = entry.baseValue > 0;
        // Outside an outpost or an alt session the button remains visible with its number but is
        // greyed out.
        enabled = outpost || MissionCliIsAltSession();
        SetNumber(button, entry.costCurrent);
    } else {
        const int32_t cost = entry.costNext;
        // A next cost of -1 means there is no further rank to buy.
        shown = cost != -1;
        // With a cost of 4, 3 available points disable the button and 4 enable it. The points are
        // asked for only when the client has state for the agent.
        enabled = !(CharCliAttribHasState(ctl->agent) && CharCliAttribGetPointsAvail(ctl->agent) < cost) &&
                  !((MissionCliGetMapFlags() & MAP_FLAG_NO_RAISE) && !outpost);
        SetNumber(button, cost);
    }
    FrameShow(button, shown);
    FrameEnable(button, enabled);
}

// The rank button's skin over the engine button: its image in place of the background and its
// label in its colour and place.
uint32_t RankSkinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_ADD && hdr.msgId != 95)
        return FrameDefProc(hdr, data, out);
    const HFrame id = hdr.frameId;
    // The skin runs on the inner button, which has no RowCtl, so the kind comes from the user data
    // that ButtonProc sets before it attaches the skin.
    const uint32_t kind = FrameGetUserData(id);
    const bool enabled = FrameIsEnabled(id), hot = FrameHasMouseFocus(id) || FrameHasFocus(id);
    if (hdr.msgId == FRAME_MSG_ADD) {
        auto* add = static_cast<FrameAddMsg*>(data);
        // Only layer kind 0 is replaced; other layers, or a missing image list, fall through to
        // the default handling.
        if (add && add->kind == 0 && s_attribButtonImages) {
            // Centres a 32 by 32 square in the layer without scaling the image to the button: a
            // rect from 0,0 to 40,32 gives a square from 4,0 to 36,32.
            const float cx = (add->rect.x0 + add->rect.x1) / 2, cy = (add->rect.y0 + add->rect.y1) / 2;
            const GrRect square{cx - 16, cy - 16, cx + 16, cy + 16};
            FrameSetLayerImage(id, square, s_attribButtonImages,
                               AttribRankImage(kind, enabled, CtlBtnIsPushed(id), hot), add->layer,
                               add->model);
            return 0;
        }
    } else if (hdr.msgId == 95) {
        const auto* msg = static_cast<const FrameTextMsg*>(data);
        if (!msg)
            return 0;
        Vec2 size{0, 0};
        FrameGetGeometry(id, nullptr, &size, nullptr, nullptr);
        // The offset follows the mouse alone, whereas the label colour and the image also count
        // keyboard focus as hot.
        const Vec2 d = AttribRankLabelOffset(kind, enabled, CtlBtnIsPushed(id), FrameHasMouseFocus(id) != 0);
        // On a 32 by 32 raise button that is enabled, not pushed and not hot, the offset is 0,-2
        // and the label box runs from 0,-2 to 32,30.
        const float x0 = size.x / 2 - 16 + d.x, y0 = size.y / 2 - 16 + d.y;
        FrameSetText(id, msg->text, msg->length, GrRect{x0, y0, x0 + 32, y0 + 32}, msg->options | 5,
                     FRAME_TEXT_STYLE_DEFAULT, msg->flags | 0x40, AttribRankLabelColor(enabled, hot),
                     msg->params, msg->models, 6);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t ButtonProc(const FrameMsgHdr& hdr, void* data, void* out, uint32_t kind) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AttribRowParam* param = RowParam(data);
            RowCtl* ctl = Make<RowCtl>(hdr);
            *ctl = {hdr.frameId, param->agent, param->attrib, kind};
            // The test sees the count before the increment, so only the first live button loads
            // the images.
            if (!s_attribButtonCount++)
                s_attribButtonImages = FrameImageListCreateFromArt(17, 7, 18, {32, 32}, {128, 64},
                                                                   UiCtlArt::CPath(ATTRIB_BUTTON_ART), 8);
            // Child code 0 is what RefreshButton, the SIZE case and the click test in NOTIFY look
            // for.
            const HFrame button = FrameCreate(hdr.frameId, 0x40080, 0, CtlBtnProc, nullptr, nullptr);
            FrameSetUserData(button, kind);
            FrameSubclass(button, RankSkinProc, 0);
            // Needs both the filled RowCtl and the child button, so it comes after them.
            RefreshButton(ctl);
            SetTip(button, ctl, kind == KIND_DEC ? GM_TIP_CHAR_ATTRIB_LOWER : GM_TIP_CHAR_ATTRIB_RAISE,
                   kind == KIND_DEC ? -13.0f : -46.0f);
            // Available points decide whether a raise is affordable, so a button must refresh even
            // when another attribute was the one changed.
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_POINTS);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The slot is tested before Free, so a control that never got its object does not
            // lower a count it never raised.
            if (*hdr.param && !--s_attribButtonCount && s_attribButtonImages) {
                FrameImageListClose(s_attribButtonImages);
                s_attribButtonImages = nullptr;
            }
            Free(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame button = FrameGetChild(hdr.frameId, 0); button && size)
                FrameSetRect(button, {0, 0}, {size->width, size->height});
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const RowCtl* ctl = Get<RowCtl>(hdr);
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // An agent without attribute state has nothing to change, so its click is dropped
            // before it reaches the client.
            if (notify && notify->childCode == 0 && notify->notifyId == CTL_BTN_NOTIFY_CLICKED &&
                CharCliAttribHasState(ctl->agent)) {
                if (ctl->kind == KIND_DEC)
                    CharCliAttribDecrease(ctl->agent, ctl->attrib);
                else
                    CharCliAttribIncrease(ctl->agent, ctl->attrib);
            }
            break;
        }
        case UI_MSG_ATTRIB_POINTS: {
            const RowCtl* ctl = Get<RowCtl>(hdr);
            // This notice is matched by agent alone, so all the buttons of that agent refresh.
            if (ListWord(data, 0) == ctl->agent)
                RefreshButton(ctl);
            return 0;
        }
        case UI_MSG_ATTRIB_CHANGED: {
            const RowCtl* ctl = Get<RowCtl>(hdr);
            if (NamesRow(ctl, data))
                RefreshButton(ctl);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void RefreshLevel(const RowCtl* ctl) {
    const HFrame text = FrameGetChild(ctl->frame, 0);
    if (!text)
        return;
    const CharAttribEntry entry = Entry(ctl);
    // A negative effective rank shows as 0, and the colour is chosen from the clamped figure: a
    // value of -1 over a base of 0 counts as equal.
    const int32_t rank = std::max(entry.value, 0);
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(rank), TEXT_PARAM_END);
    CtlTextSetCodedText(text, coded.Ptr());
    // The colour compares effective with base rank: value 14 over base 12 shows 14 in the ABOVE
    // colour, value 10 over base 12 shows 10 in the BELOW colour.
    const uint32_t color = rank < entry.baseValue   ? ATTRIB_RANK_BELOW
                           : rank > entry.baseValue ? ATTRIB_RANK_ABOVE
                                                    : ATTRIB_RANK_EQUAL;
    FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
}

uint32_t LevelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlFrameProc;
            break;
        case FRAME_MSG_CREATE: {
            const AttribRowParam* param = RowParam(data);
            RowCtl* ctl = Make<RowCtl>(hdr);
            *ctl = {hdr.frameId, param->agent, param->attrib, 0};
            const HFrame text = FrameCreate(hdr.frameId, 0xa4000, 0, CtlTextProc, nullptr, nullptr);
            FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
            RefreshLevel(ctl);
            SetTip(hdr.frameId, ctl, GM_TIP_CHAR_ATTRIB_RANK, -79.0f);
            // The rank does not depend on unspent points, so the points notice is not needed here.
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (out)
                *static_cast<FrameInsets*>(out) = {0, 1, 0, 1};
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame text = FrameGetChild(hdr.frameId, 0); text && size)
                FrameSetRect(text, {0, -1}, {size->width, size->height});
            return 0;
        }
        case UI_MSG_ATTRIB_CHANGED: {
            const RowCtl* ctl = Get<RowCtl>(hdr);
            if (NamesRow(ctl, data))
                RefreshLevel(ctl);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A row lays its children out itself when no form places them: the buttons and the rank at the
// left, the name over the rest.
void RowLayout(HFrame row, const FrameSizeMsg* size) {
    // In a row 200 wide and 32 high the squares start at 0, 32 and 64, and the name starts at 100
    // with a width of 100. A lower row shrinks the squares with it, and a row too narrow for a
    // name gives it width 0.
    const float h = size->height, side = std::min(h, 32.0f);
    FrameSetRect(FrameGetChild(row, ATTRIB_ROW_DEC), {0, 0}, {side, side});
    FrameSetRect(FrameGetChild(row, ATTRIB_ROW_INC), {side, 0}, {side, side});
    FrameSetRect(FrameGetChild(row, ATTRIB_ROW_LEVEL), {2 * side, 0}, {side, side});
    FrameSetRect(FrameGetChild(row, ATTRIB_ROW_NAME), {3 * side + 4, 0},
                 {std::max(0.0f, size->width - 3 * side - 4), h});
}

uint32_t ItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AttribRowParam* param = RowParam(data);
            // The number is checked before it is used to look up the name and passed on to the
            // row's controls.
            if (param->attrib >= CHAR_ATTRIBS)
                AssertFailed("createParam.attrib < (unsigned)CHAR_ATTRIBS", __FILE__, __LINE__);
            AttribRowParam copy = *param;
            FrameCreate(hdr.frameId, 0, ATTRIB_ROW_DEC, AttribBtnDecProc, &copy, u"BtnDec");
            FrameCreate(hdr.frameId, 0, ATTRIB_ROW_INC, AttribBtnIncProc, &copy, u"BtnInc");
            FrameCreate(hdr.frameId, 0, ATTRIB_ROW_LEVEL, AttribLevelProc, &copy, u"Level");
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, ConstAttribGetName(copy.attrib));
            const HFrame name =
                FrameCreate(hdr.frameId, 0xa0000, ATTRIB_ROW_NAME, CtlTextProc, nullptr, u"Name");
            CtlTextSetCodedText(name, coded.Ptr());
            FrameSetMouseFlags(name, 0x10, 0);
            FrameSendMsg(name, 90, reinterpret_cast<void*>(uintptr_t(0xffffeab8)), nullptr);
            FrameSendMsg(name, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
            const GmTipCharAttribParam tip{copy.agent, copy.attrib};
            FrameSetTooltip(name, 0, GmTipCharAttribProc, &tip, sizeof(tip));
            FrameSetTooltipPlacement(name, 10, 3, Vec2{0, 0});
            // Comes last, once the children that the form may place exist.
            FrameApplyForm(hdr.frameId, u"Attributes-ListItem");
            break;
        }
        case FRAME_MSG_SIZE:
            RowLayout(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Takes the width offered and asks for 32 high, the height at which RowLayout's
            // squares reach their full size.
            if (m && m->result)
                *m->result = {m->width, 32.0f};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

HFrame List(const ListObj* obj) {
    return AttribListGetList(obj->frame);
}

void AddRow(const ListObj* obj, uint32_t attrib) {
    const HFrame list = List(obj);
    // The attribute number doubles as the item's id in the list, so a row that is already there is
    // found and not added twice. Callers can therefore ask for a row without checking first.
    if (!list || attrib >= CHAR_ATTRIBS || CtlFrameListGetItemFrameId(list, attrib))
        return;
    AttribRowParam param{obj->agent, attrib};
    CtlFrameListAddItem(list, 0, attrib, AttribListItemProc, &param);
}

void Rebuild(const ListObj* obj) {
    const HFrame list = List(obj);
    if (!list)
        return;
    // The old rows must go before the new ones are added: they hold the former agent in their
    // controls, and AddRow would skip any attribute that still had a row.
    FrameSendMsg(list, 86, nullptr, nullptr);
    if (!obj->agent || !CharCliAttribHasState(obj->agent))
        return;
    // The enumerator's cursor, which starts at 0 and is moved on by the call; a null entry ends
    // the loop.
    uint32_t index = 0;
    while (const CharAttribEntry* entry = CharCliAttribEnumListed(obj->agent, &index))
        AddRow(obj, entry->attrib);
}

uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            Make<ListObj>(hdr);
            const HFrame view = FrameCreate(hdr.frameId, 0x20280, 0, CtlViewProc, nullptr, nullptr);
            // The style leaves the view without the UiCtlFrameProc skin, for a list that should
            // have no panel of its own.
            if (!FrameTestStyles(hdr.frameId, ATTRIB_LIST_STYLE_NO_PANEL))
                FrameSubclass(view, UiCtlFrameProc, 0);
            CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_UNLISTED);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
            FrameRegisterMsg(hdr.frameId, UI_MSG_PROFESSIONS_SET);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame view = FrameGetChild(hdr.frameId, 0); view && size)
                FrameSetRect(view, {0, 0}, {size->width, size->height});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (const HFrame view = FrameGetChild(hdr.frameId, 0); view && m && m->result)
                *m->result = FrameMeasure(view, {m->width, m->height});
            return 0;
        }
        case ATTRIB_LIST_MSG_SET_AGENT: {
            ListObj* obj = Get<ListObj>(hdr);
            // The agent id travels in the pointer value itself, so data must not be dereferenced.
            const AgentId agent = AgentId(reinterpret_cast<uintptr_t>(data));
            // Setting the same agent again keeps the rows; later changes to that agent arrive
            // through the notices.
            if (agent != obj->agent) {
                obj->agent = agent;
                Rebuild(obj);
            }
            return 0;
        }
        case UI_MSG_ATTRIB_UNLISTED: {
            const ListObj* obj = Get<ListObj>(hdr);
            const HFrame list = List(obj);
            const uint32_t attrib = ListWord(data, 1);
            // Word 0 of the notice is the agent and word 1 the attribute. The removal message is
            // sent only for a row that exists.
            if (obj->agent && ListWord(data, 0) == obj->agent && list &&
                CtlFrameListGetItemFrameId(list, attrib))
                FrameSendMsg(list, 88, reinterpret_cast<void*>(uintptr_t(attrib)), nullptr);
            return 0;
        }
        case UI_MSG_ATTRIB_CHANGED: {
            const ListObj* obj = Get<ListObj>(hdr);
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            // Adds a row for an attribute that was not listed until now; an existing row is left
            // alone, since its controls refresh themselves on the same notice.
            if (obj->agent && notice && notice->agent == obj->agent && notice->entry)
                AddRow(obj, notice->entry->attrib);
            return 0;
        }
        case UI_MSG_PROFESSIONS_SET: {
            const ListObj* obj = Get<ListObj>(hdr);
            // New professions can change which attributes are listed, so the rows are enumerated
            // again as a whole.
            if (obj->agent && ListWord(data, 0) == obj->agent)
                Rebuild(obj);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace attriblist

// Gives 0 until the view exists, so callers must test the result before using it.
HFrame AttribListGetList(HFrame list) {
    const HFrame view = FrameGetChild(list, 0);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t AttribListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attriblist::Proc(hdr, data, out);
}

uint32_t AttribListItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attriblist::ItemProc(hdr, data, out);
}

// A frame procedure has no argument for the kind, so this wrapper and the next bind it for the
// shared ButtonProc.
uint32_t AttribBtnDecProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attriblist::ButtonProc(hdr, data, out, attriblist::KIND_DEC);
}

uint32_t AttribBtnIncProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attriblist::ButtonProc(hdr, data, out, attriblist::KIND_INC);
}

uint32_t AttribLevelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attriblist::LevelProc(hdr, data, out);
}

// Disabled wins over pushed, and pushed over hot. A pushed raise button gives 2 + 4 = 6 and a
// disabled one 7, the last of the eight images.
uint32_t AttribRankImage(uint32_t kind, bool enabled, bool pushed, bool hot) {
    const uint32_t state = !enabled ? 3 : pushed ? 2 : hot ? 1 : 0;
    return state + 4 * kind;
}

// Disabled wins over hot here as well; being pushed moves the label of a raise button but does not
// change its colour.
uint32_t AttribRankLabelColor(bool enabled, bool hot) {
    return !enabled ? 0xffa0a0a0 : hot ? 0xfffff5df : 0xfff0f0f0;
}

Vec2 AttribRankLabelOffset(uint32_t kind, bool enabled, bool pushed, bool hot) {
    // Pushing shifts only the raise label, from -2 to -3; the lower label stays at -1.
    float dx = hot ? -1.0f : 0.0f, dy = kind == 0 ? -1.0f : pushed ? -3.0f : -2.0f;
    // Added on top of the other shifts: a disabled raise button that is neither hot nor pushed
    // ends at -1,-3.
    if (!enabled) {
        dx -= 1.0f;
        dy -= 1.0f;
    }
    return {dx, dy};
}
