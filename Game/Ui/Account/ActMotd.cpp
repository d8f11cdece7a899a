// The login screen's announcement panel and its entries, and the rules that pick the announcements.
#include "Game/Ui/Account/ActMotd.h"
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/TokenTable.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiApi.h"

#include <cstring>

namespace ActMotdDetail {

// The low word holds one bit per text language and the high word one bit per territory.
// ActMotdMask computes the same bits by shifting, so each entry's position must match the language
// or territory number: LangGerman is 1 << 3 = 0x8, and LocEurope is 0x10000 << 2 = 0x40000.
const TokenTableEntry FLAG_TOKENS[] = {
    {u"LangEnglish", 0x1},  {u"LangKorean", 0x2},    {u"LangFrench", 0x4},    {u"LangGerman", 0x8},
    {u"LangItalian", 0x10}, {u"LangSpanish", 0x20},  {u"LangCHT", 0x40},      {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},    {u"LangPolish", 0x200},  {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000}, {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},    {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},  {u"LocCHN", 0x400000},
};
// These bounds keep ActMotdMask's shifts within the bits named above: the highest language, 10,
// gives 0x400 and the highest territory, 6, gives 0x400000. A new token needs its bound raised
// too.
constexpr uint32_t MOTD_LANGUAGES = 11;
constexpr uint32_t MOTD_TERRITORIES = 7;

// The table is filled on the first call and then shared by every later parse.
const CTokenTable& Tokens() {
    static const CTokenTable table = [] {
        CTokenTable t;
        t.Init(arrsize(FLAG_TOKENS), FLAG_TOKENS);
        return t;
    }();
    return table;
}

// A dated row: start and end as month, day and hour of the current year (the end's year + 1 when
// endNextYear), and its texts.
struct DatedRow {
    uint8_t startMonth, startDay, startHour;
    uint8_t endMonth, endDay, endHour;
    bool endNextYear;
    TextId header, body;
};
// Rows may overlap, and each one in force gives its own entry, in table order: from 15 to 17 April
// two of them show. The period around New Year takes two rows with the same texts, because the
// year is always taken from the current date. The row from 12 December serves until the year
// changes, and the row from 1 January serves after it.
const DatedRow DATED_ROWS[ACT_MOTD_DATED_ROWS] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 79553},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};
// A row applies when value equals the weekly event number that the caller passes in for its table.
struct WeeklyRow {
    uint32_t value;
    TextId header, body;
};
const WeeklyRow WEEKLY_A[] = {{24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
                              {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
                              {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084}};
const WeeklyRow WEEKLY_B[] = {{28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
                              {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062}};

// The file time of a whole hour of a day of that year (UTC).
uint64_t FileTimeOf(int32_t year, uint32_t month, uint32_t day, uint32_t hour) {
    OsTimeDesc desc = {};
    desc.year = year;
    desc.month = int32_t(month);
    desc.day = int32_t(day);
    desc.hour = int32_t(hour);
    return OsTimeFromDesc(&desc);
}

// An entry whose texts come from the text table. Coded prefers the ids, so the literal dots show
// only where an id is ACT_MOTD_NO_TEXT.
ActMotdEntry BuiltIn(TextId header, TextId body) {
    ActMotdEntry entry;
    entry.header = u"...";
    entry.body = u"...";
    entry.headerId = header;
    entry.bodyId = body;
    return entry;
}

constexpr TextId TEXT_ANNOUNCE = 33250;
constexpr uint32_t ANNOUNCE_TEXT_STYLE = 8;
constexpr uint32_t LIST_STYLE = 0x20000;
constexpr uint32_t PANEL_ART = 192406;
constexpr float PANEL_INSET = 16;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t TOGGLE_SOUND = 175330;
constexpr float ENTRY_WIDTH = 310;
constexpr uint32_t HEADER_STYLE = 0x300;
constexpr uint32_t HEADER_FLAGS = 0x110;
constexpr uint32_t BODY_STYLE = 0x301;
constexpr uint32_t LINK_CHARS = 256;
constexpr uint32_t LANGUAGE_CHT = 6;
constexpr uint32_t CURSOR_STANDARD = 1;
constexpr uint32_t NOTIFY_LINK = 8;

// The panel stays hidden until Build finds something to announce. Build runs at creation, on a
// change of UI scale and on two network events, and each run gathers the entries afresh instead of
// updating the old list.
class CActMotd : public CCtlInstance {
public:
    void OnCreate(void*) override {
        TArray<char16_t> coded;
        const HFrame announce =
            FrameCreate(m_frameId, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_ANNOUNCE)), u"Announce");
        FrameSetTextStyle(announce, ANNOUNCE_TEXT_STYLE);
        // The list view has to exist before Build runs, since Build looks it up by this child
        // code.
        FrameCreate(m_frameId, LIST_STYLE, ACT_MOTD_CHILD_LIST, CtlViewProc, nullptr, u"List");
        FrameShow(m_frameId, false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
        Build();
        FrameApplyForm(m_frameId, u"Motd");
    }
    void OnDestroy() override {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (p->layers & 1)
            UiCtlArt::Grid(m_frameId, {0, 0, p->width, p->height}, PANEL_ART, 128, 128, 0);
    }
    void OnGetClientRect(void* out) override {
        auto* insets = static_cast<FrameInsets*>(out);
        insets->left = insets->bottom = insets->right = insets->top = PANEL_INSET;
    }
    void OnUiScale(void*) override { Build(); }
    void OnEvent(void* data) override {
        const uint32_t id = ActEventId(data);
        // Build gives up while the hello value is pending, so without the hello event a panel
        // created early would stay hidden.
        if (id == GC_EVT_HELLO || id == GC_EVT_DATA_FILE)
            Build();
    }

private:
    void Build();
};

// Gathers the announcements in display order: those of the archive file, then the dated rows, then
// at most one from each weekly table. With none, the panel is left faded out, or hidden if it has
// not been shown before.
void CActMotd::Build() {
    // The old content fades out before the early returns below, so a rebuild that ends without
    // entries doesn't leave outdated announcements visible.
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
    uint32_t territory = 0;
    // Only a pending result stops the build. Any other one goes on with territory, which is 0
    // unless the call has changed it.
    if (GcGetHelloValue(&territory) == NET_PENDING)
        return;
    const HFrame view = FrameGetChild(m_frameId, ACT_MOTD_CHILD_LIST);
    // The page is set again on each build, before the entries are added, so that the list starts
    // anew.
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    const HFrame list = CtlViewGetPage(view);
    const uint32_t mask = ActMotdMask(int32_t(territory), TextGetLanguage());

    std::vector<ActMotdEntry> entries;
    char16_t path[3];
    MakeArchiveFilePath(ACT_MOTD_FILE_ID, path);
    if (HFile file = FileOpen(path, FILE_OPEN_READ, nullptr)) {
        uint32_t bytes = 0;
        if (char16_t* text = FileReadText(file, &bytes)) {
            // The parser counts UTF-16 units, while the file reader reports bytes.
            ActMotdFileEntries(text, bytes / sizeof(char16_t), mask, &entries);
            FileFreeData(file, text);
        }
        HandleClose(file);
    }
    ActMotdBuiltInEntries(int64_t(TimeGetUnix()), ConstCharGetWeeklyEvent(), ConstCharGetWeeklyEvent2(),
                          &entries);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // Only the first entry starts open, whichever source it came from.
        entries[i].expanded = i == 0;
        // The entry frame gets a pointer into this local vector. It reads the record in OnCreate
        // only and keeps no pointer to it, so the vector may go when Build returns.
        CtlFrameListAddItem(list, 0, i, ActMotdEntryProc, &entries[i]);
    }
    if (entries.empty())
        return;
    FrameShow(m_frameId, true);
    FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
}

// One announcement: a header that is always visible, a body that is shown only while expanded, and
// a toggle button. m_expanded decides the layout, so OnMeasure and OnSize must use the same widths
// and margins.
class CActMotdEntry : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* entry = static_cast<const ActMotdEntry*>(createParam);
        const HFrame toggle =
            FrameCreate(m_frameId, 0, ACT_MOTD_ENTRY_CHILD_TOGGLE, UiCtlBtnExpandProc, nullptr, nullptr);
        FrameSetCursor(toggle, CURSOR_STANDARD);
        TArray<char16_t> coded;
        const HFrame header =
            FrameCreate(m_frameId, HEADER_STYLE, ACT_MOTD_ENTRY_CHILD_HEADER, CtlTextMlProc,
                        const_cast<char16_t*>(Coded(&coded, entry->headerId, entry->header)), nullptr);
        CtlMsgSend96(header, HEADER_FLAGS);
        const bool cht = TextGetLanguage() == LANGUAGE_CHT;
        FrameSetTextStyle(header, cht ? 1 : 7);
        CtlMsgSend94(header, cht ? 0xFFFFFFFF : 0xFFF0F0F0);
        FrameSetCursor(header, CURSOR_STANDARD);
        const HFrame body =
            FrameCreate(m_frameId, BODY_STYLE, ACT_MOTD_ENTRY_CHILD_BODY, CtlTextMlProc,
                        const_cast<char16_t*>(Coded(&coded, entry->bodyId, entry->body)), nullptr);
        FrameShow(body, false);
        // SetExpanded looks up the body and the toggle by child code, so this comes after all the
        // children are created. Calling it directly rather than through Toggle opens the first
        // entry without a sound.
        if (entry->expanded)
            SetExpanded(true);
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        switch (notify->childCode) {
            case ACT_MOTD_ENTRY_CHILD_TOGGLE:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Toggle();
                break;
            case ACT_MOTD_ENTRY_CHILD_HEADER:
                // Id 8, which opens a link when it comes from the body, only toggles the entry
                // when it comes from the header.
                if (notify->notifyId == 8 || notify->notifyId == 5)
                    Toggle();
                break;
            case ACT_MOTD_ENTRY_CHILD_BODY:
                if (notify->notifyId == NOTIFY_LINK)
                    OpenLink(uint32_t(reinterpret_cast<uintptr_t>(notify->data)));
                break;
        }
    }
    // Places the children at the heights that OnMeasure allowed for. With a header 16 high and a
    // body 40 high, the open entry has the body at 10 to 50 and the header at 60 to 76; closed,
    // the header is at 10 to 26.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (size->width <= 0 || size->height <= 0)
            return;
        const HFrame header = FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_HEADER);
        const HFrame body = FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_BODY);
        const Vec2 headerSize = FrameMeasure(header, {ENTRY_WIDTH, 0});
        float headerY = 10;
        if (m_expanded) {
            const Vec2 bodySize = FrameMeasure(body, {ENTRY_WIDTH, 0});
            FrameSetRect(body, {20, 10}, bodySize);
            headerY = 20 + bodySize.y;
        }
        FrameSetRect(header, {20, headerY}, headerSize);
        // The 16-unit button ends 3 units past the header's far edge: for a header at 10 to 26 it
        // covers 13 to 29.
        FrameSetRect(FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_TOGGLE),
                     {0, headerY + headerSize.y + 3 - 16}, {16, 16});
    }
    // Closed, the height is the header's plus a margin of 10 on either side. Open, it adds the
    // body and a gap of 10 between the two: a header of 16 and a body of 40 give 36 closed and 86
    // open.
    void OnMeasure(void* data) override {
        auto* measure = static_cast<FrameMeasureMsg*>(data);
        const Vec2 header =
            FrameMeasure(FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_HEADER), {ENTRY_WIDTH, 0});
        float height = header.y + 20;
        if (m_expanded)
            height +=
                FrameMeasure(FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_BODY), {ENTRY_WIDTH, 0}).y + 10;
        if (measure->result)
            *measure->result = {header.x, height};
    }

