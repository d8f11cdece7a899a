// The IMM32 back end of the input-method layer and the layer's public operations, which pick the
// text-services back end where it serves the layout.
#include "Base/Os/Ime/ImeCtf.h"
#include "Base/Os/Ime/ImeInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <cstring>

// Kept outside ImeState and visible to other files. ImeUpdateLanguage sets it when the keyboard
// layout changes, and the composition, candidate and state code branch on it. ImeDestroy has to
// reset it separately, because clearing s_ime does not reach it.
uint32_t s_imeCurLang = IME_LANG_NONE;

namespace {

// The one state that both back ends and all operations here work on. ImeGetState hands out a
// reference to it, and ImeDestroy resets it by assignment, so such a reference stays valid but its
// contents start over.
ImeState s_ime;

// The queue's view of the layer.
class CImeQueueHook : public IOsInputIme {
public:
    uint32_t FilterMessage(OsInputRec* record) override { return ImeFilterMessage(record); }
    bool TranslateMessage(const OsInputRec& record, OsInputEvent* event) override {
        return ImeTranslateMessage(record, event);
    }
    bool TranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event) override {
        return ImeTranslatePrivateMessage(record, event);
    }
    bool PeekMessage(OsMsg* msg) override { return ImePeekMessage(msg); }
    bool GetMessage(OsMsg* msg, bool* eaten) override { return ImeGetMessage(msg, eaten); }
    void OnSetFocus(HOsWnd) override { ImeOnSetFocus(); }
    void OnKillFocus(HOsWnd) override { ImeOnKillFocus(); }
    void PageDown() override { ImeCandidatePageDown(); }
    void PageUp() override { ImeCandidatePageUp(); }
    void SetText(const char16_t* text, uint32_t length) override { ImeSetText(text, length); }
    void SetCaret(int32_t a, int32_t b, int32_t c, int32_t d) override { ImeSetTextRect(a, b, c, d); }
    // Position counts here, not the parameter names: ImeSetSelection takes the first value as the
    // caret and the other two as the ends of the range, in either order.
    void SetSelection(uint32_t start, uint32_t end, uint32_t extra) override {
        ImeSetSelection(start, end, extra);
    }
};
// Holds no state of its own. ImeInitialize hands its address to the queue and ImeDestroy takes it
// back, so it must outlive both, which static storage ensures.
CImeQueueHook s_imeHook;

// Keys the input method eats while IMM32 serves: Ctrl held, Shift held, virtual key.
struct ImeHotKey {
    bool ctrl;
    bool shift;
    uint8_t key;
};
// ImeGetMessage matches a row exactly, so a key wanted both with and without a modifier needs a
// row for each: 0x79 is listed once with Ctrl alone and once with Ctrl and Shift. Alt is not
// looked at.
constexpr ImeHotKey IME_HOT_KEYS[] = {
    {true, false, 0x08},  {true, false, 0x38},  {true, false, 0x59},  {true, false, 0x20},
    {true, false, 0x2E},  {false, false, 0x5D}, {false, false, 0x71}, {false, false, 0x72},
    {false, false, 0x73}, {false, false, 0x74}, {false, true, 0x75},  {true, false, 0x76},
    {false, true, 0x76},  {false, true, 0x77},  {true, false, 0x78},  {true, false, 0x79},
    {true, true, 0x79},   {true, false, 0x7A},  {true, false, 0x7B},
};
// Pins the number of rows, so that one lost or added by accident stops the build.
static_assert(sizeof(IME_HOT_KEYS) / sizeof(IME_HOT_KEYS[0]) == 19);

// Takes the function type from the field it fills, so each pointer gets the signature declared for
// it in the table.
template <typename T>
void ImeResolve(HImmLib lib, T* proc, const char* name) {
    *proc = ImmGetProc<T>(lib, name);
}

// Fills the whole table without judging the result; the callers test each pointer before use.
// Without the wide flag only the two W entry points are left out, while the A ones are looked up
// either way.
void ImeResolveImm(HImmLib lib, ImeImmProcs* p, bool wide) {
    ImeResolve(lib, &p->getContext, "ImmGetContext");
    ImeResolve(lib, &p->lockIMC, "ImmLockIMC");
    ImeResolve(lib, &p->unlockIMC, "ImmUnlockIMC");
    ImeResolve(lib, &p->releaseContext, "ImmReleaseContext");
    ImeResolve(lib, &p->associateContext, "ImmAssociateContext");
    ImeResolve(lib, &p->createContext, "ImmCreateContext");
    ImeResolve(lib, &p->destroyContext, "ImmDestroyContext");
    ImeResolve(lib, &p->lockIMCC, "ImmLockIMCC");
    ImeResolve(lib, &p->unlockIMCC, "ImmUnlockIMCC");
    ImeResolve(lib, &p->getIMCCSize, "ImmGetIMCCSize");
    ImeResolve(lib, &p->getConversionStatus, "ImmGetConversionStatus");
    ImeResolve(lib, &p->getOpenStatus, "ImmGetOpenStatus");
    if (wide) {
        ImeResolve(lib, &p->getCompositionStringW, "ImmGetCompositionStringW");
        ImeResolve(lib, &p->getCandidateListW, "ImmGetCandidateListW");
    }
    ImeResolve(lib, &p->getCompositionStringA, "ImmGetCompositionStringA");
    ImeResolve(lib, &p->getCandidateListA, "ImmGetCandidateListA");
    ImeResolve(lib, &p->getIMEFileNameA, "ImmGetIMEFileNameA");
    ImeResolve(lib, &p->getVirtualKey, "ImmGetVirtualKey");
    ImeResolve(lib, &p->notifyIME, "ImmNotifyIME");
    ImeResolve(lib, &p->disableTextFrameService, "ImmDisableTextFrameService");
    ImeResolve(lib, &p->restoreToolbarWnd, "CtfImmRestoreToolbarWnd");
    ImeResolve(lib, &p->hideToolbarWnd, "CtfImmHideToolbarWnd");
    ImeResolve(lib, &p->resolvePointer, "ImmResolvePointer");
    ImeResolve(lib, &p->setCandidateRect, "ImmSetCandidateRect");
}

// Safe to call before every use: once the library handle is set it returns at once. While loading
// fails the handle stays null and the next call tries again.
void ImeLoadUser() {
    if (s_ime.user)
        return;
    s_ime.user = ImmLoadLibrary("user32.dll");
    ImeResolve(s_ime.user, &s_ime.user32.getKeyboardLayout, "GetKeyboardLayout");
    ImeResolve(s_ime.user, &s_ime.user32.getKeyState, "GetKeyState");
    ImeResolve(s_ime.user, &s_ime.user32.getWindowStyle, "GetWindowStyle");
    ImeResolve(s_ime.user, &s_ime.user32.keybdEvent, "keybd_event");
}

