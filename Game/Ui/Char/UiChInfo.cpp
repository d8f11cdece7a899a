// The panel of the selected character. Every line is a coded text chosen from the summary; a
// summary that does not decode (or came from an old version) shows only the name and a notice.
#include "Game/Ui/Char/UiChInfo.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"

namespace UiChInfoDetail {

constexpr uint32_t TEXT_NAME = 8;
constexpr uint32_t TEXT_MARK_FEMALE = 11;  // sex 0
constexpr uint32_t TEXT_MARK_MALE = 10;
constexpr uint32_t TEXT_INVALID = 460;
constexpr uint32_t TEXT_LOCATION = 455;
constexpr uint32_t TEXT_GUILD_HALL = 511;
constexpr uint32_t TEXT_ROLEPLAY = 456;
constexpr uint32_t TEXT_PVP = 457;
constexpr uint32_t TEXT_LEVEL = 458;
constexpr uint32_t TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t TEXT_NO_PROFESSION = 3;
constexpr uint32_t TEXT_STYLE_NAME = 8;
constexpr uint32_t LINE_STYLE = 0x300;
constexpr uint32_t CHAPTER_LAST = 5;
constexpr float MARGIN = 15;
constexpr float MIN_WIDTH = 256;
constexpr float MIN_HEIGHT = 140;
// The text lines in their top-to-bottom order.
constexpr uint32_t LINES[] = {
    UI_CH_INFO_CHILD_NAME,  UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_STYLE,  UI_CH_INFO_CHILD_CHAPTER,
    UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,    UI_CH_INFO_CHILD_INVALID};
// Runs parallel to LINES: entry i is the creation style of LINES[i], so a line added to one array
// needs an entry at the same place in the other. The notice line is the one created with style 0.
constexpr uint32_t LINE_STYLES[] = {LINE_STYLE, LINE_STYLE, LINE_STYLE, LINE_STYLE,
                                    LINE_STYLE, LINE_STYLE, 0};

// Bits of m_flags. Show rebuilds the whole value, and the PVP and VALID queries in UiChInfoProc
// test their bits in it.
constexpr uint32_t FLAG_PVP = 0x1;
constexpr uint32_t FLAG_VALID = 0x2;
constexpr uint32_t FLAG_BADGE14 = 0x4;

// The control behind the panel. OnCreate makes the child lines and badge icons, Show fills them
// from the character's summary and keeps the values that UiChInfoProc hands out, and OnMeasure and
// OnSize arrange whatever Show left visible. Visibility is the link between the two halves: a
// hidden line takes no room, so Show ends with a relayout on both of its paths.
class CUiChInfo : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;
    void Show(const char16_t* name);

    // Stays -1 while no usable summary is shown. For a PvP character it still holds the summary's
    // chapter, although the chapter line is hidden.
    int32_t m_chapter = -1;
    uint32_t m_flags = 0;
    // UI_CH_INFO_PROFESSION_NONE means that no summary was read, which differs from 0, a summary
    // that names no profession.
    uint32_t m_primary = UI_CH_INFO_PROFESSION_NONE;
    uint32_t m_secondary = UI_CH_INFO_PROFESSION_NONE;
    // Bit i belongs to the icon UI_CH_INFO_CHILD_BADGE0 + i. Show uses it to show icons and OnSize
    // to place them.
    uint32_t m_badges = 0;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void SetLine(uint32_t code, CodedString text, uint32_t marker);
    Vec2 Layout(float width, bool place);

    char16_t m_characterName[UI_CH_NAME_CHARS + 1] = {};
};

// The children must exist before Show runs, because Show looks them up by code to set texts and
// visibility. Without a create parameter the lines stay unfilled until UI_CH_INFO_MSG_SHOW
// arrives.
void CUiChInfo::OnCreate(void* createParam) {
    for (uint32_t i = 0; i < arrsize(LINES); ++i)
        FrameCreate(m_frameId, LINE_STYLES[i], LINES[i], CtlTextProc, nullptr, nullptr);
    for (uint32_t i = 0; i < UI_CH_INFO_BADGES; ++i)
        FrameCreate(m_frameId, 0, UI_CH_INFO_CHILD_BADGE0 + i, UiCtlModeIconProc,
                    reinterpret_cast<void*>(uintptr_t(UI_MODE_ICONS)), nullptr);
    FrameSetTextStyle(Child(UI_CH_INFO_CHILD_NAME), TEXT_STYLE_NAME);
    if (createParam)
        Show(static_cast<const char16_t*>(createParam));
}