private:
    // Gives the coded form of either kind of text: a text id directly, or a literal from the
    // announcement file wrapped as the parameter of ACT_TEXT_LITERAL. The result may lie in the
    // caller's buffer, so it is valid only until that buffer is used again.
    static const char16_t* Coded(TArray<char16_t>* coded, TextId id, const std::u16string& text) {
        if (id != ACT_MOTD_NO_TEXT)
            return TextEncodeIdToBuffer(coded, id);
        return TextEncodeToBuffer(coded, ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    }
    void Toggle() {
        char16_t path[3];
        MakeArchiveFilePath(TOGGLE_SOUND, path);
        UiPlaySound(path, false);
        SetExpanded(!m_expanded);
    }
    void SetExpanded(bool expanded) {
        m_expanded = expanded;
        FrameShow(FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_BODY), expanded);
        // The body's visibility changes both the measured height and the header's position, so the
        // entry is laid out again, and the parent is redrawn because the space the entry covers
        // changes.
        FrameRelayout(m_frameId);
        FrameInvalidate(FrameGetParent(m_frameId));
        if (const HFrame toggle = FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_TOGGLE))
            CtlBtnSetChecked(toggle, expanded);
    }
    void OpenLink(uint32_t index) {
        const HFrame body = FrameGetChild(m_frameId, ACT_MOTD_ENTRY_CHILD_BODY);
        char16_t target[LINK_CHARS] = {};
        // The target is asked for in two ways, the second only if the first leaves the zeroed
        // buffer empty. If both do, the click has no effect.
        CtlMsgGetArg88Pair(body, index, LINK_CHARS, target);
        if (!target[0])
            CtlMsgGetArg87Pair(body, index, LINK_CHARS, target);
        if (target[0])
            UiOpenUrlWide(target);
    }

    bool m_expanded = false;
};

}  // namespace ActMotdDetail

