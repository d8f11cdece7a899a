// The agent name label and the professions line that tooltips and party windows share.
#include "Game/Ui/Game/Controls/GmNameLabel.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Shows an agent's or player's name beside a short line with professions and level. Setting an
// agent or player clears the label, stores the ids and fills both lines; later agent messages
// refresh them when their first word matches the stored agent. A frozen label skips those
// refreshes and catches up when made live again. The professions text is built by
// GmTipProfessionText, which other code can call without a label. The lookup from an item agent to
// its item id goes through one replaceable source that all labels share.
constexpr TextId TEXT_EMPTY = 1;
constexpr TextId TEXT_LEVEL = 4;
constexpr TextId TEXT_LEVEL_ONLY = 705;
constexpr TextId TEXT_ONE_PROFESSION = 825;
constexpr TextId TEXT_TWO_PROFESSIONS = 826;
constexpr uint32_t LINE_STYLES = 0x2300;
constexpr uint32_t LINE_FLAGS = 0x10;
constexpr uint32_t LABEL_FROZEN = 0x1;

constexpr GmNameLabelSource NAME_LABEL_DEFAULT_SOURCE = {AvItemGetItemId};
GmNameLabelSource s_nameLabelSource = NAME_LABEL_DEFAULT_SOURCE;

// An agent whose level no one reported yet (a party member away from this map, say) shows no
// level, not the marker that stands for "unknown"; nor does one whose record came with level 0
// (a player the server described without his level), since no character is of level 0.
int32_t KnownLevel(AgentId agent) {
    const uint32_t level = AvCharDataGetLevel(agent);
    // The -1 is what GmTipProfessionText and RefreshProfessions take as no level to show.
    return level == IAgentView::AV_CHAR_LEVEL_UNKNOWN || level == 0 ? -1 : int32_t(level);
}

class CGmNameLabel : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

    HFrame Line(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool HasNameLine() const { return !FrameTestStyles(m_frameId, GM_NAME_LABEL_STYLE_NO_NAME); }
    void Clear();
    bool IsCharacter() const;
    void RefreshName();
    void RefreshProfessions();

    // The agent whose messages the label follows; 0 matches none of them.
    AgentId m_agent;
    // When set, the name comes from the player record rather than from the agent.
    uint32_t m_player;
    // Holds LABEL_FROZEN; the flags of GM_NAME_LABEL_MSG_SET_FLAGS go to the text lines instead.
    uint32_t m_flags;
};

void CGmNameLabel::OnCreate(void*) {
    m_agent = m_player = m_flags = 0;
    const bool withName = HasNameLine();
    // The professions line is created in every style, the name line only where the style allows
    // it, so code that uses the name line has to cope with its absence.
    for (uint32_t code : {GM_NAME_LABEL_CHILD_PROFESSIONS, GM_NAME_LABEL_CHILD_NAME}) {
        if (code == GM_NAME_LABEL_CHILD_NAME && !withName)
            continue;
        const HFrame line = FrameCreate(m_frameId, LINE_STYLES, code, CtlTextMlProc, nullptr, nullptr);
        FrameSendMsg(line, 96, reinterpret_cast<void*>(uintptr_t(LINE_FLAGS)), nullptr);
        FrameSetMouseFlags(line, 0, 0xFFFFFFFFu);
    }
    if (FrameTestStyles(m_frameId, GM_NAME_LABEL_STYLE_FADED))
        FrameSetOpacity(m_frameId, 0.5f);
    for (uint32_t msg : {UI_MSG_AGENT_LOOK_REFRESHED, UI_MSG_AGENT_LEVEL, UI_MSG_AGENT_PROFESSIONS})
        FrameRegisterMsg(m_frameId, msg);
    // Without a name line there is nothing a name change could update.
    if (withName)
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_NAME_CHANGED);
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
}

void CGmNameLabel::Clear() {
    // Resetting the flags also ends a freeze, so the refreshes that follow a new agent or player
    // are not skipped.
    m_agent = m_player = m_flags = 0;
    CtlTextMlSetCodedText(Line(GM_NAME_LABEL_CHILD_PROFESSIONS), TextEncodeId(TEXT_EMPTY));
    if (HasNameLine())
        CtlTextMlSetCodedText(Line(GM_NAME_LABEL_CHILD_NAME), TextEncodeId(TEXT_EMPTY));
}