// A marker of 0 means the text is set as it is; otherwise the marker's text is joined to it, which
// is how the character's sex reaches the line.
void CUiChInfo::SetLine(uint32_t code, CodedString text, uint32_t marker) {
    CtlTextSetCodedText(Child(code), marker ? TextConcatId(text, marker) : text);
}

// Looks the name up, decodes the summary and rewrites the lines. Nothing may carry over from the
// character shown before, so visibility is set afresh on each call and lines without a value are
// emptied. A null name is treated as an empty one.
void CUiChInfo::Show(const char16_t* name) {
    StrCopy(m_characterName, name ? name : u"", UI_CH_NAME_CHARS + 1);
    GcCharacterInfo record;
    UiChSummary summary;
    bool valid = false;
    // A record counts only when its own name compares equal to the requested one; otherwise the
    // panel falls back to the notice.
    if (GcGetCharacterInfo(m_characterName, &record) && UiChNameCompare(record.name, m_characterName) == 0) {
        // Caps the length the record reports, so the decoder is never told of more than
        // GC_CHARACTER_SUMMARY_BYTES.
        const uint32_t bytes = record.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? record.summaryBytes
                                                                                : GC_CHARACTER_SUMMARY_BYTES;
        valid = UiChSummaryUsable(&summary, bytes, record.summary);
    }
    // Bit 0 of the appearance is the sex: clear picks the female marker, set the male one. It is
    // chosen ahead of the validity test because the notice line takes a marker too.
    const uint32_t marker =
        (summary.appearance & 1) == 0 ? uint32_t(TEXT_MARK_FEMALE) : uint32_t(TEXT_MARK_MALE);
    SetLine(UI_CH_INFO_CHILD_NAME,
            TextEncode(TEXT_NAME, TEXT_PARAM_LITERAL1, m_characterName, TEXT_PARAM_END), 0);
    // Must come before the PvP branch below, which hides the chapter line again. This loop is what
    // brings that line back when a roleplay character follows a PvP one.
    for (uint32_t code : {UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,
                          UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_STYLE})
        FrameShow(Child(code), valid);
    for (uint32_t i = 0; i < UI_CH_INFO_BADGES; ++i)
        FrameShow(Child(UI_CH_INFO_CHILD_BADGE0 + i), valid);
    FrameShow(Child(UI_CH_INFO_CHILD_INVALID), !valid);
    if (!valid) {
        // Resets what the queries report: chapter -1, both professions NONE, and neither PvP nor
        // valid.
        m_chapter = -1;
        m_primary = m_secondary = UI_CH_INFO_PROFESSION_NONE;
        m_flags = 0;
        SetLine(UI_CH_INFO_CHILD_INVALID, TextEncodeId(TEXT_INVALID), marker);
        FrameRelayout(m_frameId);
        return;
    }
    m_chapter = int32_t(summary.chapter);
    m_primary = UiChSummaryGetProfession(summary);
    m_secondary = summary.secondary;
    m_flags = (summary.pvp ? FLAG_PVP : 0) | FLAG_VALID | (summary.badge14 ? FLAG_BADGE14 : 0);
    // The summary's badge numbers do not follow the icon order: 15 goes to bit 0, 17 to bit 1 and
    // 16 to bit 3, while bit 2 is never set. Badges 15 and 16 together give 0x9.
    m_badges = (summary.badge15 ? 0x1 : 0) | (summary.badge17 ? 0x2 : 0) | (summary.badge16 ? 0x8 : 0);
    // A place the client does not know (no hall, no map, or a map past the table) shows no line
    // rather than the previous character's.
    const HFrame location = Child(UI_CH_INFO_CHILD_LOCATION);
    // Map id 0 stands for no map, and the bound is tested before the table is asked. A guild hall
    // wins over a map when the summary has both.
    const ConstMission* map =
        summary.mapId && summary.mapId < MISSIONS ? ConstMissionGetClientData(summary.mapId) : nullptr;
    if (UiChSummaryHasGuildHall(summary))
        SetLine(UI_CH_INFO_CHILD_LOCATION,
                TextEncode(TEXT_LOCATION, TEXT_PARAM_CODED1, TextEncodeId(TEXT_GUILD_HALL), TEXT_PARAM_END),
                0);
    else if (map)
        SetLine(UI_CH_INFO_CHILD_LOCATION,
                TextEncode(TEXT_LOCATION, TEXT_PARAM_CODED1, TextEncodeId(map->name), TEXT_PARAM_END), 0);
    else
        CtlTextSetDecodedText(location, u"");
    if (summary.pvp) {
        SetLine(UI_CH_INFO_CHILD_STYLE, TextEncodeId(TEXT_PVP), marker);
        FrameShow(Child(UI_CH_INFO_CHILD_CHAPTER), false);
    } else {
        SetLine(UI_CH_INFO_CHILD_STYLE, TextEncodeId(TEXT_ROLEPLAY), marker);
        // A chapter without a name shows no line rather than the previous character's.
        if (summary.chapter >= 1 && summary.chapter <= CHAPTER_LAST)
            SetLine(UI_CH_INFO_CHILD_CHAPTER, TextEncodeId(ConstChapterGetName(summary.chapter)), marker);
        else
            CtlTextSetDecodedText(Child(UI_CH_INFO_CHILD_CHAPTER), u"");
    }
    SetLine(UI_CH_INFO_CHILD_LEVEL, TextEncode(TEXT_LEVEL, TEXT_PARAM_NUM1, summary.level, TEXT_PARAM_END),
            marker);
    // Professions the table does not know count as none.
    const uint32_t primary = m_primary < CHAR_PROFESSIONS ? m_primary : 0;
    // A secondary profession gives the two-name text even when the primary fell back to 0; the
    // single-name and no-profession texts are reached only without one.
    if (m_secondary != 0 && m_secondary < UI_CH_INFO_PROFESSION_NONE)
        SetLine(UI_CH_INFO_CHILD_PROFESSIONS,
                TextEncode(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1,
                           TextEncodeId(ConstCharGetProfessionName(primary)), TEXT_PARAM_CODED2,
                           TextEncodeId(ConstCharGetProfessionName(m_secondary)), TEXT_PARAM_END),
                marker);
    else if (primary)
        SetLine(UI_CH_INFO_CHILD_PROFESSIONS, TextEncodeId(ConstCharGetProfessionName(primary)), marker);
    else
        SetLine(UI_CH_INFO_CHILD_PROFESSIONS, TextEncodeId(TEXT_NO_PROFESSION), marker);
    for (uint32_t i = 0; i < UI_CH_INFO_BADGES; ++i) {
        // With m_badges 0x9, icons 0 and 3 are set and shown; the others get UI_MODE_ICONS, the
        // value they were created with, and are hidden.
        const bool set = (m_badges >> i) & 1;
        const HFrame icon = Child(UI_CH_INFO_CHILD_BADGE0 + i);
        FrameSendMsg(icon, UI_CTL_MODE_ICON_MSG_SET,
                     reinterpret_cast<void*>(uintptr_t(set ? i : UI_MODE_ICONS)), nullptr);
        FrameSendMsg(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, reinterpret_cast<void*>(uintptr_t(set)), nullptr);
        FrameShow(icon, set);
    }
    FrameRelayout(m_frameId);
}