using namespace ActMotdDetail;

// Combines the flags of words separated by spaces or tabs. Text without words gives 0 and true. An
// unknown word returns false at once, with the bits of the words before it already in *bits, so
// the caller must not use them then.
bool ActMotdFlags(const char16_t* words, uint32_t* bits) {
    *bits = 0;
    const CTokenTable& tokens = Tokens();
    const char16_t* cursor = words;
    for (;;) {
        while (*cursor == u' ' || *cursor == u'\t')
            ++cursor;
        if (!*cursor)
            return true;
        char16_t word[ACT_MOTD_WORD_CHARS + 1];
        uint32_t length = 0;
        while (*cursor && *cursor != u' ' && *cursor != u'\t') {
            // The characters beyond the limit are dropped but still consumed, so the rest of a
            // long word is not taken for another word.
            if (length < ACT_MOTD_WORD_CHARS)
                word[length++] = *cursor;
            ++cursor;
        }
        word[length] = 0;
        const char16_t* at = word;
        int32_t value = -1;
        if (!tokens.Match(&at, &value)) {
            // A UTF-16 unit takes at most 3 bytes in UTF-8, so the longest word fits with its
            // terminator.
            char narrow[ACT_MOTD_WORD_CHARS * 3 + 1];
            StrWideToUtf8(narrow, word, sizeof(narrow));
            LogMsg(LOG_ERROR, "Unknown flag token '%s' in MotD file", narrow);
            return false;
        }
        *bits |= uint32_t(value);
    }
}

