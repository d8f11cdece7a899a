// The attributes window's statistics panel (level, second stat, experience bar), its factions tab
// (one bar per faction) and its titles tab (one sorted row per title the character has points
// in). Everything is read from the character client and refreshed on its announcements.
//
// Titles name tiers by index, and the tiers may arrive after the titles or never: an unknown tier
// reads as one without a name and of value 0, and a title whose next tier starts at or below its
// current one counts as no progress, so that neither a division nor the sort goes astray.
#include "Game/Ui/Game/Attrib/AttribStats.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Controls/GmCharStat.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

// ---- Pure rules ----

float AttribTitleProgress(const CharTitle& t) {
    // With flag bit 0 set, points count on a fixed scale of 1000 and the tier bounds are not
    // consulted: 250 points give 0.25, and 1500 are clamped to give 1.0.
    if (t.flags & 1)
        return float(std::min<uint32_t>(t.points, 1000)) / 1000.0f;
    // This must be tested before any subtraction, because the value marks "no next tier" and is
    // not a point count. Such a title reads as complete.
    if (t.nextPoints == CHAR_TITLE_NO_NEXT)
        return 1.0f;
    // All the counts are unsigned, so points below the tier's start would wrap to a huge number
    // instead of going negative. Both comparisons have to hold before the line below may subtract.
    if (t.nextPoints <= t.tierStart || t.points <= t.tierStart)
        return 0.0f;
    // Progress is measured inside the current tier, not from zero: with a start of 1000, a next
    // tier at 3000 and 1500 points it is 500 / 2000 = 0.25.
    return std::min(1.0f, float(t.points - t.tierStart) / float(t.nextPoints - t.tierStart));
}

// Gives the same cases as AttribTitleProgress, in the same order, as whole numbers for a bar
// control. The range written is at least 1 in each branch, and the value does not exceed it. A
// change to one function's cases needs the same change in the other, or bars and sort order will
// disagree.
void AttribTitleBar(const CharTitle& t, uint32_t* range, uint32_t* value) {
    if (t.flags & 1) {
        *range = 1000;
        *value = std::min<uint32_t>(t.points, 1000);
    } else if (t.nextPoints == CHAR_TITLE_NO_NEXT) {
        *range = 1;
        *value = 1;
    } else if (t.nextPoints <= t.tierStart) {
        *range = 1;
        *value = 0;
    } else {
        *range = t.nextPoints - t.tierStart;
        *value = t.points > t.tierStart ? std::min(t.points - t.tierStart, *range) : 0;
    }
}

// The result of the lookup is ignored and the record read either way, so this relies on a failed
// lookup leaving value 0 in it. AttribTitleAfter uses that 0 to tell unknown tiers apart.
uint32_t AttribTierValue(uint32_t tier) {
    CharTitleTier record;
    CharCliTitleTierFind(tier, &record);
    return record.value;
}

// Answers whether a belongs below b. The keys are tried in turn: titles with no next tier come
// first, then the kind, then the higher tier value, then the greater progress.
bool AttribTitleAfter(const CharTitle& a, const CharTitle& b) {
    const bool topA = a.nextPoints == CHAR_TITLE_NO_NEXT, topB = b.nextPoints == CHAR_TITLE_NO_NEXT;
    if (topA != topB)
        return topB;
    const uint32_t valueA = AttribTierValue(a.currentTier), valueB = AttribTierValue(b.currentTier);
    // Kind 0 is a title with flag bit 0 clear, 1 one with it set, and 2 any title whose tier value
    // is 0. Lower kinds come first, so titles of unknown tier sink below the others in their group
    // whatever their flags.
    const uint32_t kindA = valueA ? (a.flags & 1) : 2, kindB = valueB ? (b.flags & 1) : 2;
    if (kindA != kindB)
        return kindA > kindB;
    if (valueA != valueB)
        return valueA < valueB;
    return AttribTitleProgress(a) <= AttribTitleProgress(b);
}

// Ids come from the character client, so they are checked against the title table's size before a
// row is made that would look them up there.
bool AttribTitleListed(uint32_t titleId) {
    return titleId < TITLE_COUNT;
}

// ---- Controls ----