// Loads imm32 once; false without it (the layer then runs without IMM32).
bool ImeLoadImm() {
    if (s_ime.imm)
        return true;
    s_ime.imm = ImmLoadLibrary("imm32.dll");
    if (!s_ime.imm) {
        LogMsg(LOG_DEBUG, "Input methods: imm32.dll not available");
        return false;
    }
    // Every system here is of the wide kind.
    ImeResolveImm(s_ime.imm, &s_ime.procs, true);
    // Depends on tsfAvailable being settled already, which is why ImeInitialize calls
    // CtfInitialize before it loads imm32. Only when text services cannot be used at all are they
    // turned off for the process and their toolbar put away.
    if (!s_ime.tsfAvailable) {
        if (s_ime.procs.disableTextFrameService)
            s_ime.procs.disableTextFrameService(uint32_t(-1));
        if (s_ime.procs.hideToolbarWnd && s_ime.procs.restoreToolbarWnd) {
            const uint32_t state = s_ime.procs.hideToolbarWnd();
            // The value returned by hiding is needed to restore the toolbar later. With its low
            // bit set it is kept for ImeOnKillFocus and ImeFreeImm; otherwise the hiding is undone
            // at once and toolbarHidden stays false, so that the focus handlers leave the toolbar
            // alone.
            if (state & 1) {
                s_ime.toolbarState = state;
                s_ime.toolbarHidden = true;
            } else {
                s_ime.procs.restoreToolbarWnd(state);
            }
        }
    }
    return true;
}

void ImeFreeImm() {
    if (!s_ime.imm)
        return;
    // The toolbar must come back before the library is freed, since the restoring function lives
    // in it.
    if (s_ime.toolbarHidden && s_ime.procs.restoreToolbarWnd)
        s_ime.procs.restoreToolbarWnd(s_ime.toolbarState);
    s_ime.toolbarHidden = false;
    ImmFreeLibrary(s_ime.imm);
    s_ime.imm = nullptr;
    // Clearing the table makes every null test on these pointers fail from here on, so no call can
    // reach into the unloaded library.
    s_ime.procs = {};
}

bool ImeWindowIsPopup(HOsWnd window) {
    return s_ime.user32.getWindowStyle && (s_ime.user32.getWindowStyle(window) & WS_POPUP);
}

// Replaces [selStart, selEnd) by n characters. The range is kept inside the text first: the edit
// control's selection may lie past a text that changed since.
void ImeReplaceRange(ImeComposition* comp, const char16_t* chars, uint32_t n) {
    TArray<char16_t>& text = comp->text;
    // The count includes the terminator, so the last usable position is one less than it.
    const uint32_t length = text.Count() ? text.Count() - 1 : 0;
    if (comp->selEnd > length)
        comp->selEnd = length;
    if (comp->selStart > comp->selEnd)
        comp->selStart = comp->selEnd;
    // For example, the text "abcd" with the range [1, 3) and three new characters: newEnd is 4,
    // the tail is 'd' and the terminator, the array grows from 5 to 6, the tail moves from 3 to 4
    // and the new characters fill 1 to 3. With n at 0 the range is simply removed. The selection
    // itself is left for the caller to move.
    const uint32_t newEnd = comp->selStart + n;
    if (newEnd != comp->selEnd) {
        const uint32_t tail = text.Count() - comp->selEnd;  // terminator included
        // Growing comes before the move and shrinking after it, so that both the source and the
        // target of the move lie inside the array. The tail is measured before either, as it
        // depends on the old count.
        if (newEnd > comp->selEnd)
            text.SetCount(text.Count() + (newEnd - comp->selEnd));
        memmove(text.Ptr() + newEnd, text.Ptr() + comp->selEnd, tail * sizeof(char16_t));
        if (newEnd < comp->selEnd)
            text.SetCount(newEnd + tail);
    }
    if (n)
        memcpy(text.Ptr() + comp->selStart, chars, n * sizeof(char16_t));
}

// A string of the composition, at most 255 characters; the characters read.
uint32_t ImeReadString(HImc imc, uint32_t index, char16_t (&chars)[256]) {
    // Asks for 255 characters, not 256, to keep a place for the terminator. The result is a byte
    // count, so 10 bytes make 5 characters; a negative result, which signals an error, counts as
    // an empty string.
    const int32_t bytes = ImeGetCompositionString(imc, index, chars, 255 * sizeof(char16_t));
    const uint32_t n = bytes > 0 ? uint32_t(bytes) / sizeof(char16_t) : 0;
    chars[n < 255 ? n : 255] = 0;
    return n < 255 ? n : 255;
}

// Turns the input method's clause boundaries and per-character attributes into runs. For a length
// of 5, boundaries 0, 2, 5 and attributes 1, 1, 0, 0, 0 the runs are [0, 2) with attribute 1 and
// [2, 5) with attribute 0; with selStart at 10 they are stored as [10, 12) and [12, 15).
void ImeReadClauses(HImc imc, uint32_t length) {
    ImeComposition* comp = s_ime.comp;
    uint8_t attrs[256];
    const int32_t attrBytes = ImeGetCompositionString(imc, GCS_COMPATTR, attrs, sizeof(attrs));
    // The reported size is capped to the buffer, because the loop below indexes by these counts.
    const uint32_t attrCount = attrBytes > 0 ? (uint32_t(attrBytes) < 256 ? uint32_t(attrBytes) : 256) : 0;
    uint32_t bounds[256];
    const int32_t boundBytes = ImeGetCompositionString(imc, GCS_COMPCLAUSE, bounds, sizeof(bounds));
    const uint32_t boundCount =
        boundBytes > 0 ? (uint32_t(boundBytes) / 4 < 256 ? uint32_t(boundBytes) / 4 : 256) : 0;
    if (!boundCount)
        return;

    uint32_t runs = 0;
    uint32_t cursor = 0;
    // The cursor is the position in the attribute bytes, one for each character. Testing it here
    // keeps the read of attrs inside the bytes that were delivered.
    for (uint32_t i = 0; i < boundCount && cursor < attrCount && runs < IME_MAX_CLAUSES; ++i) {
        const uint32_t b = bounds[i];
        if (b == length)
            break;
        // A last boundary short of the composition's end has no partner, so its run is closed at
        // the end of the text, with attribute 0.
        if (i + 1 == boundCount) {
            if (b < length)
                comp->clauses[runs++] = {b, length, 0};
            break;
        }
        const uint32_t next = bounds[i + 1];
        // Boundaries from the input method that go backwards or past the composition make no run.
        if (next <= b || next > length)
            continue;
        // The first character's attribute stands for the whole clause. Values above 5 are folded
        // into one, so that readers meet a known set.
        const uint32_t attribute = attrs[cursor] > 5 ? IME_ATTR_OTHER : attrs[cursor];
        comp->clauses[runs++] = {b, next, attribute};
        cursor += next - b;
    }
    comp->clauseCount = runs;
    // The runs so far count from the start of the composition; the payload's readers need
    // positions in the whole text. This relies on ImeReplaceRange having settled selStart before.
    for (uint32_t i = 0; i < runs; ++i) {
        comp->clauses[i].start += comp->selStart;
        comp->clauses[i].end += comp->selStart;
    }
}