// Builds the viewer's mask, with at most one language bit and one territory bit. Language 3 and
// territory 2 give 0x8 | 0x40000 = 0x40008. Territory -1 counts as 0; other values out of range
// add no bit, which also keeps the shifts within 32 bits.
uint32_t ActMotdMask(int32_t territory, uint32_t language) {
    if (territory == -1)
        territory = 0;
    uint32_t mask = language < MOTD_LANGUAGES ? 1u << language : 0;
    if (territory >= 0 && uint32_t(territory) < MOTD_TERRITORIES)
        mask |= 0x10000u << territory;
    return mask;
}

// Appends an entry for each section of the file whose conditions fit the mask. Text that doesn't
// start with the UTF-16 byte order mark is ignored as a whole.
void ActMotdFileEntries(const char16_t* text, uint32_t chars, uint32_t mask, std::vector<ActMotdEntry>* out) {
    if (!chars || text[0] != 0xFEFF)
        return;
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text, chars);
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(section, u"ChatFilter", uint32_t(-1)))
            continue;
        uint32_t exact = 0;
        uint32_t partial = 0;
        // A section with an unknown flag word is skipped rather than shown to everyone; the
        // sections after it are still read.
        if (!ActMotdFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact) ||
            !ActMotdFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial))
            continue;
        // Every exact flag must be in the mask, but one partial flag is enough, and a zero value
        // sets no condition. With mask 0x10001, exact 0x10001 passes, while partial 0xC (French or
        // German) does not. Two languages in exact can never match, because the mask holds only
        // one; alternatives belong in partial.
        if ((exact & mask) != exact || (partial && !(partial & mask)))
            continue;
        ActMotdEntry entry;
        entry.header = ProfileGetString(profile, section, u"header", u"", 0);
        entry.body = ProfileGetString(profile, section, u"text", u"", 0);
        out->push_back(std::move(entry));
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
}