namespace attribstats {

constexpr TextId TEXT_NUMBER = 4;
constexpr TextId TEXT_APPEND_LINE = 7;
// These are stat numbers as CharCliStatGet takes them and as UI_MSG_STAT_CHANGED carries them in
// its data word.
constexpr uint32_t STAT_EXPERIENCE = 0;
constexpr uint32_t STAT_LEVEL = 9;
constexpr uint32_t STAT_SECOND = 13;
constexpr uint32_t BAR_STYLE = 6;
constexpr uint32_t NAME_COLOR = 0xffffeab8;

// stat is the amount shown on the bar and tipStat the one quoted in the tooltip. icon is a texture
// file id, and msg is a second message, besides the stat change, on which the row refreshes.
struct FactionDef {
    uint32_t stat, tipStat;
    TextId tip;
    uint32_t icon;
    uint32_t msg;
};
// The position in this table is the faction number: it serves as row code, as Obj::value and as
// argument to the faction lookups, so entries cannot be reordered for display. Arrange does that
// instead.
const FactionDef kFactions[CHAR_FACTIONS] = {
    {1, 2, 695, 191406, UI_MSG_FACTION_0},
    {3, 4, 696, 191408, UI_MSG_FACTION_1},
    {11, 12, 27708, 191412, UI_MSG_FACTION_2},
    {5, 6, 95124, 369945, UI_MSG_FACTION_3},
};

// One layout serves the panel, both tabs and both kinds of row. The panel and the tabs store value
// 0 and do not use it.
struct Obj {
    HFrame frame;
    uint32_t value;  // the faction or the title
    uint32_t flags;  // separator flags: 1 first shown row, 2 last shown row
};

Obj* Get(const FrameMsgHdr& hdr) {
    auto* obj = hdr.param ? static_cast<Obj*>(*hdr.param) : nullptr;
    if (!obj)
        AssertFailed("ptr", __FILE__, __LINE__);
    return obj;
}

Obj* Make(const FrameMsgHdr& hdr, uint32_t value) {
    // A second creation on the same frame would overwrite the pointer and leak the first object.
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    auto* obj = static_cast<Obj*>(MemAlloc(sizeof(Obj), MEM_FLAG_ZERO, __FILE__, __LINE__));
    *obj = {hdr.frameId, value, 0};
    *hdr.param = obj;
    return obj;
}

void Free(const FrameMsgHdr& hdr) {
    // The slot is cleared after the free, so that a late Get trips its assertion instead of
    // handing out freed memory.
    MemFree(*hdr.param);
    *hdr.param = nullptr;
}

// At creation, data points to a slot that holds the creator's parameter pointer, hence the double
// indirection. The word is copied out at once, which lets creators pass the address of a local or
// a loop variable. With no data or no parameter the result is 0.
uint32_t CreateWord(void* data) {
    const auto* p = static_cast<const uint32_t*>(data ? *static_cast<void**>(data) : nullptr);
    return p ? *p : 0;
}

// The text pointer belongs to a buffer local to the caller, so it is good only for the length of
// the call.
void Bar(HFrame bar, uint32_t range, uint32_t value, const char16_t* coded) {
    FrameSendMsg(bar, 90, reinterpret_cast<void*>(uintptr_t(range)), nullptr);
    FrameSendMsg(bar, 88, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    FrameSendMsg(bar, 92, const_cast<char16_t*>(coded), nullptr);
}

// The faction's icon as the image control's material: one layer of the icon's texture. The image
// keeps its own references; an icon that does not load leaves the image empty.
void MakeFactionIcon(HFrame image, uint32_t fileId) {
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(fileId), 0x20);
    if (!texture)
        return;
    // One operation and one argument, matching the layer count of 1 passed below. More layers
    // would need arrays of that length here.
    const uint32_t op = 7, arg = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
    // Our texture reference is dropped before the material is checked, so it is released whether
    // or not the material was made.
    GrTextureClose(texture);
    if (!material)
        return;
    CtlImgSetImage(image, material, {32, 32}, {32, 32}, {0, 0});
    // Gives up only the reference made here, and only after the image has been handed the
    // material.
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

HFrame MakeBar(HFrame parent, uint32_t code, uint32_t style) {
    const HFrame bar = FrameCreate(parent, 0x300, code, UiCtlProgressStatProc, nullptr, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(style)), nullptr);
    return bar;
}

// A tooltip object whose text a function makes from one word, rebuilt when a watched stat or
// title changes.
class CWordTip : public CUiTip {
public:
    using TextFn = void (*)(uint32_t word, TArray<char16_t>* coded);
    // word is passed to the text function, while watched is compared with the data of the message
    // msg. The two differ for faction tips, where the word is the faction and the watched value is
    // a stat number.
    CWordTip(TextFn fn, uint32_t word, uint32_t msg, uint32_t watched)
        : m_fn(fn), m_word(word), m_msg(msg), m_watched(watched) {}
    const char16_t* GetText() override {
        // The buffer is reused between calls, and the text functions may append, so old text has
        // to go first. The pointer returned stays good until the next call or the tip's end.
        m_text.Clear();
        m_fn(m_word, &m_text);
        // A text function that writes nothing would leave no terminator, so one is added to make a
        // proper empty string.
        if (!m_text.Count())
            m_text.Add(0);
        return m_text.Ptr();
    }
    // Nonzero means this message concerns the tip. Stat and title messages arrive for all stats
    // and titles, so the data word has to match too.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void*) override {
        return hdr.msgId == m_msg && uint32_t(reinterpret_cast<uintptr_t>(data)) == m_watched;
    }
    void GetMessages(TArray<uint32_t>* messages) override { messages->Add(m_msg); }

private:
    TextFn m_fn;
    uint32_t m_word, m_msg, m_watched;
    TArray<char16_t> m_text;
};