// The player id and the style are tested before the view is asked for the agent's type, so either
// of them is enough to make the label a character's.
bool CGmNameLabel::IsCharacter() const {
    return m_player || FrameTestStyles(m_frameId, GM_NAME_LABEL_STYLE_CHARACTER) ||
           AvGetType(m_agent) == AV_VIEW_CHAR;
}

void CGmNameLabel::RefreshName() {
    if ((m_flags & LABEL_FROZEN) || !HasNameLine())
        return;
    CodedString name = nullptr;
    TArray<char16_t> item;
    // A player's name needs no agent, so it shows even when the player has none.
    if (m_player) {
        name = CharCliPlayerGetName(m_player);
    } else if (m_agent) {
        if (IsCharacter()) {
            name = CharCliAgentGetName(m_agent);
        } else if (AvGetType(m_agent) == AV_VIEW_GADGET) {
            name = GadgetCliGetName(m_agent);
        } else if (AvGetType(m_agent) == AV_VIEW_ITEM) {
            // An item id of 0 means no item is known, and the name stays null.
            if (const uint32_t itemId = s_nameLabelSource.itemId(m_agent))
                name = ItemCliGetName(itemId, 255, 0);
        }
    }
    // A missing or empty name leaves the line as it was: blank just after Clear, the last name on
    // a later refresh.
    if (name && *name)
        CtlTextMlSetCodedText(Line(GM_NAME_LABEL_CHILD_NAME), name);
}

// Starts from the empty text, so an agent that is not a character, or a player without an agent,
// gets a blank line. The buffer has to last until the text is set, since the text is encoded into
// it.
void CGmNameLabel::RefreshProfessions() {
    if (m_flags & LABEL_FROZEN)
        return;
    TArray<char16_t> buffer;
    CodedString text = TextEncodeIdToBuffer(&buffer, TEXT_EMPTY);
    if (m_agent && IsCharacter()) {
        const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFFu);
        // The level-only style shows the level by itself if it is known. Together with the
        // no-level style it leaves the line blank.
        if (!(styles & GM_NAME_LABEL_STYLE_LEVEL_ONLY)) {
            const int32_t level = (styles & GM_NAME_LABEL_STYLE_NO_LEVEL) ? -1 : KnownLevel(m_agent);
            text = GmTipProfessionText(&buffer, AvCharDataGetProfession(m_agent, 0),
                                       AvCharDataGetProfession(m_agent, 1), level);
        } else if (!(styles & GM_NAME_LABEL_STYLE_NO_LEVEL) && KnownLevel(m_agent) >= 0) {
            text = TextEncodeToBuffer(&buffer, TEXT_LEVEL, TEXT_PARAM_NUM1, uint32_t(KnownLevel(m_agent)),
                                      TEXT_PARAM_END);
        }
    }
    CtlTextMlSetCodedText(Line(GM_NAME_LABEL_CHILD_PROFESSIONS), text);
}

void CGmNameLabel::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    // The box keeps the full size but is shifted by -1 vertically.
    Rect margins = {0, -1, size->width, size->height - 1};
    const HFrame professions = Line(GM_NAME_LABEL_CHILD_PROFESSIONS);
    if (professions && FrameIsShown(professions)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(professions, 0x86, &margins, &params);
        // Leaves 6 between the lines, the same gap OnMeasure adds. The professions line must be
        // placed first, since the name gets what is left of these margins.
        FrameMarginsInset(6, FRAME_MARGIN_LEFT, &margins);
    }
    const HFrame name = Line(GM_NAME_LABEL_CHILD_NAME);
    if (name && FrameIsShown(name)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(name, 0x86, &margins, &params);
    }
}

// Adds the widths and takes the greater height: professions of 40 by 16 and a name of 100 by 18
// ask for 146 by 18. It must match the order and gap of OnSize.
void CGmNameLabel::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    Vec2 size = {0, 0};
    Rect margins = {0, 0, msg->width, msg->height};
    const HFrame professions = Line(GM_NAME_LABEL_CHILD_PROFESSIONS);
    if (professions && FrameIsShown(professions)) {
        const Vec2 s = FrameMeasure(professions, {margins.x1 - margins.x0, margins.y1 - margins.y0});
        margins.x0 += s.x;
        size.x += s.x;
        size.y = std::max(size.y, s.y);
        margins.x0 += 6;
        size.x += 6;
    }
    const HFrame name = Line(GM_NAME_LABEL_CHILD_NAME);
    if (name && FrameIsShown(name)) {
        // The professions and the gap can use up more than the width on offer, say 38 + 6 of 40,
        // so the name's share is held at 0 instead of going to -4.
        const Vec2 s = FrameMeasure(name, {std::max(margins.x1 - margins.x0, 0.0f), margins.y1 - margins.y0});
        size.x += s.x;
        size.y = std::max(size.y, s.y);
    }
    *msg->result = size;
}

