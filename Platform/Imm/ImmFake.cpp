/*
 * Answers the imm32 and user32 entry points from the public fields of one CImmFake. The
 * constructor publishes the instance and registers tables of free functions; these reach the
 * instance through F, which also counts the call under its export name. The wide strings are the
 * source state: the ANSI functions convert them to the chosen code page and restate cursor,
 * attributes and clauses in bytes, unless raw ANSI bytes are switched on. Compose and Commit
 * change the state before posting the message that announces it, so a handler that queries back
 * finds the new text.
 */
#include "Platform/Imm/ImmFake.h"

#include "Base/Os/Input/OsInput.h"

#include <iconv.h>
#include <cstring>

namespace {

// The entry points are plain function pointers without a user argument, so this is their only way
// to the instance. F dereferences it unchecked, so they may run only while a CImmFake exists.
CImmFake* s_fake;
// The handle FakeLockIMC hands out when there is private data. It has to stay nonzero, because
// zero in hPrivate says there is no block.
constexpr HImcc FAKE_PRIVATE = 7;
// One static block serves each successful FakeLockIMC, whatever the handle, so locking a second
// context gives the same pointer.
ImmInputContext s_fakeContext;
// True from the start message Compose sends until Commit. It outlives an instance, so the
// constructor resets it.
bool s_fakeComposing;

// The map creates a missing counter as zero, so the first call leaves it at 1. The name passed
// here must equal the exported one, or Calls would report 0 for it.
CImmFake& F(const char* call) {
    ++s_fake->calls[call];
    return *s_fake;
}

// 936 has no case of its own: it and each unlisted code page come out as CP936.
const char* FakeCodePageName(uint32_t codePage) {
    switch (codePage) {
        case 950:
            return "CP950";
        case 932:
            return "CP932";
        case 949:
            return "CP949";
        case 1252:
            return "CP1252";
        default:
            return "CP936";
    }
}

// One character in the code page (bytes appended); the bytes it took.
uint32_t FakeToAnsi(uint32_t codePage, char16_t c, std::string* out) {
    iconv_t cd = iconv_open(FakeCodePageName(codePage), "UTF-16LE");
    // Low byte first, to match the UTF-16LE named above whatever the byte order of the machine.
    char in[2] = {char(c & 0xFF), char(c >> 8)};
    char buf[8];
    char* inPtr = in;
    char* outPtr = buf;
    size_t inLeft = 2, outLeft = sizeof(buf);
    const bool ok = cd != iconv_t(-1) && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    // iconv_open reports failure as -1, and such a descriptor must not be closed; a failed
    // conversion still has a real one to close.
    if (cd != iconv_t(-1))
        iconv_close(cd);
    if (!ok) {
        out->push_back('?');
        return 1;
    }
    out->append(buf, sizeof(buf) - outLeft);
    // iconv lowers outLeft by what it wrote: a double-byte character leaves 6 of the 8 bytes, so 2
    // is returned.
    return uint32_t(sizeof(buf) - outLeft);
}

// byteAt receives the byte offset at which each UTF-16 unit starts, then the total length, so it
// ends up one longer than the text. A one-byte character followed by a two-byte one gives 0, 1, 3.
std::string FakeAnsi(uint32_t codePage, const std::u16string& text, std::vector<uint32_t>* byteAt = nullptr) {
    std::string out;
    for (char16_t c : text) {
        if (byteAt)
            byteAt->push_back(uint32_t(out.size()));
        FakeToAnsi(codePage, c, &out);
    }
    // The closing entry gives a caret behind the last character its place and lets the last
    // character's width be had by subtraction.
    if (byteAt)
        byteAt->push_back(uint32_t(out.size()));
    return out;
}

// Follows the size-query habit of the composition calls: a null buffer gets the full size,
// otherwise as much as fits is copied and that count returned. With 6 bytes to give and room for
// 4, it copies and returns 4.
int32_t FakeGive(const void* data, uint32_t need, void* buffer, uint32_t bytes) {
    if (!buffer)
        return int32_t(need);
    const uint32_t n = need < bytes ? need : bytes;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        memcpy(buffer, data, n);
    return int32_t(n);
}

HImc FakeGetContext(HOsWnd window) {
    CImmFake& f = F("ImmGetContext");
    auto it = f.associated.find(window);
    // A window that was never associated has the default context, while one associated with 0 has
    // an entry holding 0 and gets 0 back.
    return it == f.associated.end() ? f.DefaultContext() : it->second;
}
ImmInputContext* FakeLockIMC(HImc imc) {
    CImmFake& f = F("ImmLockIMC");
    if (!imc || !f.lockable)
        return nullptr;
    // Worked out again on each lock, so a test may add or clear privateData between two locks.
    s_fakeContext.hPrivate = f.privateData.empty() ? 0 : FAKE_PRIVATE;
    return &s_fakeContext;
}
bool FakeUnlockIMC(HImc) {
    F("ImmUnlockIMC");
    return true;
}
bool FakeReleaseContext(HOsWnd, HImc) {
    F("ImmReleaseContext");
    return true;
}
HImc FakeAssociateContext(HOsWnd window, HImc imc) {
    CImmFake& f = F("ImmAssociateContext");
    auto it = f.associated.find(window);
    // Taken before the entry is overwritten below; a window's first association reports the
    // default context as the previous one.
    const HImc previous = it == f.associated.end() ? f.DefaultContext() : it->second;
    f.associated[window] = imc;
    return previous;
}
HImc FakeCreateContext() {
    CImmFake& f = F("ImmCreateContext");
    // Handles count up from nextContext, which starts at 100 and so keeps clear of the default
    // context, 1.
    f.created.insert(f.nextContext);
    return f.nextContext++;
}
bool FakeDestroyContext(HImc imc) {
    // erase returns how many entries it removed, so destroying a handle twice, or one that was not
    // created here, gives false.
    return F("ImmDestroyContext").created.erase(imc) != 0;
}
void* FakeLockIMCC(HImcc imcc) {
    CImmFake& f = F("ImmLockIMCC");
    // Points straight into the vector, so a test must not resize privateData while the caller
    // still uses the block.
    return imcc == FAKE_PRIVATE && !f.privateData.empty() ? f.privateData.data() : nullptr;
}
bool FakeUnlockIMCC(HImcc) {
    F("ImmUnlockIMCC");
    return true;
}
uint32_t FakeGetIMCCSize(HImcc imcc) {
    CImmFake& f = F("ImmGetIMCCSize");
    return imcc == FAKE_PRIVATE ? uint32_t(f.privateData.size()) : 0;
}
const uint8_t* FakeResolvePointer(uint32_t pointer, uint32_t* bytes) {
    CImmFake& f = F("ImmResolvePointer");
    // The 32-bit pointer is only a key: it must equal a block's start exactly, and one into the
    // middle of a block is not found. On a miss bytes is left unwritten.
    auto it = f.blocks.find(pointer);
    if (it == f.blocks.end())
        return nullptr;
    *bytes = uint32_t(it->second.size());
    return it->second.data();
}
bool FakeGetConversionStatus(HImc imc, uint32_t* conversion, uint32_t* sentence) {
    CImmFake& f = F("ImmGetConversionStatus");
    if (!imc)
        return false;
    *conversion = f.conversion;
    *sentence = 0;
    return true;
}
bool FakeGetOpenStatus(HImc imc) {
    // The handle is tested first, so a zero context is answered false without the call being
    // counted.
    return imc && F("ImmGetOpenStatus").open;
}
int32_t FakeGetCompositionStringW(HImc imc, uint32_t index, void* buffer, uint32_t bytes) {
    CImmFake& f = F("ImmGetCompositionStringW");
    if (!imc)
        return IMM_ERROR_GENERAL;
    // Strings and arrays go through the buffer with sizes in bytes, so 3 characters need 6 and 3
    // clause offsets need 12. The cursor is the return value itself and leaves the buffer alone.
    switch (index) {
        case GCS_COMPSTR:
            return FakeGive(f.compStr.data(), uint32_t(f.compStr.size() * 2), buffer, bytes);
        case GCS_RESULTSTR:
            return FakeGive(f.resultStr.data(), uint32_t(f.resultStr.size() * 2), buffer, bytes);
        case GCS_CURSORPOS:
            return f.cursor;
        case GCS_COMPATTR:
            return FakeGive(f.attributes.data(), uint32_t(f.attributes.size()), buffer, bytes);
        case GCS_COMPCLAUSE:
            return FakeGive(f.clauses.data(), uint32_t(f.clauses.size() * 4), buffer, bytes);
        default:
            return IMM_ERROR_NODATA;
    }
}
int32_t FakeGetCompositionStringA(HImc imc, uint32_t index, void* buffer, uint32_t bytes) {
    CImmFake& f = F("ImmGetCompositionStringA");
    if (!imc)
        return IMM_ERROR_GENERAL;
    // Raw mode hands out bytes as the test wrote them, including sequences no conversion would
    // yield. Composition and result share one string here, and clauses and cursor pass
    // unconverted, so the test gives them in bytes.
    if (f.rawAnsi) {
        switch (index) {
            case GCS_COMPSTR:
            case GCS_RESULTSTR:
                return FakeGive(f.ansiCompStr.data(), uint32_t(f.ansiCompStr.size()), buffer, bytes);
            case GCS_COMPATTR:
                return FakeGive(f.ansiAttributes.data(), uint32_t(f.ansiAttributes.size()), buffer, bytes);
            case GCS_COMPCLAUSE:
                return FakeGive(f.clauses.data(), uint32_t(f.clauses.size() * 4), buffer, bytes);
            default:
                return f.cursor;
        }
    }
    std::vector<uint32_t> byteAt;
    const std::string comp = FakeAnsi(f.codePage, f.compStr, &byteAt);
    switch (index) {
        case GCS_COMPSTR:
            return FakeGive(comp.data(), uint32_t(comp.size()), buffer, bytes);
        case GCS_RESULTSTR: {
            const std::string result = FakeAnsi(f.codePage, f.resultStr);
            return FakeGive(result.data(), uint32_t(result.size()), buffer, bytes);
        }
        case GCS_CURSORPOS:
            // Turns a character position into a byte position: with offsets 0, 1, 3 a cursor of 2
            // becomes 3. A negative cursor or one past the text has no entry and is returned as it
            // is.
            return f.cursor >= 0 && size_t(f.cursor) < byteAt.size() ? int32_t(byteAt[size_t(f.cursor)])
                                                                     : f.cursor;
        case GCS_COMPATTR: {
            std::vector<uint8_t> attrs;
            // Each character's attribute is repeated for each of its bytes, so attributes 1, 2
            // over widths 1 and 2 become 1, 2, 2. The second bound drops attributes beyond the
            // text.
            for (size_t i = 0; i < f.attributes.size() && i + 1 < byteAt.size(); ++i)
                attrs.insert(attrs.end(), byteAt[i + 1] - byteAt[i], f.attributes[i]);
            return FakeGive(attrs.data(), uint32_t(attrs.size()), buffer, bytes);
        }
        case GCS_COMPCLAUSE: {
            std::vector<uint32_t> clauses;
            // Clause limits are character offsets like the cursor: 0, 1, 2 become 0, 1, 3 with the
            // same text, and a limit past the end stays unchanged.
            for (uint32_t c : f.clauses)
                clauses.push_back(c < byteAt.size() ? byteAt[c] : c);
            return FakeGive(clauses.data(), uint32_t(clauses.size() * 4), buffer, bytes);
        }
        default:
            return IMM_ERROR_NODATA;
    }
}
uint32_t FakeGetCandidateListW(HImc imc, uint32_t, void* buffer, uint32_t bytes) {
    CImmFake& f = F("ImmGetCandidateListW");
    if (!imc || f.candidates.empty())
        return 0;
    const uint32_t size = uint32_t(f.candidates.size());
    // Unlike the composition strings, a list is copied whole or not at all. The full size is
    // returned either way, so the caller has to compare it with its buffer.
    if (buffer && bytes >= size)
        memcpy(buffer, f.candidates.data(), size);
    return size;
}
uint32_t FakeGetCandidateListA(HImc imc, uint32_t, void* buffer, uint32_t bytes) {
    CImmFake& f = F("ImmGetCandidateListA");
    if (imc && f.rawAnsi) {
        const uint32_t size = uint32_t(f.ansiCandidates.size());
        if (buffer && bytes >= size && size)
            memcpy(buffer, f.ansiCandidates.data(), size);
        return size;
    }
    // Less than a header cannot be read for its count, so it is answered as having no list.
    if (!imc || f.candidates.size() < IMM_CANDIDATE_HEADER)
        return 0;
    // The wide list re-laid with each string in the code page.
    uint32_t header[6];
    memcpy(header, f.candidates.data(), sizeof(header));
    // Room for the header and one offset per string comes first; the strings are appended behind
    // it and their offsets filled in as they land.
    std::vector<uint8_t> out(IMM_CANDIDATE_HEADER + header[2] * 4);
    for (uint32_t i = 0; i < header[2]; ++i) {
        uint32_t offset;
        memcpy(&offset, f.candidates.data() + IMM_CANDIDATE_HEADER + i * 4, 4);
        std::u16string text;
        // Offsets count from the start of the list. The bound stops a string without a terminator
        // at the end of the data.
        for (uint32_t at = offset; at + 1 < f.candidates.size(); at += 2) {
            const char16_t c = char16_t(f.candidates[at] | f.candidates[at + 1] << 8);
            if (!c)
                break;
            text.push_back(c);
        }
        const std::string ansi = FakeAnsi(f.codePage, text);
        // Noted before the string is appended. With two strings the first starts at
        // IMM_CANDIDATE_HEADER + 8, just behind the two offsets.
        const uint32_t at = uint32_t(out.size());
        memcpy(out.data() + IMM_CANDIDATE_HEADER + i * 4, &at, 4);
        out.insert(out.end(), ansi.begin(), ansi.end());
        out.push_back(0);
    }
    // The total size is known only now. The other header fields are copied unchanged, as counts
    // and indices do not depend on the encoding.
    header[0] = uint32_t(out.size());
    memcpy(out.data(), header, sizeof(header));
    if (buffer && bytes >= out.size())
        memcpy(buffer, out.data(), out.size());
    return uint32_t(out.size());
}
uint32_t FakeGetIMEFileNameA(uint32_t, char* buffer, uint32_t chars) {
    CImmFake& f = F("ImmGetIMEFileNameA");
    // Refusing zero chars also keeps chars - 1 below from wrapping around.
    if (f.imeFileName.empty() || !chars)
        return 0;
    // One place is kept for the terminator, which the result does not count: an 8-character name
    // with chars at 5 copies 4 and returns 4.
    const uint32_t n =
        uint32_t(f.imeFileName.size()) < chars - 1 ? uint32_t(f.imeFileName.size()) : chars - 1;
    memcpy(buffer, f.imeFileName.data(), n);
    buffer[n] = 0;
    return n;
}
uint32_t FakeGetVirtualKey(HOsWnd) {
    return F("ImmGetVirtualKey").virtualKey;
}
bool FakeNotifyIME(HImc imc, uint32_t action, uint32_t index, uint32_t value) {
    // Only records the request; the composition stays as it was, so a test that expects it to end
    // must do so itself.
    F("ImmNotifyIME").notifies.push_back({imc, action, index, value});
    return true;
}
bool FakeDisableTextFrameService(uint32_t) {
    F("ImmDisableTextFrameService");
    return true;
}
void FakeRestoreToolbarWnd(uint32_t) {
    F("CtfImmRestoreToolbarWnd");
}
uint32_t FakeHideToolbarWnd() {
    return F("CtfImmHideToolbarWnd").toolbarState;
}
uint32_t FakeGetKeyboardLayout() {
    return F("GetKeyboardLayout").layout;
}
uint16_t FakeGetKeyState(uint32_t vKey) {
    CImmFake& f = F("GetKeyState");
    // The high bit says the key is down and the low bit that it is toggled, which only Caps Lock
    // can be here.
    return uint16_t((f.keysHeld.count(vKey) ? 0x8000 : 0) | (vKey == 0x14 && f.capsLock ? 1 : 0));
}
uint32_t FakeGetWindowStyle(HOsWnd) {
    return F("GetWindowStyle").windowStyle;
}
void FakeKeybdEvent(uint32_t vKey, uint32_t, uint32_t) {
    // The other arguments are ignored, so each call adds an entry, whether it presses or releases
    // the key.
    F("keybd_event").keys.push_back(vKey);
}
uint32_t FakeGetReadingString(HImc, uint32_t chars, char16_t* buffer, int32_t* cursor, bool* vertical,
                              uint32_t* maxWidth) {
    CImmFake& f = F("GetReadingString");
    *cursor = f.readingCursor;
    *vertical = f.readingVertical;
    *maxWidth = 100;
    // The cursor, direction and width above are filled in even for this size query. The length is
    // in characters, not bytes, and no terminator is written.
    if (!buffer)
        return uint32_t(f.reading.size());
    const uint32_t n = uint32_t(f.reading.size()) < chars ? uint32_t(f.reading.size()) : chars;
    memcpy(buffer, f.reading.data(), n * 2);
    return n;
}
bool FakeShowReadingWindow(HImc, bool) {
    F("ShowReadingWindow");
    return true;
}

}  // namespace

