/*
 * Provides two frames and the texts behind them: a tooltip body that explains one attribute of an
 * agent, and a display of one character stat as a named number with a tooltip of its own. Each
 * frame procedure allocates a small state object on create, keeps it in *hdr.param and frees it on
 * destroy. That object says what is shown but holds no values; these are read from the character
 * client whenever a text or number is built. Change messages are compared with the object, and a
 * match rebuilds the whole text or sends the number again.
 */
#include "Game/Ui/Game/Controls/GmCharStat.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlStat.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace gmcharstat {

constexpr TextId TEXT_LINE_BREAK = 2;
constexpr TextId TEXT_UNKNOWN = 3;
constexpr uint32_t STAT_LEVEL = 9;
// This stat is shown against its maximum, stat 14, so its tooltip depends on both and must follow
// changes to either.
constexpr uint32_t STAT_SECOND = 13;
constexpr uint32_t STAT_SECOND_MAX = 14;

struct AttribTip {
    HFrame frame;
    AgentId agent;
    uint32_t attrib;
};

struct CharStat {
    HFrame frame;
    uint32_t stat;
};

// Rebuilds the whole text. The frame's own style bits, all read through the ~0u mask, choose which
// sections GmTipCharAttribText writes.
void SetText(const AttribTip* tip) {
    TArray<char16_t> coded;
    GmTipCharAttribText(tip->agent, tip->attrib, FrameTestStyles(tip->frame, ~0u), &coded);
    // An empty result is passed on as an empty literal, so the control gets a real string whatever
    // Ptr() gives for an empty array.
    if (const HFrame text = FrameGetChild(tip->frame, 0))
        CtlTextMlSetCodedText(text, coded.Count() ? coded.Ptr() : u"");
}

// Reads a message without data as 0.
uint32_t Word(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

uint32_t TipProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE: {
            const auto* param =
                static_cast<const GmTipCharAttribParam*>(data ? *static_cast<void**>(data) : nullptr);
            if (!param)
                AssertFailed("data.createParam", __FILE__, __LINE__);
            // The attribute is later used to look up names, descriptions and entries with no
            // further check, so the range is settled here.
            if (param->attrib >= CHAR_ATTRIBS)
                AssertFailed("m_attrib < (unsigned)CHAR_ATTRIBS", __FILE__, __LINE__);
            auto* tip = static_cast<AttribTip*>(MemAlloc(sizeof(AttribTip), 0, __FILE__, __LINE__));
            *tip = {hdr.frameId, param->agent, param->attrib};
            *hdr.param = tip;
            const HFrame text = FrameCreate(hdr.frameId, 0x280, 0, CtlTextMlProc, nullptr, nullptr);
            FrameSetMouseFlags(text, 0, ~0u);
            // Has to follow the creation of the child: SetText finds it by code 0 and does nothing
            // when it is missing.
            SetText(tip);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_POINTS);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The pointer is cleared after the free, and the message handlers below test it before
            // using the object.
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // The width is capped so that long descriptions wrap, while the height is passed on as
            // offered.
            if (const HFrame text = FrameGetChild(hdr.frameId, 0); text && m && m->result)
                *m->result = FrameMeasure(text, {std::min(m->width, GM_TIP_CHAR_ATTRIB_WIDTH), m->height});
            return 0;
        }
        case UI_MSG_ATTRIB_POINTS: {
            const auto* tip = static_cast<const AttribTip*>(*hdr.param);
            // Only the agent is compared: the points available are shared by all its attributes,
            // and any of their tooltips may show how many are missing.
            if (tip && Word(data, 0) == tip->agent)
                SetText(tip);
            return 0;
        }
        case UI_MSG_ATTRIB_CHANGED: {
            const auto* tip = static_cast<const AttribTip*>(*hdr.param);
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            // This message is about a single attribute, so both agent and attribute must match; a
            // notice without an entry is ignored.
            if (tip && notice && notice->agent == tip->agent && notice->entry &&
                notice->entry->attrib == tip->attrib)
                SetText(tip);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The stat's tooltip object: rebuilt when the stats it names change.
class CStatTip : public CUiTip {
public:
    explicit CStatTip(uint32_t stat) : m_stat(stat) {}
    // The returned pointer belongs to m_text, so it holds only until the next call or the end of
    // the object.
    const char16_t* GetText() override {
        m_text.Clear();
        GmCharStatTipText(m_stat, &m_text);
        return m_text.Ptr();
    }
    // Returns nonzero when the text is out of date. Here data is the number of the changed stat
    // itself. The level's text contains no values, so it never needs a rebuild.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void*) override {
        const uint32_t changed = uint32_t(reinterpret_cast<uintptr_t>(data));
        return hdr.msgId == UI_MSG_STAT_CHANGED && m_stat == STAT_SECOND &&
               (changed == STAT_SECOND || changed == STAT_SECOND_MAX);
    }
    void GetMessages(TArray<uint32_t>* messages) override { messages->Add(UI_MSG_STAT_CHANGED); }

private:
    uint32_t m_stat;
    TArray<char16_t> m_text;
};