// ---- Statistics panel ----

void ExperienceTip(uint32_t, TArray<char16_t>* coded) {
    const uint32_t e = CharCliStatGet(STAT_EXPERIENCE);
    uint32_t start = 0, end = 0;
    CharCliExperienceGetSkillBounds(e, &start, &end);
    // 0xFFFFFFFF stands for "no upper bound" and would give a meaningless remainder. An end below
    // the current value would wrap. Both show 0; otherwise 1500 experience with an end of 3000
    // leaves 1500.
    const uint32_t left = end == 0xFFFFFFFF || end < e ? 0 : end - e;
    TextEncodeToBuffer(coded, CharCliStatGet(STAT_LEVEL) <= 19 ? 774 : 775, TEXT_PARAM_NUM1, left,
                       TEXT_PARAM_END);
}

CUiTip* MakeExperienceTip(const UiTipCreateParam*) {
    // The word is unused by ExperienceTip, hence 0. Only a change of experience rebuilds the text,
    // although the choice between its two wordings depends on the level.
    return new CWordTip(ExperienceTip, 0, UI_MSG_STAT_CHANGED, STAT_EXPERIENCE);
}

void RefreshExperience(HFrame panel) {
    const HFrame bar = FrameGetChild(panel, 0);
    const uint32_t e = CharCliStatGet(STAT_EXPERIENCE);
    uint32_t start = 0, end = 0;
    CharCliExperienceGetSkillBounds(e, &start, &end);
    // If the value lies outside the bounds, the subtractions below would wrap, so the bar keeps
    // what it last showed until the next experience change.
    if (e < start || (end != 0xFFFFFFFF && e > end))
        return;
    const bool none = end == 0xFFFFFFFF;
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, 776, TEXT_PARAM_NUM1, e, TEXT_PARAM_END);
    // The bar covers only the current step while its text gives the total. With bounds 1000 to
    // 3000 and 1500 experience it gets range 2000 and value 500. Without an upper bound it is
    // shown full, as 1 of 1.
    Bar(bar, none ? 1 : end - start, none ? 1 : e - start, coded.Ptr());
}

// Works in two ways: with measured set it only computes the wanted size and moves nothing, and
// with null it places the three children.
void StatsLayout(HFrame panel, float w, float h, Vec2* measured) {
    Rect m{0, 0, w, h};
    FrameMarginsParams p{};
    if (measured) {
        const Vec2 bar = FrameMeasure(FrameGetChild(panel, 0), {w, h});
        // The two stats share one line under the width of the bar, so only the taller of them adds
        // to the height.
        const Vec2 a = FrameMeasure(FrameGetChild(panel, 1), {w, h});
        const Vec2 b = FrameMeasure(FrameGetChild(panel, 2), {w, h});
        *measured = {bar.x, bar.y + std::max(a.y, b.y)};
        return;
    }
    // The same m goes by address through all three calls, so the order of the calls is part of the
    // layout. p is cleared between them because placement also writes results into it, such as the
    // placed height.
    FramePlaceInMargins(FrameGetChild(panel, 0), 0x121, &m, &p);
    p = {};
    FramePlaceInMargins(FrameGetChild(panel, 1), 0x85, &m, &p);
    p = {};
    FramePlaceInMargins(FrameGetChild(panel, 2), 0x89, &m, &p);
}

uint32_t StatsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            Make(hdr, 0);
            // Child codes tie creation to lookup: 0 is the bar, 1 and 2 the stats.
            // RefreshExperience and StatsLayout find them by these numbers.
            const HFrame bar = FrameCreate(hdr.frameId, 0x300, 0, UiCtlProgressStatProc, nullptr, nullptr);
            FrameSetMouseFlags(bar, 0x11, 0);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(4)),
                         nullptr);
            const UiTipCreateParam tip{MakeExperienceTip, 0};
            FrameSetTooltip(bar, 0, UiTipFactoryProc, &tip, sizeof(tip));
            uint32_t level = STAT_LEVEL, second = STAT_SECOND;
            FrameCreate(hdr.frameId, 0, 1, GmCharStatProc, &level, nullptr);
            FrameCreate(hdr.frameId, 0, 2, GmCharStatProc, &second, nullptr);
            // The message registered below reports changes only, so the bar needs a first fill
            // here.
            RefreshExperience(hdr.frameId);
            FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            StatsLayout(hdr.frameId, size->width, size->height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Without a place for the result there is nothing to compute, but the message still
            // counts as handled.
            if (m && m->result)
                StatsLayout(hdr.frameId, m->width, m->height, m->result);
            return 0;
        }
        case UI_MSG_STAT_CHANGED:
            // Called only for its assertion that the panel's object exists; the result is not
            // needed.
            Get(hdr);
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == STAT_EXPERIENCE)
                RefreshExperience(hdr.frameId);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Shared list pieces ----