AgentId FirstWord(const void* data) {
    // Null data reads as agent 0, which the callers' test for a non-zero m_agent keeps from
    // matching.
    return data ? *static_cast<const AgentId*>(data) : 0;
}

}  // namespace

// Picks one of three texts by how many professions remain after the range checks, and adds the
// level number if it is not negative. Professions 1 and 3 at level 20 give the two-profession text
// with 20; 1 and 0 at level -1 give the one-profession text without a number. The result is
// encoded into the caller's buffer, which must outlive its use.
CodedString GmTipProfessionText(TArray<char16_t>* buffer, uint32_t profession, uint32_t secondProfession,
                                int32_t level) {
    // Professions come from server records, where 11 says none: one outside the table reads as none.
    if (profession >= CHAR_PROFESSIONS)
        profession = 0;
    if (secondProfession >= CHAR_PROFESSIONS)
        secondProfession = 0;
    if (!secondProfession) {
        // With neither profession the level stands alone, or the text is empty if there is no
        // level either.
        if (!profession)
            return level < 0 ? TextEncodeIdToBuffer(buffer, TEXT_EMPTY)
                             : TextEncodeToBuffer(buffer, TEXT_LEVEL_ONLY, TEXT_PARAM_NUM1, uint32_t(level),
                                                  TEXT_PARAM_END);
        // A separate buffer, as the abbreviation is a parameter of the text being encoded into the
        // caller's buffer.
        TArray<char16_t> abbrev;
        TextEncodeIdToBuffer(&abbrev, ConstCharGetProfessionAbbrev(profession));
        if (level < 0)
            return TextEncodeToBuffer(buffer, TEXT_ONE_PROFESSION, TEXT_PARAM_CODED1, abbrev.Ptr(),
                                      TEXT_PARAM_END);
        return TextEncodeToBuffer(buffer, TEXT_ONE_PROFESSION, TEXT_PARAM_CODED1, abbrev.Ptr(),
                                  TEXT_PARAM_NUM1, uint32_t(level), TEXT_PARAM_END);
    }
    // Reached whenever there is a second profession, even if the first is 0; the abbreviation for
    // 0 is then used as the first.
    TArray<char16_t> first, second;
    TextEncodeIdToBuffer(&first, ConstCharGetProfessionAbbrev(profession));
    TextEncodeIdToBuffer(&second, ConstCharGetProfessionAbbrev(secondProfession));
    if (level < 0)
        return TextEncodeToBuffer(buffer, TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, first.Ptr(),
                                  TEXT_PARAM_CODED2, second.Ptr(), TEXT_PARAM_END);
    return TextEncodeToBuffer(buffer, TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_CODED2,
                              second.Ptr(), TEXT_PARAM_NUM1, uint32_t(level), TEXT_PARAM_END);
}

// Reads the agent's records directly and, unlike the label, does not check that the agent is a
// character.
CodedString GmAgentProfessionText(TArray<char16_t>* buffer, AgentId agent, uint32_t withLevel) {
    const int32_t level = withLevel ? KnownLevel(agent) : -1;
    return GmTipProfessionText(buffer, AvCharDataGetProfession(agent, 0), AvCharDataGetProfession(agent, 1),
                               level);
}

void GmNameLabelSetSource(const GmNameLabelSource* source) {
    // The source is copied, so the caller's struct may go away, but its itemId function is called
    // without a null test. Null restores the default. Labels already showing a name keep it until
    // their next refresh.
    s_nameLabelSource = source ? *source : NAME_LABEL_DEFAULT_SOURCE;
}