// The object is allocated here and handed to the caller, who then owns it.
CUiTip* MakeStatTip(const UiTipCreateParam* param) {
    return new CStatTip(param->argument);
}

void SetValue(const CharStat* obj) {
    if (const HFrame stat = FrameGetChild(obj->frame, 0))
        FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NUMBER,
                     reinterpret_cast<void*>(uintptr_t(CharCliStatGet(obj->stat))), nullptr);
}

uint32_t StatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!obj", __FILE__, __LINE__);
            const auto* param = static_cast<const uint32_t*>(data ? *static_cast<void**>(data) : nullptr);
            // A missing parameter becomes CHAR_STATS, one past the last valid stat, so the range
            // check below catches it too.
            const uint32_t stat = param ? *param : CHAR_STATS;
            if (stat >= CHAR_STATS)
                AssertFailed("m_charStat < CHAR_STATS", __FILE__, __LINE__);
            auto* obj = static_cast<CharStat*>(MemAlloc(sizeof(CharStat), 0, __FILE__, __LINE__));
            *obj = {hdr.frameId, stat};
            *hdr.param = obj;
            const HFrame child = FrameCreate(hdr.frameId, 0x280, 0, UiCtlStatProc, nullptr, nullptr);
            // Only two stats have a name. Any other valid stat is logged and labelled as unknown,
            // but still shows its number and follows its changes.
            TextId label = TEXT_UNKNOWN;
            if (stat == STAT_LEVEL)
                label = 768;
            else if (stat == STAT_SECOND)
                label = 772;
            else
                LogMsg(LOG_ERROR, "GmCharStat has no name for stat %u.", stat);
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, label);
            FrameSendMsg(child, UI_CTL_STAT_MSG_SET_NAME, coded.Ptr(), nullptr);
            const UiTipCreateParam tip{MakeStatTip, stat};
            FrameSetTooltip(child, 0, UiTipFactoryProc, &tip, sizeof(tip));
            // Sends the first number, since the message registered next reports only later
            // changes. The child must exist by now, because SetValue looks it up.
            SetValue(obj);
            FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (const HFrame child = FrameGetChild(hdr.frameId, 0); child && m && m->result)
                *m->result = FrameMeasure(child, {m->width, m->height});
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame child = FrameGetChild(hdr.frameId, 0); child && size)
                FrameSetRect(child, {0, 0}, {size->width, size->height});
            break;
        }
        case UI_MSG_STAT_CHANGED: {
            const auto* obj = static_cast<const CharStat*>(*hdr.param);
            // The message carries the stat's number in the pointer value, not behind it.
            if (obj && uint32_t(reinterpret_cast<uintptr_t>(data)) == obj->stat)
                SetValue(obj);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace gmcharstat

// Appends to coded without clearing it. With none of the three style bits set it writes the
// attribute's name and description; otherwise it writes one section for each bit, in the order
// rank, lower, raise.
void GmTipCharAttribText(AgentId agent, uint32_t attrib, uint32_t styles, TArray<char16_t>* coded) {
    using namespace gmcharstat;
    TArray<char16_t> name;
    TextEncodeIdToBuffer(&name, ConstAttribGetName(attrib));
    if (!(styles & (GM_TIP_CHAR_ATTRIB_RANK | GM_TIP_CHAR_ATTRIB_LOWER | GM_TIP_CHAR_ATTRIB_RAISE))) {
        TextAppendIdToBuffer(coded, ConstAttribGetName(attrib));
        TextAppendIdToBuffer(coded, TEXT_LINE_BREAK);
        TextAppendIdToBuffer(coded, ConstAttribGetDescription(attrib));
        return;
    }
    // An agent the character client keeps no attributes for shows the ranks as 0.
    const CharAttribEntry none{attrib, 0, 0, 0, 0};
    const CharAttribEntry& entry = CharCliAttribHasState(agent) ? *CharCliAttribGet(agent, attrib) : none;
    const int32_t available = CharCliAttribHasState(agent) ? CharCliAttribGetPointsAvail(agent) : 0;
    bool first = true;
    // Puts two line breaks between sections but none before the first, so rank and raise without
    // lower are still separated by a single gap.
    auto line = [&] {
        if (!first) {
            TextAppendIdToBuffer(coded, TEXT_LINE_BREAK);
            TextAppendIdToBuffer(coded, TEXT_LINE_BREAK);
        }
        first = false;
    };
    const uint32_t base = uint32_t(entry.baseValue);
    if (styles & GM_TIP_CHAR_ATTRIB_RANK) {
        line();
        // One text serves a rank equal to its base and another a rank that something has changed.
        // The value is held at 0 or above before the cast, as -1 would otherwise print as
        // 4294967295.
        TextAppendToBuffer(coded, entry.value == entry.baseValue ? 707 : 708, TEXT_PARAM_NUM1, base,
                           TEXT_PARAM_NUM2, uint32_t(std::max(entry.value, 0)), TEXT_PARAM_CODED1, name.Ptr(),
                           TEXT_PARAM_END);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_LOWER) {
        line();
        TextAppendToBuffer(coded, 709, TEXT_PARAM_NUM1, uint32_t(entry.costCurrent), TEXT_PARAM_NUM2, base,
                           TEXT_PARAM_NUM3, base - 1, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
        // Text 710 continues the lower section without a break, and is left out on an outpost map
        // and in an alt session.
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST && !MissionCliIsAltSession())
            TextAppendIdToBuffer(coded, 710);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_RAISE) {
        line();
        TextAppendToBuffer(coded, 711, TEXT_PARAM_NUM1, uint32_t(entry.costNext), TEXT_PARAM_NUM2, base,
                           TEXT_PARAM_NUM3, base + 1, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
        // States the shortage only when there is one: a cost of 7 with 4 points available gives 3,
        // and with 7 available the line is left out. An agent without attributes has cost and
        // points of 0, so it gets no such line.
        if (available < entry.costNext)
            TextAppendToBuffer(coded, 712, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1,
                               uint32_t(entry.costNext - available), TEXT_PARAM_END);
    }
}

void GmCharStatTipText(uint32_t stat, TArray<char16_t>* coded) {
    using namespace gmcharstat;
    if (stat == STAT_LEVEL) {
        TextEncodeIdToBuffer(coded, 769);
    } else if (stat == STAT_SECOND) {
        // Gives the amount still missing and the maximum: 300 of 1000 gives 700. The comparison
        // keeps the unsigned subtraction from wrapping when the value exceeds its maximum, so 1000
        // of 800 gives 0.
        const uint32_t second = CharCliStatGet(STAT_SECOND), max = CharCliStatGet(STAT_SECOND_MAX);
        TextEncodeToBuffer(coded, 773, TEXT_PARAM_NUM1, max > second ? max - second : 0, TEXT_PARAM_NUM2, max,
                           TEXT_PARAM_END);
    } else {
        // The same fallback that StatProc uses for the label, so an unnamed stat reads as unknown
        // in both places.
        TextEncodeIdToBuffer(coded, TEXT_UNKNOWN);
    }
}

uint32_t GmTipCharAttribProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return gmcharstat::TipProc(hdr, data, out);
}

uint32_t GmCharStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return gmcharstat::StatProc(hdr, data, out);
}