// The room the shown lines take, one below the other, within the width less the margins.
Vec2 CUiChInfo::Layout(float width, bool) {
    const float inner = width - 2 * MARGIN;
    const float gap = FrameGetFontHeight(m_frameId) * 0.5f;
    float y = 0;
    float widest = 0;
    for (uint32_t code : LINES) {
        const HFrame line = Child(code);
        if (!FrameIsShown(line))
            continue;
        // The height of 10000 is in effect no limit, so the inner width alone decides how a line
        // wraps and how tall it gets.
        const Vec2 size = FrameMeasure(line, {inner, 10000});
        // The gap goes between lines, not above the first: heights 20, 20 and 20 with a gap of 8
        // add up to 76. OnSize walks the same lines with the same inner width and gap, so a change
        // to the spacing belongs in both.
        y += (y > 0 ? gap : 0) + size.y;
        widest = size.x > widest ? size.x : widest;
    }
    return {widest + MARGIN, y + MARGIN};
}

void CUiChInfo::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    if (size->width <= 0 || size->height <= 0)
        return;
    // Lines hang from the top edge (y grows upward): offsets above are negative from the top.
    const float top = size->height - MARGIN;
    const float inner = size->width - 2 * MARGIN;
    const float gap = FrameGetFontHeight(m_frameId) * 0.5f;
    float y = top;
    for (uint32_t code : LINES) {
        const HFrame line = Child(code);
        if (!FrameIsShown(line))
            continue;
        const Vec2 measured = FrameMeasure(line, {inner, 10000});
        y -= measured.y;
        FrameSetRect(line, {MARGIN, y}, {inner, measured.y});
        if (code == UI_CH_INFO_CHILD_NAME) {
            // The name's rectangle spans the whole inner width, so its end has to be found by
            // measuring it without a width limit. For a name 100 wide and 20 high with a gap of 8,
            // the icons are 28 square and start at x 123, then 151.
            const Vec2 unbounded = FrameMeasure(line, {10000, 10000});
            const float side = gap + measured.y;
            float x = MARGIN + unbounded.x + gap;
            for (uint32_t i = 0; i < UI_CH_INFO_BADGES; ++i) {
                // Unset badges take no place, so the icons that are shown stand side by side
                // without holes.
                if (!((m_badges >> i) & 1))
                    continue;
                FrameSetRect(Child(UI_CH_INFO_CHILD_BADGE0 + i), {x, y}, {side, side});
                x += side;
            }
        }
        y -= gap;
    }
}