// A scrolled frame list in the framed panel, as child 0 of the tab.
HFrame MakeList(HFrame tab) {
    // The tab's direct child is the scrolling view, and the list is that view's page. What is
    // returned is the list, which TabList later finds again by the same two steps.
    const HFrame view = FrameCreate(tab, 0x20080, 0, CtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    return CtlViewGetPage(view);
}

HFrame TabList(HFrame tab) {
    const HFrame view = FrameGetChild(tab, 0);
    return view ? CtlViewGetPage(view) : 0;
}

void FillTab(HFrame tab, const FrameSizeMsg* size) {
    // A size message that comes without data, or while the view does not exist, is passed over.
    if (const HFrame view = FrameGetChild(tab, 0); view && size)
        FrameSetRect(view, {0, 0}, {size->width, size->height});
}

// Tells each row whether it is the first or last one shown, using message 86. Call it after
// anything that adds, moves, shows or hides rows. If faction 2 is the only row shown, it gets 1 +
// 2 = 3 and the hidden rows get 0.
void RefreshSeparators(HFrame list) {
    uint32_t firstCode = 0, lastCode = 0;
    const HFrame first = CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_FIRST, 0, &firstCode);
    const HFrame last = CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_LAST, 0, &lastCode);
    uint32_t code = 0;
    // code is both the position to continue from and the output for the next item, so it must not
    // be changed inside the loop. Hidden rows are visited as well.
    for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
        const uint32_t flags =
            CtlFrameListIsItemShown(list, code) ? (item == first ? 1u : 0u) + (item == last ? 2u : 0u) : 0u;
        FrameSendMsg(item, 86, reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
    }
}

// A row's separator flags changed: the gap after it comes and goes with bit 1.
void SetRowFlags(Obj* obj, uint32_t flags, uint32_t gapCode) {
    // Rows start with all flag bits set, a value RefreshSeparators does not send, so the first
    // message always gets past this test, even when it carries 0.
    if (flags == obj->flags)
        return;
    obj->flags = flags;
    const HFrame gap = FrameGetChild(obj->frame, gapCode);
    // Whether the divider child exists is itself the record of its state, so it is neither made
    // twice nor destroyed twice.
    if (!(flags & 2) && !gap) {
        const HFrame made = FrameCreate(obj->frame, 0x300, gapCode, UiCtlDividerProc, nullptr, nullptr);
        FrameSetOpacity(made, 0.5f);
    } else if ((flags & 2) && gap) {
        FrameDestroy(gap);
    }
    // Needed even when the divider stayed as it was, since bit 0 alone changes the space above the
    // row's contents.
    FrameInvalidate(obj->frame);
}

float Place(HFrame child, uint32_t flags, Rect* m, uint32_t mask = 0, float w = 0, float h = 0) {
    // A missing child takes no room. The layouts depend on this for the divider, which the last
    // shown row does not have.
    if (!child)
        return 0;
    FrameMarginsParams p{mask, w, h, 0, 0, 0, 0};
    FramePlaceInMargins(child, flags, m, &p);
    return p.placedHeight;
}

// ---- Factions ----

bool FactionsAllShown() {
    const uint32_t map = MissionCliGetMapId();
    // The map id is checked against the table size before it is used as an index.
    if (map < MISSIONS && ConstMissionGetClientData(map)->group == 2)
        return true;
    // These are the tipStat numbers of factions 0, 1 and 3. Any one of them being nonzero reveals
    // all the rows. Faction 2 is not tested because Arrange shows it regardless.
    return CharCliStatGet(2) || CharCliStatGet(4) || CharCliStatGet(6);
}

void Arrange(HFrame tab) {
    const HFrame list = TabList(tab);
    const bool all = FactionsAllShown();
    // Rows are hidden, not removed, so a later stat change can bring them back without building
    // them again.
    for (uint32_t f = 0; f < CHAR_FACTIONS; ++f)
        if (CtlFrameListGetItemFrameId(list, f))
            CtlFrameListShowItem(list, f, f == 2 || all);
    // Separators depend on both visibility and order, so they are worked out only after the rows
    // are shown or hidden and faction 2 has been moved to the top.
    CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_FIRST, 0);
    RefreshSeparators(list);
}

void FactionTip(uint32_t faction, TArray<char16_t>* coded) {
    TextEncodeToBuffer(coded, kFactions[faction].tip, TEXT_PARAM_NUM1,
                       CharCliStatGet(kFactions[faction].tipStat), TEXT_PARAM_END);
}

CUiTip* MakeFactionTip(const UiTipCreateParam* param) {
    // Watches tipStat, the number the text quotes, and not the stat behind the bar, on which the
    // row refreshes itself.
    return new CWordTip(FactionTip, param->argument, UI_MSG_STAT_CHANGED, kFactions[param->argument].tipStat);
}