// Runs while the message is filtered and folds the input method's strings into the shared
// composition; ImeTranslate later packs that state into an event. The lParam flags say which
// strings the message carries, and one message may carry both.
void ImeReadComposition(const OsInputRec& record) {
    ImeComposition* comp = s_ime.comp;
    if (!comp || !(record.lParam & (GCS_COMPSTR | GCS_RESULTSTR)))
        return;
    const HImc imc = ImeGetContext(record.window);
    if (!imc)
        return;
    char16_t chars[256];
    // The finished text goes in before any new composition. With selStart at 4 and a result of
    // three characters the selection collapses to 7, and a new composition of two characters in
    // the same message then covers [7, 9).
    if (record.lParam & GCS_RESULTSTR) {
        const uint32_t n = ImeReadString(imc, GCS_RESULTSTR, chars);
        ImeReplaceRange(comp, chars, n);
        comp->selEnd = comp->selStart = comp->selStart + n;
        comp->composing = 0;
    }
    if (record.lParam & GCS_COMPSTR) {
        ImeId id;
        if (s_imeCurLang == IME_LANG_CHT && !ImeGetId(&id)) {
            // A Traditional-Chinese input method of unknown make: its composition is the reading.
            const uint32_t n = ImeReadString(imc, GCS_COMPSTR, chars);
            // The text goes out as a record of its own and s_ime.comp is left untouched. The
            // record carries the block until ImeTranslate hands it on to an event; -1 stands for
            // no cursor.
            OsInputRec reading = {record.window, OS_MSG_IME_READING_TC, 0, 0,
                                  ImeMakeReading(1, chars, n, -1)};
            OsInputPushRecord(reading);
        } else {
            const uint32_t n = ImeReadString(imc, GCS_COMPSTR, chars);
            // For this index the position is the return value itself, so no buffer is passed. An
            // error becomes 0 and a position past the text is pulled back to its end, which keeps
            // the caret inside the composition.
            int32_t cursor = ImeGetCompositionString(imc, GCS_CURSORPOS, nullptr, 0);
            if (cursor < 0)
                cursor = 0;
            if (uint32_t(cursor) > n)
                cursor = int32_t(n);
            ImeReplaceRange(comp, chars, n);
            comp->caret = comp->selStart + uint32_t(cursor);
            comp->blockCaret = s_imeCurLang == IME_LANG_KOR;
            // The selection is left spanning the composition, so that the next update replaces it
            // instead of adding to it.
            comp->selEnd = comp->selStart + n;
            comp->composing = 1;
            if (s_imeCurLang == IME_LANG_JPN)
                ImeReadClauses(imc, n);
        }
    }
    ImeReleaseContext(record.window, imc);
}

// The length of a candidate's text; 0 for one outside the list.
uint32_t ImeCandidateAt(const uint8_t* list, uint32_t bytes, uint32_t index, const char16_t** text) {
    // The list has an array of four-byte offsets right behind its header. The caller must keep the
    // index below the number of offsets that fit in the block; the offset found there is checked
    // below.
    uint32_t offset;
    memcpy(&offset, list + IMM_CANDIDATE_HEADER + index * 4, 4);
    *text = nullptr;
    // An offset into the header, past the block or at an odd byte cannot start a UTF-16 text. With
    // 100 bytes and an offset of 96 there is room for two characters, so a single character and
    // its terminator still pass.
    if (offset < IMM_CANDIDATE_HEADER || offset >= bytes || (offset & 1))
        return 0;
    const uint32_t room = (bytes - offset) / 2;
    const auto* chars = reinterpret_cast<const char16_t*>(list + offset);
    for (uint32_t i = 0; i < room; ++i) {
        if (!chars[i]) {
            *text = chars;
            return i;
        }
    }
    return 0;  // unterminated
}