void CUiChInfo::OnMeasure(void* data) {
    const auto* measure = static_cast<const FrameMeasureMsg*>(data);
    Vec2 used = Layout(measure->width, false);
    // The minimums apply to each direction separately: a need of 200 by 160 becomes 256 by 160.
    used.x = used.x < MIN_WIDTH ? MIN_WIDTH : used.x;
    used.y = used.y < MIN_HEIGHT ? MIN_HEIGHT : used.y;
    if (measure->result)
        *measure->result = used;
}

// The queries write through the returned pointer at once, so a null result pointer is reported
// here under the name of the value asked for.
int32_t* Out(void* out, const char* what) {
    if (!out)
        AssertFailed(what, __FILE__, __LINE__);
    return static_cast<int32_t*>(out);
}

}  // namespace UiChInfoDetail

uint32_t UiChInfoBackgroundProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (p->layers & 0x1) {
            const GrRect& r = p->frameRect;
            // With y growing upward, y0 is the lower edge; subtracting the drop moves that edge
            // while the other three stay on the frame. The message still goes on to FrameDefProc
            // afterwards.
            UiCtlArt::Art(hdr.frameId, {r.x0, r.y0 - UI_CH_INFO_BACKGROUND_DROP, r.x1, r.y1},
                          UI_CH_INFO_BACKGROUND_ART, 128, 128, 7, 18, 0);
        }
    }
    return FrameDefProc(hdr, data, out);
}

// Queries are answered from what the last Show stored, without reading the record again. A PvP
// answer of 0 also comes back when there is no usable summary, so a caller that must tell the two
// apart asks for VALID as well.
uint32_t UiChInfoProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiChInfoDetail;
    switch (hdr.msgId) {
        case UI_CH_INFO_MSG_CHAPTER:
            *Out(out, "chapter") = UiCtlInstanceGet<CUiChInfo>(hdr)->m_chapter;
            return 0;
        case UI_CH_INFO_MSG_PVP:
            *Out(out, "isPvp") = (UiCtlInstanceGet<CUiChInfo>(hdr)->m_flags & FLAG_PVP) ? 1 : 0;
            return 0;
        // Reports the profession as the summary gave it, even one the table does not know and the
        // panel therefore shows as none.
        case UI_CH_INFO_MSG_PRIMARY:
            *Out(out, "profPrimary") = int32_t(UiCtlInstanceGet<CUiChInfo>(hdr)->m_primary);
            return 0;
        case UI_CH_INFO_MSG_SECONDARY:
            *Out(out, "profSecondary") = int32_t(UiCtlInstanceGet<CUiChInfo>(hdr)->m_secondary);
            return 0;
        case UI_CH_INFO_MSG_VALID:
            *Out(out, "summaryIsValid") = (UiCtlInstanceGet<CUiChInfo>(hdr)->m_flags & FLAG_VALID) ? 1 : 0;
            return 0;
        case UI_CH_INFO_MSG_SHOW:
            UiCtlInstanceGet<CUiChInfo>(hdr)->Show(static_cast<const char16_t*>(data));
            return 0;
        default:
            break;
    }
    // Messages other than the queries and SHOW, creation, sizing and measuring among them, are
    // left to the instance template.
    return UiCtlInstance<CUiChInfo>(hdr, data, out);
}