void RefreshFaction(const Obj* obj) {
    const FactionDef& def = kFactions[obj->value];
    const uint32_t avail = CharCliStatGet(def.stat), max = CharCliGetFactionValue(obj->value);
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, 31262, TEXT_PARAM_NUM1, avail, TEXT_PARAM_NUM2, max, TEXT_PARAM_END);
    // Only the bar is clamped, while the text keeps the true figure. With 5200 available and a
    // maximum of 5000, the bar is full and the text still receives 5200 and 5000.
    Bar(FrameGetChild(obj->frame, 2), max, std::min(avail, max), coded.Ptr());
}

// m is the room still free. Insets and placements move its y1 edge as they use up height, so each
// step starts where the one before it ended.
void FactionLayout(const Obj* obj, float w, float h, Vec2* measured) {
    Rect m{0, 0, w, h};
    // Every row but the first shown one leaves 6 units above its contents. The measure case in
    // FactionRowProc adds the same 6, so change both together.
    if (!(obj->flags & 1))
        FrameMarginsInset(6, 0x10, &m);
    const float top = m.y1;
    Place(FrameGetChild(obj->frame, 1), 0x94, &m, 9, 32, 32);
    FrameMarginsInset(4, 0x4, &m);
    const float before = m.y1;
    Place(FrameGetChild(obj->frame, 3), 0x130, &m);
    Place(FrameGetChild(obj->frame, 2), 0x130, &m);
    // Pads the name and bar to the icon's height of 32, so the divider does not run into the icon.
    // If they took 26 units, 6 more are skipped; if they took 32 or more, none are.
    FrameMarginsInset(std::max(32 - (before - m.y1), 0.0f), 0x10, &m);
    if (!(obj->flags & 2)) {
        FrameMarginsInset(6, 0x10, &m);
        Place(FrameGetChild(obj->frame, 0), 0x130, &m);
    }
    if (measured)
        *measured = {w, std::max(32.0f, h - m.y1 + (top == h ? 0 : 0))};
}