CImmFake::CImmFake(std::vector<std::string> omit, bool wide) {
    // Set before anything is registered, so an entry point finds the instance as soon as it can be
    // looked up.
    s_fake = this;
    s_fakeComposing = false;
    if (!wide) {
        omit.push_back("ImmGetCompositionStringW");
        omit.push_back("ImmGetCandidateListW");
    }
    const ImmExport imm[] = {
        ImmMakeExport("ImmGetContext", &FakeGetContext),
        ImmMakeExport("ImmLockIMC", &FakeLockIMC),
        ImmMakeExport("ImmUnlockIMC", &FakeUnlockIMC),
        ImmMakeExport("ImmReleaseContext", &FakeReleaseContext),
        ImmMakeExport("ImmAssociateContext", &FakeAssociateContext),
        ImmMakeExport("ImmCreateContext", &FakeCreateContext),
        ImmMakeExport("ImmDestroyContext", &FakeDestroyContext),
        ImmMakeExport("ImmLockIMCC", &FakeLockIMCC),
        ImmMakeExport("ImmUnlockIMCC", &FakeUnlockIMCC),
        ImmMakeExport("ImmGetIMCCSize", &FakeGetIMCCSize),
        ImmMakeExport("ImmGetConversionStatus", &FakeGetConversionStatus),
        ImmMakeExport("ImmGetOpenStatus", &FakeGetOpenStatus),
        ImmMakeExport("ImmGetCompositionStringW", &FakeGetCompositionStringW),
        ImmMakeExport("ImmGetCompositionStringA", &FakeGetCompositionStringA),
        ImmMakeExport("ImmGetCandidateListW", &FakeGetCandidateListW),
        ImmMakeExport("ImmGetCandidateListA", &FakeGetCandidateListA),
        ImmMakeExport("ImmGetIMEFileNameA", &FakeGetIMEFileNameA),
        ImmMakeExport("ImmGetVirtualKey", &FakeGetVirtualKey),
        ImmMakeExport("ImmNotifyIME", &FakeNotifyIME),
        ImmMakeExport("ImmDisableTextFrameService", &FakeDisableTextFrameService),
        ImmMakeExport("CtfImmRestoreToolbarWnd", &FakeRestoreToolbarWnd),
        ImmMakeExport("CtfImmHideToolbarWnd", &FakeHideToolbarWnd),
        ImmMakeExport("ImmResolvePointer", &FakeResolvePointer),
    };
    const ImmExport user[] = {
        ImmMakeExport("GetKeyboardLayout", &FakeGetKeyboardLayout),
        ImmMakeExport("GetKeyState", &FakeGetKeyState),
        ImmMakeExport("GetWindowStyle", &FakeGetWindowStyle),
        ImmMakeExport("keybd_event", &FakeKeybdEvent),
    };
    // Copies a table without the omitted names, so a lookup misses them as on a system that lacks
    // them. A name in omit that matches nothing has no effect.
    auto keep = [&omit](const ImmExport* exports, uint32_t count) {
        std::vector<ImmExport> kept;
        for (uint32_t i = 0; i < count; ++i) {
            bool drop = false;
            for (const std::string& name : omit)
                drop = drop || name == exports[i].name;
            if (!drop)
                kept.push_back(exports[i]);
        }
        return kept;
    };
    const std::vector<ImmExport> immKept = keep(imm, sizeof(imm) / sizeof(imm[0]));
    const std::vector<ImmExport> userKept = keep(user, sizeof(user) / sizeof(user[0]));
    ImmRegisterLibrary("imm32.dll", immKept.data(), uint32_t(immKept.size()), nullptr);
    ImmRegisterLibrary("user32.dll", userKept.data(), uint32_t(userKept.size()), nullptr);
    m_registered = {"imm32.dll", "user32.dll"};
}