// Reads the first candidate list and attaches the page to show as the record's payload. On failure
// it returns 0 and attaches nothing, and ImeTranslate makes no event from a record without a
// payload.
uint32_t ImeReadCandidates(OsInputRec* record) {
    const HImc imc = ImeGetContext(record->window);
    if (!imc)
        return 0;
    // The first call only asks for the size; the second fills a block of that size. Either one may
    // fail, and a result shorter than the header is treated as a failure.
    const uint32_t size = ImeGetCandidateList(imc, 0, nullptr, 0);
    uint8_t* list = size >= IMM_CANDIDATE_HEADER ? static_cast<uint8_t*>(ALLOC(size)) : nullptr;
    if (!list || ImeGetCandidateList(imc, 0, list, size) < IMM_CANDIDATE_HEADER) {
        FREE(list);
        ImeReleaseContext(record->window, imc);
        return 0;
    }
    uint32_t header[6];
    memcpy(header, list, sizeof(header));
    // The count comes from the input method, so it is capped by the number of offsets that fit
    // behind the header. This is what makes the indexing in ImeCandidateAt hold.
    const uint32_t count =
        header[2] < (size - IMM_CANDIDATE_HEADER) / 4 ? header[2] : (size - IMM_CANDIDATE_HEADER) / 4;
    const uint32_t selection = header[3];

    ImeId id;
    const bool identified = ImeGetId(&id);

    uint32_t pageStart, pageSize;
    const char16_t* text;
    // The kind is looked at even when ImeGetId returned false, so this relies on ImeGetId setting
    // it in that case too.
    if (s_imeCurLang == IME_LANG_CHS && (identified || id.kind == 4)) {
        // Pages cut by text length, as these input methods show them.
        uint32_t sum = 0, i = 0;
        pageStart = 0;
        for (; i < count; ++i) {
            const uint32_t len = ImeCandidateAt(list, size, i, &text);
            // A page holds at most nine characters of text in total. With lengths 4, 4, 3, 2 and
            // candidate 2 selected, the third entry would make 11, so a new page starts at 2 and
            // the page size becomes 2. With candidate 1 selected the loop stops there instead and
            // the page is 0 to 1.
            if (sum + len > 9) {
                if (i > selection)
                    break;
                pageStart = i;
                sum = len;
            } else {
                sum += len;
            }
        }
        pageSize = i - pageStart;
        // The payload holds ten strings.
        if (pageSize > IME_MAX_CANDIDATES)
            pageSize = IME_MAX_CANDIDATES;
    } else {
        pageSize = header[5] < IME_MAX_CANDIDATES ? header[5] : IME_MAX_CANDIDATES;
        pageStart = header[4];
        // Moves to the page that holds the selection: candidate 13 with pages of 9 gives 13 - 4 =
        // 9. The test of pageSize also keeps the remainder from dividing by zero.
        if (s_imeCurLang == IME_LANG_JPN && pageSize && selection != pageStart)
            pageStart = selection - selection % pageSize;
    }

    const char16_t* strings[IME_MAX_CANDIDATES];
    uint32_t lengths[IME_MAX_CANDIDATES];
    uint32_t copied = 0;
    for (uint32_t i = pageStart; i < count && i - pageStart < pageSize && copied < IME_MAX_CANDIDATES; ++i) {
        // The strings point into the list and are not copied here, so the list may be freed only
        // after ImeBuildCandidatePage has copied them. A rejected entry does not advance the
        // count, and the next one overwrites its slot.
        lengths[copied] = ImeCandidateAt(list, size, i, &text);
        strings[copied] = text;
        if (text)
            ++copied;  // offsets outside the list or text without an end are left out
    }
    // For Korean, and for Chinese input methods that ImeGetId does not identify, the page carries
    // -1 in place of a selected candidate.
    const uint32_t shownSelection =
        s_imeCurLang == IME_LANG_KOR ||
                ((s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS) && !identified)
            ? uint32_t(-1)
            : selection;
    ImeAttachPayload(record, ImeBuildCandidatePage(s_ime.vertical, count, s_ime.firstLabel, shownSelection,
                                                   pageStart, pageSize, strings, lengths, copied));
    FREE(list);
    ImeReleaseContext(record->window, imc);
    return 1;
}

// Open state, conversion and the state record, without the layout check (steps shared by
// language tracking and the status notifications).
void ImeMakeState(HImc imc, OsInputEvent* event) {
    const bool open = s_ime.procs.getOpenStatus && s_ime.procs.getOpenStatus(imc);
    uint32_t conversion = 0, sentence = 0;
    if (s_ime.procs.getConversionStatus)
        s_ime.procs.getConversionStatus(imc, &conversion, &sentence);
    bool on = open;
    // In Korean and Chinese an open input method that is not in native mode types plain letters,
    // so it is reported as off. Japanese counts as on whenever it is open.
    if (on && !(conversion & IME_CMODE_NATIVE) &&
        (s_imeCurLang == IME_LANG_KOR || s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS))
        on = false;
    uint32_t value = 0;
    if (on) {
        uint32_t indicator = 0;
        if (s_imeCurLang == IME_LANG_CHT)
            indicator = ImeChtIndicator();
        else if (s_imeCurLang == IME_LANG_CHS)
            indicator = ImeChsIndicator();
        // Bit 0 says that the input method is on and the upper half holds the indicator: an
        // indicator of 2 gives 0x20001. When off, the whole value is 0.
        value = 1 | indicator << 16;
    }
    *event = {OS_INPUT_IME_STATE, 0, 0, value, s_imeCurLang, nullptr};
}

void ImeUpdateLanguage(const OsInputRec& record, OsInputEvent* event, uint32_t layout) {
    const HImc imc = ImeGetContext(record.window);
    // Without a context the input method is reported as off and s_ime.layout is left alone, so the
    // next call still sees the new layout as a change.
    if (!imc) {
        *event = {OS_INPUT_IME_STATE, 0, 0, 0, 0, nullptr};
        return;
    }
    // The language settings are worked out only when the layout changes, while the state event
    // below is made on every call.
    if (layout != s_ime.layout) {
        s_ime.layout = layout;
        s_ime.firstLabel = 1;
        const uint16_t lang = uint16_t(layout & 0xFFFF);
        // The low ten bits are the primary language and the rest the sublanguage: 0x0404 splits
        // into 0x04 and 1, 0x0804 into 0x04 and 2, 0x0411 into 0x11 and 1.
        const uint32_t primary = lang & 0x3FF, sub = lang >> 10;
        if (primary == 0x04) {
            s_ime.vertical = 1;
            if (sub == 1) {
                s_imeCurLang = IME_LANG_CHT;
                // The mask drops the three top bits that mark an input-method layout, so
                // 0xE0060404 gives 6 here and its candidates are numbered from 0 instead of 1.
                if (((layout >> 16) & 0x1FFF) == 6)
                    s_ime.firstLabel = 0;
            } else if (sub == 2) {
                s_imeCurLang = IME_LANG_CHS;
                ImeId id;
                if (ImeGetId(&id))
                    s_ime.vertical = 0;
            } else {
                s_imeCurLang = IME_LANG_NONE;
            }
        } else if (primary == 0x11) {
            s_imeCurLang = IME_LANG_JPN;
            s_ime.vertical = 1;
        } else if (primary == 0x12) {
            s_imeCurLang = IME_LANG_KOR;
            s_ime.vertical = 0;
        } else {
            s_imeCurLang = IME_LANG_NONE;
        }
        const uint32_t codePage = ImeCodePageFromLanguage(lang);
        // The lead-byte table depends on the code page alone, so layouts that share one do not
        // rebuild it.
        if (codePage != s_ime.codePage) {
            s_ime.codePage = codePage;
            ImeBuildLeadBytes(codePage, s_ime.leadBytes);
        }
    }
    ImeMakeState(imc, event);
    ImeReleaseContext(record.window, imc);
}

void* ImeMakeComposition() {
    return ImeMakeCompositionPayload(*s_ime.comp, s_ime.comp->blockCaret);
}