uint32_t FactionRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t faction = CreateWord(data);
            // The number indexes kFactions below, so it has to be in range from here on.
            if (faction >= CHAR_FACTIONS)
                AssertFailed("m_charFaction < CHAR_FACTIONS", __FILE__, __LINE__);
            Obj* obj = Make(hdr, faction);
            // No real flags have this value, so the first message 86 is taken as a change and the
            // divider gets decided.
            obj->flags = 0xFFFFFFFF;
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, ConstCharGetFaction(faction));
            const HFrame name = FrameCreate(hdr.frameId, 0x80300, 3, CtlTextProc, nullptr, nullptr);
            CtlTextSetCodedText(name, coded.Ptr());
            FrameSendMsg(name, 90, reinterpret_cast<void*>(uintptr_t(NAME_COLOR)), nullptr);
            const HFrame bar = MakeBar(hdr.frameId, 2, BAR_STYLE);
            FrameSetMouseFlags(bar, 0, ~0u);
            MakeFactionIcon(FrameCreate(hdr.frameId, 0, 1, CtlImgProc, nullptr, nullptr),
                            kFactions[faction].icon);
            // The tooltip belongs to the whole row and not just to the bar as in the statistics
            // panel. The faction number travels as its argument to MakeFactionTip.
            const UiTipCreateParam tip{MakeFactionTip, faction};
            FrameSetTooltip(hdr.frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
            RefreshFaction(obj);
            FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_CHANGED);
            // Each row registers only for its own faction's message, which is why the handler
            // below can refresh without checking which of the four arrived.
            FrameRegisterMsg(hdr.frameId, kFactions[faction].msg);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FactionLayout(Get(hdr), size->width, size->height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (m && m->result)
                *m->result = {m->width, Get(hdr)->flags & 1 ? 32.0f : 38.0f};
            return 0;
        }
        case 86:
            // The divider uses child code 0 here, as 1 to 3 are the icon, bar and name.
            SetRowFlags(Get(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)), 0);
            return 0;
        case UI_MSG_STAT_CHANGED: {
            const Obj* obj = Get(hdr);
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == kFactions[obj->value].stat)
                RefreshFaction(obj);
            return 0;
        }
        case UI_MSG_FACTION_0:
        case UI_MSG_FACTION_1:
        case UI_MSG_FACTION_2:
        case UI_MSG_FACTION_3:
            RefreshFaction(Get(hdr));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t FactionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            Make(hdr, 0);
            const HFrame list = MakeList(hdr.frameId);
            // All the rows are made up front, with the faction number as item code. Arrange then
            // decides which of them show.
            for (uint32_t f = 0; f < CHAR_FACTIONS; ++f)
                CtlFrameListAddItem(list, 0, f, AttribFactionRowProc, &f);
            Arrange(hdr.frameId);
            FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE:
            FillTab(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            break;
        case UI_MSG_STAT_CHANGED: {
            Get(hdr);
            const uint32_t stat = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The same three stats that FactionsAllShown tests. If that list changes, this one
            // must follow, or rows will not appear when they should.
            if (stat == 2 || stat == 4 || stat == 6)
                Arrange(hdr.frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Titles ----

// The tier's name as a coded string, empty for a tier not (yet) known.
void TierName(uint32_t tier, TArray<char16_t>* coded) {
    CharTitleTier record;
    // A name is appended only if the tier was found, has a name and that name is a well-formed
    // coded string. Anything else becomes the empty text, so callers can always embed the result.
    if (CharCliTitleTierFind(tier, &record) && record.name && TextValidateCoded(record.name))
        TextAppendCodedToBuffer(coded, record.name);
    else
        TextEncodeIdToBuffer(coded, TEXT_ID_EMPTY);
}

void FormatPoints(uint32_t flags, uint32_t value, TArray<char16_t>* coded) {
    TextAppendCodedToBuffer(coded, CharCliTitleFormatValue(flags, value));
}

void TitleName(uint32_t titleId, TArray<char16_t>* coded) {
    TextEncodeIdToBuffer(coded, ConstTitleGetClientData(titleId)->name);
}

void TitleTip(uint32_t titleId, TArray<char16_t>* coded) {
    const CharTitle t = CharCliTitleGet(titleId);
    // With no next tier there is no goal to describe, so the tip is built from the current tier's
    // and the title's names alone.
    if (t.nextPoints == CHAR_TITLE_NO_NEXT) {
        TArray<char16_t> tier, name;
        TierName(t.currentTier, &tier);
        TitleName(titleId, &name);
        TextEncodeToBuffer(coded, 27531, TEXT_PARAM_CODED1, tier.Ptr(), TEXT_PARAM_CODED2, name.Ptr(),
                           TEXT_PARAM_END);
        return;
    }
    TArray<char16_t> next, points;
    TierName(t.nextTier, &next);
    FormatPoints(t.flags, t.nextPoints, &points);
    const char16_t* description = CharCliTitleGetFormat(titleId);
    // The description is a coded format with two slots, the next tier's name and the points it
    // needs. It is validated before they are filled in.
    if (description && TextValidateCoded(description))
        TextAppendCodedToBuffer(coded, TextEncodeLiteral(description, TEXT_PARAM_CODED1, next.Ptr(),
                                                         TEXT_PARAM_CODED2, points.Ptr(), TEXT_PARAM_END));
    else
        TextEncodeIdToBuffer(coded, TEXT_ID_EMPTY);
    // A closing line names the final tier, but only when the current tier has a nonzero start and
    // an index below the final one.
    if (t.tierStart && t.currentTier < t.finalTier) {
        TArray<char16_t> display;
        TierName(t.finalTier, &display);
        TextAppendIdToBuffer(coded, TEXT_APPEND_LINE);
        TextAppendToBuffer(coded, 32619, TEXT_PARAM_CODED1, display.Ptr(), TEXT_PARAM_END);
    }
}

CUiTip* MakeTitleTip(const UiTipCreateParam* param) {
    // The title id is both the text function's word and the watched value, so changes to other
    // titles leave this tip alone.
    return new CWordTip(TitleTip, param->argument, UI_MSG_TITLE_CHANGED, param->argument);
}

uint32_t LocalPlayer() {
    return MissionCliGetPlayerId();
}

void RefreshTitle(const Obj* obj) {
    const uint32_t id = obj->value;
    const CharTitle t = CharCliTitleGet(id);
    const HFrame check = FrameGetChild(obj->frame, 0);
    const uint32_t player = LocalPlayer();
    // The title can be picked only once its current tier has come up to the final one. If the
    // player's flag 1 is set, the title's own flag must be set as well.
    const bool reached = t.currentTier >= t.finalTier;
    const bool allowed = !CharCliPlayerTestFlag(player, 1) || ConstTitleGetClientData(id)->flag;
    // The player's displayed title is compared as a tier index, not as a title id.
    CtlBtnSetChecked(check, CharCliPlayerGetTitle(player) == t.currentTier);
    // Shown and enabled go together; the row's mouse handler checks both before it forwards a
    // click.
    FrameShow(check, reached && allowed);
    FrameEnable(check, reached && allowed);

    uint32_t range = 0, value = 0;
    AttribTitleBar(t, &range, &value);
    TArray<char16_t> progress;
    // True when bit 1 is set and bit 0 is clear: flags 2 and 6 qualify, 3 does not. These titles
    // show two numbers, the points and the next goal, or the tier's start when there is no next
    // tier.
    if ((t.flags & 3) == 2)
        TextEncodeToBuffer(&progress, 32924, TEXT_PARAM_NUM1, t.points, TEXT_PARAM_NUM2,
                           t.nextPoints == CHAR_TITLE_NO_NEXT ? t.tierStart : t.nextPoints, TEXT_PARAM_END);
    else
        FormatPoints(t.flags, t.points, &progress);
    TArray<char16_t> barText;
    const char16_t* label = CharCliTitleGetName(id);
    // The label is a coded format with one slot for the progress text. Without a valid label, the
    // progress text stands alone.
    if (label && TextValidateCoded(label))
        TextAppendCodedToBuffer(&barText,
                                TextEncodeLiteral(label, TEXT_PARAM_CODED1, progress.Ptr(), TEXT_PARAM_END));
    else
        barText = progress;
    Bar(FrameGetChild(obj->frame, 2), range, value, barText.Ptr());

    TArray<char16_t> tier;
    CharTitleTier record;
    // A tier that is unknown or has value 0 gets a general text around the title's name instead of
    // a tier name. It is replaced when a later title change refreshes the row.
    if (CharCliTitleTierFind(t.currentTier, &record) && record.value) {
        const CharInfo* summary = CharCliPlayerGetSummary(player);
        // Without a summary for the player, the tier name is fetched with gender 0.
        const uint32_t gender = summary ? CharCliAppearanceGet(6, summary->appearance) : 0;
        TextAppendCodedToBuffer(&tier, CharCliTitleTierGetName(t.currentTier, gender, 1));
    } else {
        TArray<char16_t> name;
        TitleName(id, &name);
        TextEncodeToBuffer(&tier, 30909, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
    }
    CtlTextSetCodedText(FrameGetChild(obj->frame, 3), tier.Ptr());
    // The badge list orders its bits differently: title bit 0 stays, bit 2 moves to bit 1 and bit
    // 1 to bit 2. Flags 2 thus become 4, and flags 5 become 3.
    const uint32_t badges = (t.flags & 1) | ((t.flags >> 2) & 1) << 1 | ((t.flags >> 1) & 1) << 2;
    FrameSendMsg(FrameGetChild(obj->frame, 4), 86, reinterpret_cast<void*>(uintptr_t(badges)), nullptr);
}

void TitleLayout(const Obj* obj, float w, float h) {
    Rect m{0, 0, w, h};
    if (!(obj->flags & 1))
        FrameMarginsInset(6, 0x10, &m);
    Place(FrameGetChild(obj->frame, 0), 0x94, &m);
    const HFrame tier = FrameGetChild(obj->frame, 3);
    // The tier text's natural size puts the badges 2 units to its right. This is done before the
    // text is placed, because placing it uses up the part of m that the badges' position is taken
    // from. With m.x0 at 40 and a text 100 wide, the badges start at 142, and their width is kept
    // from going negative.
    const Vec2 tw = FrameMeasureUnbounded(tier);
    FrameSetRect(FrameGetChild(obj->frame, 4), {m.x0 + tw.x + 2, m.y1 - tw.y - 1},
                 {std::max(0.0f, m.x1 - m.x0 - tw.x - 2), tw.y + 2});
    Place(tier, 0x114, &m);
    Place(FrameGetChild(obj->frame, 2), 0x130, &m);
    if (!(obj->flags & 2)) {
        FrameMarginsInset(6, 0x10, &m);
        Place(FrameGetChild(obj->frame, 1), 0x130, &m);
    }
}

uint32_t TitleRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            Obj* obj = Make(hdr, CreateWord(data));
            obj->flags = 0xFFFFFFFF;
            // Child code 0 is the check button here, so the divider of a title row has code 1 and
            // not 0 as in a faction row.
            FrameCreate(hdr.frameId, 0x30300, 0, UiCtlBtnProc, nullptr, nullptr);
            MakeBar(hdr.frameId, 2, BAR_STYLE);
            FrameCreate(hdr.frameId, 0x80300, 3, CtlTextProc, nullptr, nullptr);
            const HFrame badges = FrameCreate(hdr.frameId, 0, 4, GmCtlBadgeListProc, nullptr, nullptr);
            for (const auto& [badge, text] :
                 {std::pair{0u, 79798u}, std::pair{2u, 79799u}, std::pair{1u, 79883u}}) {
                // Each tip text lives for one pass of the loop only, so its pointer is good just
                // while the message below is being sent.
                TArray<char16_t> coded;
                TextEncodeIdToBuffer(&coded, text);
                GmCtlBadgeTip tip{badge, coded.Ptr()};
                FrameSendMsg(badges, 88, &tip, nullptr);
            }
            FrameSendMsg(badges, 87, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            const UiTipCreateParam tip{MakeTitleTip, obj->value};
            FrameSetTooltip(hdr.frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
            FrameSetTooltipPlacement(hdr.frameId, 10, 3, Vec2{32, 0});
            RefreshTitle(obj);
            // Two sources can change a row: the player's displayed title, which moves the check
            // mark, and the title's own record.
            FrameRegisterMsg(hdr.frameId, UI_MSG_PLAYER_TITLE);
            FrameRegisterMsg(hdr.frameId, UI_MSG_TITLE_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            const HFrame check = FrameGetChild(hdr.frameId, 0);
            // A press anywhere on the row acts as a click on its check button, but only while that
            // button is shown and enabled, so a title that may not be picked cannot be chosen this
            // way.
            if (mouse && mouse->button == 0 && mouse->buttonState && check && FrameIsShown(check) &&
                FrameIsEnabled(check))
                CtlBtnClick(check);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const Obj* obj = Get(hdr);
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == 0 && notify->notifyId == 7) {
                // The button's state is read after it has changed: checked sends this title's id,
                // unchecked sends a request without an id. RefreshTitle sets the mark again from
                // the client's data when the player's title is announced.
                if (CtlBtnIsChecked(notify->childId))
                    CharCliSend88(obj->value);
                else
                    CharCliSend89();
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            TitleLayout(Get(hdr), size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Rows have a fixed height whatever their flags, so TitleLayout must fit its gap,
            // texts, bar and divider into 48 units.
            if (m && m->result)
                *m->result = {m->width, 48.0f};
            return 0;
        }
        case 86:
            SetRowFlags(Get(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)), 1);
            return 0;
        case UI_MSG_PLAYER_TITLE:
            // Here data points to the player's id, whereas the stat and title messages carry their
            // number in the pointer value itself.
            if (*static_cast<const uint32_t*>(data) == LocalPlayer())
                RefreshTitle(Get(hdr));
            return 0;
        case UI_MSG_TITLE_CHANGED: {
            const Obj* obj = Get(hdr);
            if (uint32_t(reinterpret_cast<uintptr_t>(data)) == obj->value)
                RefreshTitle(obj);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The list's compare function: 1 puts a below b. Rows hold only their title id, so the records are
// read from the client at each comparison and the order follows the current points.
int32_t TitleSort(HFrame a, HFrame b) {
    const auto* oa = static_cast<const Obj*>(FrameGetClassInstance(a, AttribTitleRowProc));
    const auto* ob = static_cast<const Obj*>(FrameGetClassInstance(b, AttribTitleRowProc));
    // An item that is not a title row has no such object and is left unordered.
    if (!oa || !ob)
        return 0;
    return AttribTitleAfter(CharCliTitleGet(oa->value), CharCliTitleGet(ob->value)) ? 1 : 0;
}

void AddTitle(HFrame list, uint32_t titleId) {
    // Passes over ids outside the table, titles that already have a row and titles without points.
    // That makes it fit to call on every title change, and a title gets its row when its first
    // points arrive.
    if (!AttribTitleListed(titleId) || CtlFrameListGetItemFrameId(list, titleId) ||
        !CharCliTitleGetPoints(titleId))
        return;
    CtlFrameListAddItem(list, 0, titleId, AttribTitleRowProc, &titleId);
}

uint32_t TitlesProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            Make(hdr, 0);
            const HFrame list = MakeList(hdr.frameId);
            // The compare function is set before any row is added.
            FrameSendMsg(list, 100, reinterpret_cast<void*>(&TitleSort), nullptr);
            // index is the enumeration's cursor, advanced by each call. It must start at 0 and be
            // left alone until the end marker comes back.
            uint32_t index = 0;
            for (uint32_t id = CharCliTitleEnum(&index); id != CHAR_CHALLENGE_NONE;
                 id = CharCliTitleEnum(&index))
                AddTitle(list, id);
            RefreshSeparators(list);
            FrameRegisterMsg(hdr.frameId, UI_MSG_TITLE_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            Free(hdr);
            break;
        case FRAME_MSG_SIZE:
            FillTab(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            break;
        case UI_MSG_TITLE_CHANGED: {
            Get(hdr);
            const HFrame list = TabList(hdr.frameId);
            const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The row is added first, so a title with its first points is also covered by the
            // placing step below.
            AddTitle(list, id);
            // The row refreshed itself on the same notice; its place may have changed.
            if (CtlFrameListGetItemFrameId(list, id))
                FrameSendMsg(list, 97, reinterpret_cast<void*>(uintptr_t(id)), nullptr);
            // A new or moved row can change which one is first or last, so this comes after both.
            RefreshSeparators(list);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace attribstats

uint32_t AttribStatsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribstats::StatsProc(hdr, data, out);
}

uint32_t AttribFactionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribstats::FactionsProc(hdr, data, out);
}

// FactionsProc creates its rows with this function and not with the one in the namespace.
uint32_t AttribFactionRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribstats::FactionRowProc(hdr, data, out);
}

uint32_t AttribTitlesProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribstats::TitlesProc(hdr, data, out);
}

// TitleSort looks rows up by this function's address, so they must be created with it. Rows made
// with the inner TitleRowProc would not be found under it, and the sort would leave them
// unordered.
uint32_t AttribTitleRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return attribstats::TitleRowProc(hdr, data, out);
}