// Tells whether the time lies strictly between the row's start and end, so the exact instants of
// both are excluded.
bool ActMotdDatedShown(uint32_t row, int64_t unixNow) {
    // The conversion below takes an unsigned 32-bit time, so a value that would be cut off is
    // refused first.
    if (row >= ACT_MOTD_DATED_ROWS || unixNow < 0 || unixNow > int64_t(UINT32_MAX))
        return false;
    const DatedRow& r = DATED_ROWS[row];
    const uint64_t now = TimeUnixToFileTime(uint32_t(unixNow));
    OsTimeDesc today = {};
    if (!OsTimeToDesc(now, &today))
        return false;
    const uint64_t start = FileTimeOf(today.year, r.startMonth, r.startDay, r.startHour);
    // On 20 December the row from 12 December ends on 2 January of the next year. On 1 January its
    // start is already computed for the coming December, so it no longer shows and the row after
    // it takes over.
    const uint64_t end = FileTimeOf(today.year + (r.endNextYear ? 1 : 0), r.endMonth, r.endDay, r.endHour);
    return start < now && now < end;
}

// Appends after whatever the list already holds, so entries from the file stay ahead of the
// built-in ones.
void ActMotdBuiltInEntries(int64_t unixNow, uint32_t weeklyA, uint32_t weeklyB,
                           std::vector<ActMotdEntry>* out) {
    for (uint32_t row = 0; row < ACT_MOTD_DATED_ROWS; ++row)
        if (ActMotdDatedShown(row, unixNow))
            out->push_back(BuiltIn(DATED_ROWS[row].header, DATED_ROWS[row].body));
    // A value without a row adds nothing, and the search stops at the first match, so each weekly
    // table gives one entry at most.
    for (const WeeklyRow& w : WEEKLY_A)
        if (w.value == weeklyA) {
            out->push_back(BuiltIn(w.header, w.body));
            break;
        }
    for (const WeeklyRow& w : WEEKLY_B)
        if (w.value == weeklyB) {
            out->push_back(BuiltIn(w.header, w.body));
            break;
        }
}

// Returns 0 when the panel has no list view.
HFrame ActMotdListPage(HFrame panel) {
    const HFrame view = FrameGetChild(panel, ACT_MOTD_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t ActMotdProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActMotd>(hdr, data, out);
}

// The create parameter must point to an ActMotdEntry that stays valid while the frame is being
// created.
uint32_t ActMotdEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActMotdEntry>(hdr, data, out);
}