// A layout handle with its three top bits set, such as 0xE0010411, belongs to an IMM32 input
// method; others, such as 0x04090409, go to the text services. Only called when these are
// available.
void ImeSwitchBackEnd(uint32_t layout) {
    if ((layout & 0xE0000000) != 0xE0000000) {
        s_ime.tsfInUse = true;
        // The window gets its first context back before the layer's own one is destroyed, and both
        // must happen before ImeFreeImm clears the function table.
        if (s_ime.procs.associateContext && s_ime.hasPreviousContext)
            s_ime.procs.associateContext(s_ime.window, s_ime.previousContext);
        s_ime.hasPreviousContext = false;
        if (s_ime.ownContext && s_ime.procs.destroyContext)
            s_ime.procs.destroyContext(s_ime.ownContext);
        s_ime.ownContext = 0;
        ImeFreeImm();
        // Carries over the choice last made through ImeEnable or ImeDisable, which the newly
        // chosen back end has not been told.
        if (s_ime.enabled)
            CtfEnable();
        else
            CtfDisable();
        return;
    }
    s_ime.tsfInUse = false;
    ImeLoadImm();
    // Guarded so that a change between two IMM32 layouts does not overwrite the saved context with
    // the layer's own one; the window would then never get its first context back.
    if (!s_ime.hasPreviousContext && s_ime.procs.associateContext) {
        s_ime.previousContext = s_ime.procs.associateContext(s_ime.window, 0);
        s_ime.hasPreviousContext = true;
    }
    if (!s_ime.ownContext && s_ime.procs.createContext)
        s_ime.ownContext = s_ime.procs.createContext();
    if (s_ime.procs.associateContext)
        s_ime.procs.associateContext(s_ime.window, s_ime.enabled ? s_ime.ownContext : 0);
}

bool ImeTranslate(const OsInputRec& record, OsInputEvent* event) {
    // The back end is switched before anything else, since the rest of the handling depends on
    // which one serves. If the text services take over, the change makes no event here.
    if (s_ime.tsfAvailable && record.message == WM_INPUTLANGCHANGE) {
        ImeSwitchBackEnd(record.lParam);
        if (s_ime.tsfInUse)
            return false;
    }
    if (s_ime.tsfInUse || !s_ime.comp)
        return false;
    switch (record.message) {
        case WM_INPUTLANGCHANGE: {
            ImeLoadReadingFunctions(record.lParam);
            const HImc imc = ImeGetContext(record.window);
            if (imc && s_ime.showReadingWindow)
                s_ime.showReadingWindow(imc, false);
            // ImeReleaseContext ignores a null context, so no test is needed.
            ImeReleaseContext(record.window, imc);
            ImeUpdateLanguage(record, event, record.lParam);
            return true;
        }
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION: {
            ImeComposition* comp = s_ime.comp;
            if (record.message == WM_IME_ENDCOMPOSITION) {
                // The composition ends as it stands: its text stays and the selection collapses
                // behind it, so that later input is added after it.
                comp->selStart = comp->selEnd;
                comp->caret = comp->composing = comp->blockCaret = comp->clauseCount = 0;
            }
            *event = {OS_INPUT_IME_COMPOSITION, 0, 0, 0, 0, ImeMakeComposition()};
            return true;
        }
        case WM_IME_SETCONTEXT:
            // A zero wParam means that the window is losing its input context, which needs no new
            // state.
            if (!record.wParam)
                return false;
            // This message carries no layout, so the current one is asked for; if it differs from
            // the last one seen, the language settings follow it.
            ImeUpdateLanguage(record, event, ImeCurrentLayout());
            return true;
        case WM_IME_NOTIFY:
            switch (record.wParam) {
                case IMN_CHANGECANDIDATE:
                case IMN_OPENCANDIDATE:
                    // The page was attached by ImeReadCandidates during filtering. Its ownership
                    // passes on to the event.
                    if (!record.payload)
                        return false;
                    *event = {record.wParam == IMN_CHANGECANDIDATE ? OS_INPUT_IME_CANDIDATES_CHANGED
                                                                   : OS_INPUT_IME_CANDIDATES_OPEN,
                              0,
                              0,
                              0,
                              0,
                              record.payload};
                    return true;
                case IMN_CLOSECANDIDATE:
                    *event = {OS_INPUT_IME_CANDIDATES_CLOSE, 0, 0, 0, 0, nullptr};
                    return true;
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS: {
                    const HImc imc = ImeGetContext(record.window);
                    if (!imc) {
                        *event = {OS_INPUT_IME_STATE, 0, 0, 0, 0, nullptr};
                        return true;
                    }
                    ImeMakeState(imc, event);
                    ImeReleaseContext(record.window, imc);
                    return true;
                }
                case IMN_PRIVATE:
                    if (!record.payload)
                        return false;
                    *event = {OS_INPUT_IME_READING, 0, 0, 0, 0, record.payload};
                    return true;
                default:
                    return false;
            }
        case OS_MSG_IME_READING_TC:
            if (!record.payload)
                return false;
            *event = {OS_INPUT_IME_READING, 0, 0, 0, 0, record.payload};
            return true;
        default:
            return false;
    }
}

}  // namespace

ImeState& ImeGetState() {
    return s_ime;
}

bool ImeIsInitialized() {
    return s_ime.initialized;
}

uint32_t ImeGetLanguage() {
    return s_imeCurLang;
}

// Splits the identifier as ImeUpdateLanguage does, but only answers the question and changes no
// state: 0x0412 is Korean, 0x0804 Simplified Chinese.
uint32_t ImeLangFromLanguageId(uint16_t languageId) {
    const uint32_t primary = languageId & 0x3FF, sub = languageId >> 10;
    switch (primary) {
        case 0x12:
            return IME_LANG_KOR;
        case 0x11:
            return IME_LANG_JPN;
        case 0x04:
            return sub == 1 ? IME_LANG_CHT : sub == 2 ? IME_LANG_CHS : IME_LANG_NONE;
        default:
            return IME_LANG_NONE;
    }
}

// Gives 0 when the function is missing, which the back-end choice reads as a layout without an
// IMM32 input method.
uint32_t ImeCurrentLayout() {
    ImeLoadUser();
    return s_ime.user32.getKeyboardLayout ? s_ime.user32.getKeyboardLayout() : 0;
}

bool ImeKeyHeld(uint32_t vKey) {
    ImeLoadUser();
    // The high bit of the key state means that the key is down; the low bit, used by
    // ImeKeyToggled, is its toggle state.
    return s_ime.user32.getKeyState && (s_ime.user32.getKeyState(vKey) & 0x8000);
}

bool ImeKeyToggled(uint32_t vKey) {
    ImeLoadUser();
    return s_ime.user32.getKeyState && (s_ime.user32.getKeyState(vKey) & 1);
}