// The libraries are withdrawn while s_fake is still set, so the pointer goes only after the
// functions that need it.
CImmFake::~CImmFake() {
    for (const std::string& name : m_registered)
        ImmUnregisterLibrary(name.c_str());
    s_fake = nullptr;
}

CImmFake* CImmFake::Get() {
    return s_fake;
}

void CImmFake::RegisterImeFile(const std::string& name, bool readingFunctions, uint32_t major, uint32_t minor,
                               uint32_t version2, uint32_t recordBytes) {
    const ImmExport exports[] = {
        ImmMakeExport("GetReadingString", &FakeGetReadingString),
        ImmMakeExport("ShowReadingWindow", &FakeShowReadingWindow),
    };
    // Major goes in the high word and minor in the low one: 5 and 2 give 0x00050002. A minor above
    // 0xFFFF would spill into the major.
    const ImmVersion version = {major << 16 | minor, version2, recordBytes};
    // A count of 0 still registers the file and its version, only without the reading functions.
    ImmRegisterLibrary(name.c_str(), exports, readingFunctions ? 2 : 0, &version);
    m_registered.push_back(name);
}

// Uses find, since operator[] would insert a counter and cannot be used on a const map.
uint32_t CImmFake::Calls(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

// Lays out header, offsets, then the strings, each closed by two zero bytes. For "a" and "bc" the
// offsets are IMM_CANDIDATE_HEADER + 8 and + 12, and the whole takes IMM_CANDIDATE_HEADER + 18
// bytes.
std::vector<uint8_t> CImmFake::CandidateList(const std::vector<std::u16string>& strings, uint32_t selection,
                                             uint32_t pageStart, uint32_t pageSize) {
    const uint32_t count = uint32_t(strings.size());
    std::vector<uint8_t> list(IMM_CANDIDATE_HEADER + count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = uint32_t(list.size());
        memcpy(list.data() + IMM_CANDIDATE_HEADER + i * 4, &at, 4);
        for (char16_t c : strings[i]) {
            list.push_back(uint8_t(c & 0xFF));
            list.push_back(uint8_t(c >> 8));
        }
        list.push_back(0);
        list.push_back(0);
    }
    // Written last, because its first field is the finished size of the list.
    const uint32_t header[6] = {uint32_t(list.size()), 1, count, selection, pageStart, pageSize};
    memcpy(list.data(), header, sizeof(header));
    return list;
}

uint32_t CImmFake::Post(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    return OsInputOnMessage(window, message, wParam, lParam);
}

uint32_t CImmFake::Compose(HOsWnd window, const std::u16string& text, int32_t caret) {
    // Only the first step of a composition sends the start message, and it does so before the new
    // text is stored.
    if (!s_fakeComposing) {
        s_fakeComposing = true;
        Post(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    compStr = text;
    cursor = caret;
    return Post(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
}

void CImmFake::Commit(HOsWnd window, const std::u16string& text) {
    resultStr = text;
    // The composition is emptied before the result is announced, so a handler reading both does
    // not see the text twice.
    compStr.clear();
    Post(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    // Cleared so that the next Compose opens a new composition with its own start message.
    s_fakeComposing = false;
    Post(window, WM_IME_ENDCOMPOSITION, 0, 0);
}