uint32_t GmAgentNameLabelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* label = UiCtlInstanceGet<CGmNameLabel>(hdr);
        // The data word is an id or a switch in some messages and a pointer in others, so each
        // case reads it its own way.
        const auto value = uintptr_t(data);
        switch (hdr.msgId) {
            case GM_NAME_LABEL_MSG_SET_AGENT:
                label->Clear();
                // Agent 0 leaves the label cleared.
                if (value) {
                    label->m_agent = AgentId(value);
                    label->RefreshName();
                    label->RefreshProfessions();
                }
                return 0;
            case GM_NAME_LABEL_MSG_SET_COLOUR: {
                // The colour comes through a pointer, not in the word; null gives colour 0.
                const GrColor colour = data ? *static_cast<const GrColor*>(data) : 0;
                for (uint32_t code : {GM_NAME_LABEL_CHILD_NAME, GM_NAME_LABEL_CHILD_PROFESSIONS})
                    if (const HFrame line = label->Line(code))
                        FrameSendMsg(line, 94, reinterpret_cast<void*>(uintptr_t(colour)), nullptr);
                return 0;
            }
            case GM_NAME_LABEL_MSG_SET_LIVE: {
                const bool wasFrozen = label->m_flags & LABEL_FROZEN;
                label->m_flags = value ? label->m_flags & ~LABEL_FROZEN : label->m_flags | LABEL_FROZEN;
                // Messages that came while the label was frozen changed nothing, so both lines are
                // read afresh on going live. Setting live again on a live label does no work.
                if (wasFrozen && value) {
                    label->RefreshName();
                    label->RefreshProfessions();
                }
                return 0;
            }
            case GM_NAME_LABEL_MSG_SET_FLAGS:
                // Message 96 is the one OnCreate uses for LINE_FLAGS, so this replaces what was
                // set there.
                for (uint32_t code : {GM_NAME_LABEL_CHILD_NAME, GM_NAME_LABEL_CHILD_PROFESSIONS})
                    if (const HFrame line = label->Line(code))
                        FrameSendMsg(line, 96, data, nullptr);
                return 0;
            case GM_NAME_LABEL_MSG_SET_PLAYER:
                label->Clear();
                if (value) {
                    label->m_player = uint32_t(value);
                    // The agent is looked up once, here. If it is 0 the name still shows, but the
                    // professions stay blank and no agent message refreshes the label.
                    label->m_agent = CharCliPlayerGetAgent(uint32_t(value));
                    label->RefreshName();
                    label->RefreshProfessions();
                }
                return 0;
            // Writes the text straight to the line, frozen or not, and leaves the stored agent
            // alone, so a later refresh for that agent can replace it.
            case GM_NAME_LABEL_MSG_SET_NAME:
                if (const HFrame line = label->Line(GM_NAME_LABEL_CHILD_NAME); line && data)
                    CtlTextMlSetCodedText(line, static_cast<const char16_t*>(data));
                return 0;
            case GM_NAME_LABEL_MSG_SET_PROFESSIONS: {
                const auto* p = static_cast<const GmNameLabelProfessions*>(data);
                TArray<char16_t> buffer;
                // Shows given professions without an agent; a negative level leaves the number
                // out, and null data changes nothing.
                if (p)
                    CtlTextMlSetCodedText(
                        label->Line(GM_NAME_LABEL_CHILD_PROFESSIONS),
                        GmTipProfessionText(&buffer, p->profession, p->secondProfession, p->level));
                return 0;
            }
            case GM_NAME_LABEL_MSG_SET_STYLE:
                for (uint32_t code : {GM_NAME_LABEL_CHILD_NAME, GM_NAME_LABEL_CHILD_PROFESSIONS})
                    if (const HFrame line = label->Line(code))
                        FrameSetTextStyle(line, int32_t(value));
                return 0;
            case UI_MSG_AGENT_LOOK_REFRESHED:
                // The look message can follow a change of anything the label shows, so both lines
                // are refreshed, while the cases below refresh just the line they concern.
                if (label->m_agent && FirstWord(data) == label->m_agent) {
                    label->RefreshName();
                    label->RefreshProfessions();
                }
                return 0;
            case UI_MSG_AGENT_LEVEL:
            case UI_MSG_AGENT_PROFESSIONS:
                if (label->m_agent && FirstWord(data) == label->m_agent)
                    label->RefreshProfessions();
                return 0;
            case UI_MSG_AGENT_NAME_CHANGED:
                if (label->m_agent && FirstWord(data) == label->m_agent)
                    label->RefreshName();
                return 0;
            default:
                break;
        }
    }
    // Creation, size and measure go through here to the class's own methods.
    return UiCtlInstance<CGmNameLabel>(hdr, data, out);
}