HImc ImeGetContext(HOsWnd window) {
    // Gives 0 when imm32 is not loaded, so callers need only one test for both a missing library
    // and a window without a context. A context got here must go back through ImeReleaseContext.
    return s_ime.procs.getContext ? s_ime.procs.getContext(window) : 0;
}

void ImeReleaseContext(HOsWnd window, HImc imc) {
    if (imc && s_ime.procs.releaseContext)
        s_ime.procs.releaseContext(window, imc);
}

// The record takes over the block. An earlier one is freed first, so that attaching twice does not
// lose memory.
void ImeAttachPayload(OsInputRec* record, void* payload) {
    if (record->payload)
        FREE(record->payload);
    record->payload = payload;
}

void* ImeMakeReading(uint32_t horizontal, const char16_t* chars, uint32_t count, int32_t cursor) {
    // Every character gets a four-byte slot but only two bytes are written, so the block must
    // start out zeroed. Three characters make a header of {horizontal, 3, cursor, 12} and 12 bytes
    // behind it.
    auto* block = static_cast<uint8_t*>(ALLOCZERO(IME_READING_HEADER_BYTES + count * 4));
    const uint32_t header[4] = {horizontal, count, uint32_t(cursor), count * 4};
    memcpy(block, header, sizeof(header));
    for (uint32_t i = 0; i < count; ++i)
        memcpy(block + IME_READING_HEADER_BYTES + i * 4, &chars[i], sizeof(char16_t));
    return block;
}

void* ImeMakeCompositionPayload(const ImeComposition& comp, uint32_t blockCaret) {
    const uint32_t head[5] = {comp.selStart, comp.selEnd, comp.caret, comp.composing, blockCaret};
    return ImeBuildComposition(head, comp.text.Ptr(), comp.text.Count(), comp.clauses, comp.clauseCount);
}

void* ImeBuildComposition(const uint32_t (&head)[5], const char16_t* text, uint32_t textChars,
                          const ImeClause* clauses, uint32_t clauseCount) {
    // The block is the header, then the text, then the clauses, with the sizes of the last two in
    // the header so that a reader can find them. Six characters, terminator included, put the
    // clauses 12 bytes behind the header.
    const uint32_t textBytes = textChars * uint32_t(sizeof(char16_t));
    const uint32_t count = clauseCount < IME_MAX_CLAUSES ? clauseCount : IME_MAX_CLAUSES;
    const uint32_t clauseBytes = count * IME_CLAUSE_BYTES;
    auto* block = static_cast<uint8_t*>(ALLOC(IME_COMPOSITION_HEADER_BYTES + textBytes + clauseBytes));
    const uint32_t header[8] = {head[0], head[1], head[2], head[3], head[4], count, textBytes, clauseBytes};
    memcpy(block, header, sizeof(header));
    if (textBytes)
        memcpy(block + IME_COMPOSITION_HEADER_BYTES, text, textBytes);
    uint8_t* at = block + IME_COMPOSITION_HEADER_BYTES + textBytes;
    for (uint32_t i = 0; i < count; ++i, at += IME_CLAUSE_BYTES) {
        // Copied by bytes because the clauses may start off a four-byte boundary: a text of five
        // characters ends 10 bytes behind the header.
        const uint32_t words[3] = {clauses[i].start, clauses[i].end, clauses[i].attribute};
        memcpy(at, words, sizeof(words));
    }
    return block;
}

void* ImeBuildCandidatePage(uint32_t vertical, uint32_t count, uint32_t firstLabel, uint32_t selection,
                            uint32_t pageStart, uint32_t pageSize, const char16_t* const* strings,
                            const uint32_t* lengths, uint32_t stringCount) {
    // The page has a fixed size and its text starts at byte 32, behind the eight header words. It
    // must hold IME_MAX_CANDIDATES strings of IME_CANDIDATE_CHARS characters each, so raising
    // either limit means checking IME_CANDIDATE_PAGE_BYTES.
    auto* page = static_cast<uint8_t*>(ALLOCZERO(IME_CANDIDATE_PAGE_BYTES));
    auto* out = reinterpret_cast<char16_t*>(page + 32);
    const uint32_t n = stringCount < IME_MAX_CANDIDATES ? stringCount : IME_MAX_CANDIDATES;
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; ++i)
        used += ImeCopyCandidateText(out + used, strings[i], lengths[i]) + 1;
    // Written last because the text size is known only now. The terminators count too: strings of
    // two and three characters use 7 places, so 14 bytes.
    const uint32_t header[8] = {vertical, count, firstLabel, selection, pageStart, pageSize, n, used * 2};
    memcpy(page, header, sizeof(header));
    return page;
}

uint32_t ImeCopyCandidateText(char16_t* dst, const char16_t* src, uint32_t srcChars) {
    uint32_t n = 0;
    // Stops at the first space or control character as well as at the limits, so "ab cd" is stored
    // as "ab". One place is kept for the terminator.
    while (n < srcChars && n < IME_CANDIDATE_CHARS - 1 && src[n] > 0x20) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n;
}

void ImeInitialize() {
    ImeLoadUser();
    if (!s_ime.comp) {
        s_ime.comp = NEW(ImeComposition);
        // The text holds at least its terminator from the start. ImeSetSelection subtracts one
        // from the count and would wrap around on an empty array.
        s_ime.comp->text.Add(0);
    }
    s_ime.tsfAvailable = CtfInitialize();
    s_ime.tsfInUse = s_ime.tsfAvailable && !(ImeCurrentLayout() & 0xE0000000);
    if (!s_ime.tsfInUse) {
        ImeLoadImm();
        ImeLoadReadingFunctions(ImeCurrentLayout());
    }
    s_ime.initialized = true;
    // Registered last, so that the queue cannot call in before the state is ready.
    OsInputSetIme(&s_imeHook);
}

// Call after ImeInitialize, which chooses the back end and loads the functions used here.
void ImeAttachWindow(HOsWnd window) {
    s_ime.window = window;
    if (s_ime.tsfAvailable)
        CtfAttachWindow(window);
    if (!s_ime.tsfInUse) {
        if (s_ime.procs.associateContext) {
            // Takes the window's context away and keeps it for ImeDestroy or a switch to the text
            // services. The window then has no input context until ImeEnable gives it the layer's
            // own.
            s_ime.previousContext = s_ime.procs.associateContext(window, 0);
            s_ime.hasPreviousContext = true;
        }
        if (s_ime.procs.createContext)
            s_ime.ownContext = s_ime.procs.createContext();
    }
}

// The order matters: the window gets its first context back while imm32 is still loaded, then the
// layer's own context is destroyed, and only then is the library let go. The queue hook is removed
// before the state is wiped.
void ImeDestroy(HOsWnd window) {
    if (s_ime.hasPreviousContext && s_ime.procs.associateContext)
        s_ime.procs.associateContext(window, s_ime.previousContext);
    s_ime.hasPreviousContext = false;
    s_ime.previousContext = 0;
    if (s_ime.tsfAvailable) {
        CtfDestroy();
        s_ime.tsfInUse = false;
        s_ime.tsfAvailable = false;
    }
    if (s_ime.ownContext && s_ime.procs.destroyContext)
        s_ime.procs.destroyContext(s_ime.ownContext);
    s_ime.ownContext = 0;
    if (s_ime.comp) {
        DEL(s_ime.comp);
        s_ime.comp = nullptr;
    }
    ImeFreeImm();
    OsInputSetIme(nullptr);
    // Everything else goes back to its start, so that a new window begins afresh.
    s_ime = ImeState{};
    s_imeCurLang = IME_LANG_NONE;
}

// Maps a command number to its operation; what a and b mean depends on the command, and 0, 1, 5
// and 6 ignore them.
void ImeCommand(HOsWnd window, uint32_t command, uint32_t a, uint32_t b) {
    switch (command) {
        case 0:
            ImeDisable(window);
            break;
        case 1:
            ImeEnable(window);
            break;
        case 2:
            ImeCloseCandidates(window, a);
            break;
        case 3:
            ImeSelectCandidate(window, a, b);
            break;
        case 4:
            ImeSelectCandidatePage(window, a, b);
            break;
        case 5:
            ImeCancelComposition(window);
            break;
        case 6:
            ImeCompleteComposition(window);
            break;
        default:
            ASSERT_NO_CASE(command);
    }
}

namespace {

// Acts on the layer's own context, the one ImeEnable gives to the window, and not on the context
// that the window had at first.
void ImeNotify(uint32_t action, uint32_t index, uint32_t value) {
    if (s_ime.procs.notifyIME)
        s_ime.procs.notifyIME(s_ime.ownContext, action, index, value);
}

}  // namespace

// Either back end keeps the choice, so that a switch of back ends at a language change keeps it.
void ImeDisable(HOsWnd window) {
    s_ime.enabled = false;
    if (s_ime.tsfInUse)
        CtfDisable();
    else if (s_ime.procs.associateContext)
        s_ime.procs.associateContext(window, 0);
}

void ImeEnable(HOsWnd window) {
    s_ime.enabled = true;
    if (s_ime.tsfInUse)
        CtfEnable();
    else if (s_ime.procs.associateContext)
        s_ime.procs.associateContext(window, s_ime.ownContext);
}

void ImeCloseCandidates(HOsWnd, uint32_t a) {
    if (s_ime.tsfInUse)
        CtfCloseCandidates();
    else
        ImeNotify(NI_CLOSECANDIDATE, a, 0);
}

void ImeSelectCandidate(HOsWnd, uint32_t a, uint32_t b) {
    // The text services need only the candidate's index; IMM32 also wants the index of the list,
    // which is a.
    if (s_ime.tsfInUse)
        CtfSelectCandidate(b);
    else
        ImeNotify(NI_SELECTCANDIDATESTR, a, b);
}

void ImeSelectCandidatePage(HOsWnd, uint32_t a, uint32_t b) {
    if (s_ime.tsfInUse)
        return;
    // Selects the candidate and then makes it the first of the shown page, so both calls get the
    // same values.
    ImeNotify(NI_SELECTCANDIDATESTR, a, b);
    ImeNotify(NI_SETCANDIDATE_PAGESTART, a, b);
}

void ImeCancelComposition(HOsWnd) {
    if (s_ime.tsfInUse)
        CtfEndComposition();
    else
        ImeNotify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

// Differs from ImeCancelComposition only under IMM32, where the text is kept instead of dropped;
// the text services end the composition the same way for both.
void ImeCompleteComposition(HOsWnd) {
    if (s_ime.tsfInUse)
        CtfEndComposition();
    else
        ImeNotify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

void ImeSetText(const char16_t* text, uint32_t chars) {
    if (s_ime.tsfInUse) {
        CtfSetText(text, chars);
        return;
    }
    ImeComposition* comp = s_ime.comp;
    if (!comp)
        return;
    // The caller may or may not count the terminator: "abc" given as 3 characters and as 4 with
    // the final zero both end up with a count of 4. The selection is not adjusted here;
    // ImeReplaceRange brings it into range when it is next used.
    const bool terminated = chars && text && !text[chars - 1];
    comp->text.SetCount(terminated ? chars : chars + 1);
    if (chars && text)
        memcpy(comp->text.Ptr(), text, chars * sizeof(char16_t));
    comp->text[comp->text.Count() - 1] = 0;
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    if (s_ime.tsfInUse) {
        CtfSetSelection(caret, start, end);
        return;
    }
    ImeComposition* comp = s_ime.comp;
    if (!comp)
        return;
    // The edit control's values are kept inside its text: a stale selection must not move a
    // negative count when the range is replaced.
    const uint32_t length = comp->text.Count() - 1;
    auto clamp = [length](uint32_t v) { return v < length ? v : length; };
    comp->caret = clamp(caret);
    // The two ends may come in either order. With a text of five characters, 9 and 2 become the
    // range [2, 5).
    comp->selStart = clamp(start < end ? start : end);
    comp->selEnd = clamp(start < end ? end : start);
}

void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_ime.tsfInUse) {
        CtfSetTextRect(left, top, right, bottom);
        return;
    }
    if (s_ime.procs.setCandidateRect && s_ime.window)
        s_ime.procs.setCandidateRect(s_ime.window, left, top, right, bottom);
}

void ImeCandidatePageDown() {
    ImeLoadUser();
    // Paging is left to the input method: a simulated key press goes through the normal input, so
    // the same code serves both back ends.
    if (s_ime.user32.keybdEvent)
        s_ime.user32.keybdEvent(VK_NEXT, 0, 0);
}

void ImeCandidatePageUp() {
    ImeLoadUser();
    if (s_ime.user32.keybdEvent)
        s_ime.user32.keybdEvent(VK_PRIOR, 0, 0);
}

void ImeSetFullScreen(bool fullScreen) {
    // Tests whether the text services are available, not whether they serve now, so that they know
    // the mode if a later change of language switches to them.
    if (s_ime.tsfAvailable)
        CtfSetFullScreen(fullScreen);
}

// Does the work that needs the input context while the message is at hand, and leaves the result
// in s_ime.comp or in the record's payload for ImeTranslate. The text services do their own
// handling, so nothing is touched while they serve.
uint32_t ImeFilterMessage(OsInputRec* record) {
    if (s_ime.tsfInUse)
        return 0;
    switch (record->message) {
        case WM_CHAR:
            // The WM_CHAR itself is still answered with 0; the pushed record is an extra one with
            // the same values.
            if (s_imeCurLang == IME_LANG_CHS && ImeChsCharFromIme(record->window, record->wParam))
                OsInputPushRecord({record->window, OS_MSG_IME_CHAR, record->wParam, record->lParam, nullptr});
            return 0;
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            return 1;
        case WM_IME_COMPOSITION:
            ImeReadComposition(*record);
            return 1;
        case WM_IME_SETCONTEXT:
            return ImeWindowIsPopup(record->window);
        case WM_IME_NOTIFY:
            switch (record->wParam) {
                case IMN_CLOSESTATUSWINDOW:
                case IMN_OPENSTATUSWINDOW:
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    return ImeWindowIsPopup(record->window);
                case IMN_CHANGECANDIDATE:
                case IMN_OPENCANDIDATE:
                    // lParam is a bit mask of candidate lists, and 1 means the first list alone.
                    // That is the one list ImeReadCandidates asks for, so others are not handled.
                    if (record->lParam != 1)
                        return 0;
                    s_ime.candidatesOpen = true;
                    return ImeReadCandidates(record);
                case IMN_CLOSECANDIDATE: {
                    if (record->lParam != 1)
                        return 0;
                    s_ime.candidatesOpen = false;
                    ImeId id;
                    if (s_imeCurLang == IME_LANG_CHS) {
                        // Only the kind matters here, so the return value is not used.
                        ImeGetId(&id);
                        if (id.kind == 16)
                            return 0;
                    }
                    return 1;
                }
                case IMN_PRIVATE:
                    return ImeFilterPrivateNotify(record);
                default:
                    return 1;
            }
        default:
            return 0;
    }
}

bool ImeTranslateMessage(const OsInputRec& record, OsInputEvent* event) {
    // A block of a record not made is freed by the queue.
    return ImeTranslate(record, event);
}

// These records come with finished payloads and are translated whichever back end serves, so there
// is no test of tsfInUse.
bool ImeTranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event) {
    switch (record.message) {
        case OS_MSG_IME_RECORD:
            if (!record.payload)
                return false;
            // The payload is itself a complete event, so it must be at least that large. It is
            // copied out and freed here, and the copy's payload pointer is cleared so that the
            // receiver has no block to free.
            memcpy(event, record.payload, sizeof(*event));
            event->payload = nullptr;
            FREE(record.payload);
            return true;
        case OS_MSG_IME_COMPOSITION:
        case OS_MSG_IME_CANDIDATES_OPEN:
        case OS_MSG_IME_CANDIDATES_CHANGED:
        case OS_MSG_IME_READING: {
            if (!record.payload)
                return false;
            // Unlike the record case above, the block is not copied: the event takes it over and
            // the receiver must free it.
            const uint32_t kind = record.message == OS_MSG_IME_COMPOSITION ? OS_INPUT_IME_COMPOSITION
                                  : record.message == OS_MSG_IME_CANDIDATES_OPEN
                                      ? OS_INPUT_IME_CANDIDATES_OPEN
                                  : record.message == OS_MSG_IME_READING ? OS_INPUT_IME_READING
                                                                         : OS_INPUT_IME_CANDIDATES_CHANGED;
            *event = {kind, 0, 0, 0, 0, record.payload};
            return true;
        }
        case OS_MSG_IME_CANDIDATES_CLOSE:
        case OS_MSG_IME_READING_CLOSE:
            if (record.payload)
                FREE(record.payload);  // these carry nothing; a stray block would be lost
            *event = {record.message == OS_MSG_IME_CANDIDATES_CLOSE ? OS_INPUT_IME_CANDIDATES_CLOSE
                                                                    : OS_INPUT_IME_READING_CLOSE,
                      0,
                      0,
                      0,
                      0,
                      nullptr};
            return true;
        default:
            return false;
    }
}

bool ImePeekMessage(OsMsg* msg) {
    if (s_ime.tsfInUse)
        return CtfPeekMessage(msg);
    return OsMsgPeek(msg, false);
}

bool ImeGetMessage(OsMsg* msg, bool* eaten) {
    *eaten = false;
    if (s_ime.tsfInUse) {
        const bool result = CtfGetMessage(msg);
        // The message is looked at only after a successful fetch. The text services are asked
        // about each key press and release, and their answer becomes the eaten flag.
        if (result && msg->message == WM_KEYDOWN)
            *eaten = CtfTestKeyDown(msg->wParam, msg->lParam);
        else if (result && msg->message == WM_KEYUP)
            *eaten = CtfTestKeyUp(msg->wParam, msg->lParam);
        return result;
    }
    const bool result = OsMsgGet(msg);
    // IMM32 puts VK_PROCESSKEY in place of a key that the input method has taken, so the real key
    // has to be asked for. If that function is missing the key is 0, which matches no row of the
    // table.
    if (result && msg->wParam == VK_PROCESSKEY &&
        (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        const uint32_t key = s_ime.procs.getVirtualKey ? s_ime.procs.getVirtualKey(msg->window) : 0;
        const bool ctrl = ImeKeyHeld(VK_CONTROL), shift = ImeKeyHeld(VK_SHIFT);
        for (const ImeHotKey& hot : IME_HOT_KEYS) {
            // Both modifiers must match exactly: with Ctrl and Shift held, 0x79 matches only the
            // row that has both.
            if (hot.key == key && hot.ctrl == ctrl && hot.shift == shift)
                *eaten = true;
        }
    }
    return result;
}

void ImeOnSetFocus() {
    if (s_ime.tsfInUse)
        CtfSetFocus();
    else if (s_ime.toolbarHidden && s_ime.procs.hideToolbarWnd)
        s_ime.procs.hideToolbarWnd();
}

void ImeOnKillFocus() {
    // Other programs get the toolbar back while this one is in the background. toolbarHidden stays
    // set, so that the next focus hides it again.
    if (!s_ime.tsfInUse && s_ime.toolbarHidden && s_ime.procs.restoreToolbarWnd)
        s_ime.procs.restoreToolbarWnd(s_ime.toolbarState);
}
