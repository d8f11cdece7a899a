// Chinese input methods: which one is active, its reading string (from its own export, or from
// its private context data for the older ones whose layout is known per version), the reading
// window's orientation, the notifications to swallow, the indicator numbers and the test for
// characters typed through a Simplified-Chinese input method. Also the wide reads over the ANSI
// entry points.
#include "Base/Os/Ime/ImeInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Reg.h"

#include <strings.h>
#include <cstring>

namespace {

// Gives an input method a kind number by its file name, for layouts whose own bits do not yield a
// kind from 1 to 5.
struct ImeFileKind {
    const char* name;
    uint32_t kind;
};
constexpr ImeFileKind IME_FILE_KINDS[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34},
};
// Consulted only when the input method has no reading export: its private data is then the only
// source, and other files are refused.
constexpr const char* IME_ACCEPTED_FILES[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};
// Ids as ImeIdentify builds them: 0x05010404 is version 5.1 for language 0x0404. Like the file
// list, they limit only input methods without the export.
constexpr uint32_t IME_KNOWN_IDS[] = {
    0x04020404, 0x04030404, 0x04040404, 0x05000404, 0x05010404, 0x05020404,
    0x06000404, 0x04010804, 0x04020804, 0x05030804, 0x06000804,
};
constexpr uint32_t IME_MAX_VERSION_RECORD = 8192;
constexpr uint32_t IME_MAX_READING = 1024;

bool ImeIdIn(uint32_t id, std::initializer_list<uint32_t> ids) {
    for (uint32_t at : ids) {
        if (at == id)
            return true;
    }
    return false;
}

// Keeps bits 16 to 28 and drops the top three: 0xE0090404 gives 9.
uint32_t ImeLayoutKind(uint32_t layout) {
    return (layout >> 16) & 0x1FFF;
}

// Returns false when the entry point is absent, the call fails or the name is empty. The last byte
// is forced to zero so that callers can treat the array as a terminated string.
bool ImeFileName(uint32_t layout, char (&name)[260]) {
    const ImeImmProcs& procs = ImeGetState().procs;
    name[0] = 0;
    if (!procs.getIMEFileNameA || !procs.getIMEFileNameA(layout, name, 260))
        return false;
    name[259] = 0;
    return name[0] != 0;
}

// Expects out->kind to hold the layout's kind already. A false result does not mean that out is
// untouched: the kind may have been replaced by then, and an unlisted version still leaves id and
// version2 filled in.
bool ImeIdentify(uint32_t layout, ImeId* out) {
    const uint16_t lang = uint16_t(layout & 0xFFFF);
    if (lang != 0x0404 && lang != 0x0804)
        return false;
    char name[260];
    if (!ImeFileName(layout, name))
        return false;
    if (out->kind > 5) {
        for (const ImeFileKind& entry : IME_FILE_KINDS) {
            // Only the first five letters count, in either case, so unispim.ime and unispim5.ime
            // both stop at the same entry; their kinds are equal.
            if (!strncasecmp(name, entry.name, 5)) {
                out->kind = entry.kind;
                break;
            }
        }
    }
    // With the export no private offsets are needed, so neither the file list nor the version list
    // applies.
    const bool exported = ImeGetState().getReadingString != nullptr;
    if (!exported) {
        bool accepted = false;
        for (const char* file : IME_ACCEPTED_FILES)
            accepted = accepted || !strcasecmp(name, file);
        if (!accepted)
            return false;
    }
    const uint32_t recordBytes = ImmGetFileVersionInfoSize(name);
    ImmVersion version;
    if (!recordBytes || recordBytes > IME_MAX_VERSION_RECORD || !ImmGetFileVersion(name, &version))
        return false;
    // Major and minor version are cut to eight bits each: fileVersionMS 0x00050001 with language
    // 0x0404 becomes 0x05010404.
    out->id = ((version.fileVersionMS >> 16) & 0xFF) << 24 | (version.fileVersionMS & 0xFF) << 16 | lang;
    out->version2 = version.fileVersionLS;
    if (exported)
        return true;
    for (uint32_t known : IME_KNOWN_IDS) {
        if (known == out->id)
            return true;
    }
    return false;
}

// One hop of a path through private data: the block behind the 32-bit pointer at offset.
bool ImeFollow(const uint8_t** block, uint32_t* bytes, uint32_t offset) {
    const ImeImmProcs& procs = ImeGetState().procs;
    // The sum is taken in 64 bits so that a large offset cannot wrap past the bounds check. Block
    // and size change only after the pointer resolves, and the new size then bounds the next hop
    // or read.
    if (uint64_t(offset) + 4 > *bytes || !procs.resolvePointer)
        return false;
    uint32_t pointer;
    memcpy(&pointer, *block + offset, 4);
    if (!pointer)
        return false;
    uint32_t size = 0;
    const uint8_t* next = procs.resolvePointer(pointer, &size);
    if (!next)
        return false;
    *block = next;
    *bytes = size;
    return true;
}

bool ImeReadU32(const uint8_t* block, uint32_t bytes, uint32_t offset, uint32_t* value) {
    if (uint64_t(offset) + 4 > bytes)
        return false;
    // Copied bytewise because the offset need not be aligned for a 32-bit load.
    memcpy(value, block + offset, 4);
    return true;
}

// A view, not a copy: chars points into the input method's own block, so ImeReadReading must take
// the text out before it unlocks the private data.
struct ImePrivateReading {
    uint32_t len = 0;  // source units (characters, or bytes of ANSI text)
    uint32_t cursor = 0;
    bool ansi = false;
    const uint8_t* chars = nullptr;
};

// The reading string inside an older input method's private data; len stays 0 on any failure.
void ImeReadPrivate(const ImeId& id, const uint8_t* data, uint32_t size, ImePrivateReading* out) {
    // Where a version keeps its reading: the data must be larger than minimum, each hop is the
    // offset of a pointer to the next block, and the last three offsets apply to the final block.
    struct Path {
        uint32_t minimum;
        uint32_t hops[2];
        uint32_t hopCount;
        uint32_t lenAt, cursorAt, charsAt;
        bool ansi;
    };
    Path path;
    // For 0x05010404 the pointer at 4 leads to a block whose pointer at 24 leads to the final one;
    // there the length is at 96, the cursor at 100 and 16-bit characters start at 64. Ids without
    // a path leave the reading empty.
    if (id.id == 0x04010804)
        path = {28, {id.version2 < 2 ? 28u : 32u, 0}, 1, 156, 160, 56, false};
    else if (id.id == 0x04020804)
        path = {32, {32, 0}, 1, 96, 100, 64, false};
    else if (ImeIdIn(id.id, {0x04020404, 0x04030404, 0x04040404}))
        path = {24, {24, 0}, 1, 156, 160, 56, false};
    else if (id.id == 0x05000404)
        path = {12, {12, 32}, 2, 80, 84, 64, true};
    else if (ImeIdIn(id.id, {0x05010404, 0x05020404, 0x05030804, 0x06000804}))
        path = {4, {4, 24}, 2, 96, 100, 64, false};
    else
        return;
    if (size <= path.minimum)
        return;
    const uint8_t* block = data;
    uint32_t bytes = size;
    for (uint32_t i = 0; i < path.hopCount; ++i) {
        if (!ImeFollow(&block, &bytes, path.hops[i]))
            return;
    }
    uint32_t len, cursor;
    if (!ImeReadU32(block, bytes, path.lenAt, &len) || !ImeReadU32(block, bytes, path.cursorAt, &cursor))
        return;
    // Reads stay inside the block: the length is cut to what the block holds.
    const uint32_t unit = path.ansi ? 1 : 2;
    // A final block of 104 bytes with 16-bit characters from 64 on has room for 20 of them,
    // whatever length it claims.
    const uint32_t room = bytes > path.charsAt ? (bytes - path.charsAt) / unit : 0;
    if (len > room)
        len = room;
    if (len > IME_MAX_READING)
        len = IME_MAX_READING;
    if (id.id == 0x04010804 && cursor > len)
        cursor = len;
    out->len = len;
    out->cursor = cursor;
    out->ansi = path.ansi;
    out->chars = block + path.charsAt;
}

}  // namespace

// Identifies the current layout's input method and remembers the answer, failure included, until
// the layout changes. The answer depends on whether the reading export is loaded, so
// ImeLoadReadingFunctions has to come before the first lookup unless idCached is cleared. The kind
// is filled in even when the result is false, and callers rely on that.
bool ImeGetId(ImeId* out) {
    ImeState& s = ImeGetState();
    const uint32_t layout = ImeCurrentLayout();
    *out = {};
    out->kind = ImeLayoutKind(layout);
    if (s.idCached && s.idLayout == layout) {
        *out = s.idRecord;
        return s.idResult;
    }
    s.idCached = true;
    s.idLayout = layout;
    const bool result = ImeIdentify(layout, out);
    s.idRecord = *out;
    s.idResult = result;
    return result;
}

void ImeLoadReadingFunctions(uint32_t layout) {
    ImeState& s = ImeGetState();
    // Cleared before anything can fail, so no pointer into the previous library survives its
    // release. When the new file name cannot be had, the old library stays loaded but is no longer
    // called.
    s.getReadingString = nullptr;
    s.showReadingWindow = nullptr;
    char name[260];
    if (!ImeFileName(layout, name))
        return;
    if (s.imeFile)
        ImmFreeLibrary(s.imeFile);
    s.imeFile = ImmLoadLibrary(name);
    s.getReadingString = ImmGetProc<ImeGetReadingStringProc>(s.imeFile, "GetReadingString");
    s.showReadingWindow = ImmGetProc<ImeShowReadingWindowProc>(s.imeFile, "ShowReadingWindow");
}

// Attaches the current reading string to the record, taken from the export if there is one and
// from private data otherwise. With a zero id, or without an input context that can be locked, the
// record stays as it is.
void ImeReadReading(OsInputRec* record, const ImeId& id) {
    ImeState& s = ImeGetState();
    if (!id.id)
        return;
    const HImc imc = ImeGetContext(record->window);
    if (!imc)
        return;
    ImmInputContext* context = s.procs.lockIMC ? s.procs.lockIMC(imc) : nullptr;
    if (!context) {
        ImeReleaseContext(record->window, imc);
        return;
    }

    char16_t wide[IME_MAX_READING];
    uint32_t count = 0;
    // Index of the first character at or after the cursor. It stays -1 when there is none: with
    // three characters, cursor 1 gives 1 and cursor 3 gives -1.
    int32_t cursorIndex = -1;
    uint32_t horizontal;
    bool privateLocked = false;
    if (s.getReadingString) {
        int32_t cursor = 0;
        bool vertical = false;
        uint32_t maxWidth = 0;
        // The first call only asks for the length, the second fetches the text. Both results are
        // cut to the size of wide, since the second may differ from the first.
        uint32_t len = s.getReadingString(imc, 0, nullptr, &cursor, &vertical, &maxWidth);
        if (len > IME_MAX_READING)
            len = IME_MAX_READING;
        if (len) {
            len = s.getReadingString(imc, len, wide, &cursor, &vertical, &maxWidth);
            if (len > IME_MAX_READING)
                len = IME_MAX_READING;
        }
        count = len;
        horizontal = !vertical;
        for (uint32_t i = 0; i < count; ++i) {
            if (int32_t(i) >= cursor) {
                cursorIndex = int32_t(i);
                break;
            }
        }
    } else {
        ImePrivateReading reading;
        // A size of 0 makes ImeReadPrivate give up, so without this entry point the reading comes
        // out empty.
        const uint32_t size = s.procs.getIMCCSize ? s.procs.getIMCCSize(context->hPrivate) : 0;
        const auto* data =
            s.procs.lockIMCC ? static_cast<const uint8_t*>(s.procs.lockIMCC(context->hPrivate)) : nullptr;
        privateLocked = data != nullptr;
        if (data)
            ImeReadPrivate(id, data, size, &reading);
        horizontal = ImeIsReadingHorizontal(id);
        uint32_t offset = 0;
        while (offset < reading.len && count < IME_MAX_READING) {
            const uint32_t start = offset;
            if (reading.ansi) {
                // A lead byte takes its trail byte along, but one at the very end is converted
                // alone so as not to read past the reading.
                const uint32_t step = s.leadBytes[reading.chars[offset]] && offset + 1 < reading.len ? 2 : 1;
                if (!ImeAnsiToWide(s.codePage, reinterpret_cast<const char*>(reading.chars + offset), step,
                                   &wide[count], 1))
                    wide[count] = 0xFFFD;
                offset += step;
            } else {
                memcpy(&wide[count], reading.chars + offset * 2, 2);
                ++offset;
            }
            // For ANSI text the cursor counts bytes while the index counts characters: with two
            // double-byte characters and cursor 2, the second starts at byte 2 and the index
            // becomes 1.
            if (cursorIndex < 0 && start >= reading.cursor)
                cursorIndex = int32_t(count);
            ++count;
        }
    }
    ImeAttachPayload(record, ImeMakeReading(horizontal, wide, count, cursorIndex));
    // The private data goes first, because its handle is read from the context that the next step
    // unlocks.
    if (privateLocked && s.procs.unlockIMCC)
        s.procs.unlockIMCC(context->hPrivate);
    if (s.procs.unlockIMC)
        s.procs.unlockIMC(imc);
    ImeReleaseContext(record->window, imc);
}

// Tells how the reading window runs. Three fixed layouts and unidentified input methods count as
// horizontal, other 0x0804 ones as vertical, and 0x0404 ones follow the user's keyboard mapping in
// the registry.
bool ImeIsReadingHorizontal(const ImeId& id) {
    const uint32_t layout = ImeCurrentLayout();
    if (layout == 0xE0090404 || layout == 0xE0040804 || layout == 0xE00E0804 || !id.id)
        return true;
    if ((id.id & 0xFFFF) != 0x0404)
        return false;
    const uint32_t version = id.id & 0xFFFF0000;
    // The language is already masked off, so 0x05010404 compares as 0x05010000 and takes the first
    // key; 5.0 and older take the second.
    const char16_t* keyName = version >= 0x05010000
                                  ? u"software\\microsoft\\windows\\currentversion\\MSTCIPH"
                                  : u"software\\microsoft\\windows\\currentversion\\TINTLGNT";
    HOsRegKey key = OsRegOpenKey(HKEY_CURRENT_USER, keyName, KEY_READ);
    uint32_t mapping = 0;
    const bool read = key && OsRegReadDword(key, u"keyboard mapping", &mapping);
    if (key)
        OsRegCloseKey(key);
    // Without a stored mapping the reading counts as vertical.
    if (!read)
        return false;
    const uint32_t low = mapping & 0xFF;
    if (version <= 0x05000000)
        return low == 0x22 || low == 0x23;
    if (version == 0x05010000 || version == 0x05020000)
        return low == 0x22 || low == 0x23 || low == 0x24;
    return false;
}

// Nonzero means that the notification is to be swallowed. The reading is refreshed first, whatever
// the answer, except while candidates are open; the lParam values that count depend on the
// version.
uint32_t ImeFilterPrivateNotify(OsInputRec* record) {
    ImeId id;
    if (!ImeGetId(&id))
        return 0;
    if (!ImeGetState().candidatesOpen)
        ImeReadReading(record, id);
    if (ImeIdIn(id.id, {0x04020404, 0x04030404, 0x04040404, 0x04010804, 0x04020804}))
        return record->lParam == 1 || record->lParam == 2;
    if (ImeIdIn(id.id, {0x05000404, 0x05010404, 0x05020404, 0x05030804, 0x06000404, 0x06000804}))
        return record->lParam == 0x10 || record->lParam == 0x11 || record->lParam == 0x1A ||
               record->lParam == 0x1B || record->lParam == 0x1C;
    return 0;
}

uint32_t ImeChtIndicator() {
    ASSERT(s_imeCurLang == IME_LANG_CHT);
    // Uses the layout's own bits, not the kind from ImeGetId, which a file name may have replaced.
    const uint32_t k = ImeLayoutKind(ImeCurrentLayout());
    if (k >= 1 && k <= 9)
        return k;
    return k == 31 ? 10 : k == 32 ? 11 : 0;
}

uint32_t ImeChsIndicator() {
    ASSERT(s_imeCurLang == IME_LANG_CHS);
    ImeId id;
    // The result is ignored on purpose: the kind is set even for input methods that are not
    // identified.
    ImeGetId(&id);
    switch (id.kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return id.kind;
        case 14:
            return 6;
        // An input method matched as winabc.ime has kind 16 and shares number 4 with kind 4.
        case 16:
            return 4;
        case 33:
            return 7;
        case 34:
            return 8;
        default:
            return 0;
    }
}

// Tells whether a typed character came through the input method. Identified input methods, kinds
// 33 and 34 and a held Shift give false at once; otherwise the answer rests on the open and
// conversion status, after exceptions for kinds 4 and 5.
bool ImeChsCharFromIme(HOsWnd window, uint32_t character) {
    ASSERT(s_imeCurLang == IME_LANG_CHS);
    if (!(ImeCurrentLayout() & 0xE0000000))
        return false;
    ImeId id;
    if (ImeGetId(&id) || id.kind == 33 || id.kind == 34 || ImeKeyHeld(VK_SHIFT))
        return false;
    // Adding 0x40 turns the character into its keypad key code: '*' is 0x2A and VK_MULTIPLY is
    // 0x6A.
    const bool keypadOperator = character >= '*' && character <= '/' && ImeKeyHeld(character + 0x40);
    if (id.kind == 4) {
        if (keypadOperator)
            return false;
        // With Caps Lock on, kind 4 is decided here without asking the input context.
        if (ImeKeyToggled(VK_CAPITAL))
            return true;
    }
    if (id.kind == 5) {
        if (keypadOperator)
            return false;
        // '0' is 0x30 and VK_NUMPAD0 is 0x60, so a digit from the keypad is told from one of the
        // main row.
        if (character >= '0' && character <= '9' && ImeKeyHeld(character + 0x30))
            return false;
    }
    const HImc imc = ImeGetContext(window);
    if (!imc)
        return false;
    const ImeImmProcs& procs = ImeGetState().procs;
    const bool open = procs.getOpenStatus && procs.getOpenStatus(imc);
    uint32_t conversion = 0, sentence = 0;
    const bool status = procs.getConversionStatus && procs.getConversionStatus(imc, &conversion, &sentence);
    ImeReleaseContext(window, imc);
    return open && status && conversion != 0x500;
}

// Offers the wide call's results even where only the ANSI entry point exists. Text and attributes
// are converted, other indexes pass straight through, negative results are errors, and a null
// buffer asks for the size in bytes.
int32_t ImeGetCompositionString(HImc imc, uint32_t index, void* buffer, uint32_t bytes) {
    ImeState& s = ImeGetState();
    if (s.procs.getCompositionStringW)
        return s.procs.getCompositionStringW(imc, index, buffer, bytes);
    if (!s.procs.getCompositionStringA)
        return IMM_ERROR_GENERAL;
    if (index != GCS_COMPSTR && index != GCS_RESULTSTR && index != GCS_COMPATTR)
        return s.procs.getCompositionStringA(imc, index, buffer, bytes);

    char ansi[512];
    if (index != GCS_COMPATTR) {
        // The text is fetched even for a size query, since its wide length is known only after
        // conversion.
        int32_t n = s.procs.getCompositionStringA(imc, index, ansi, sizeof(ansi));
        if (n < 0)
            return n;
        n = n < int32_t(sizeof(ansi)) ? n : int32_t(sizeof(ansi));
        char16_t wide[512];
        const uint32_t units = ImeAnsiToWide(s.codePage, ansi, uint32_t(n), wide, 512);
        const uint32_t need = units * 2;
        if (!buffer)
            return int32_t(need);
        // An odd buffer size is rounded down so that no half character is written: 5 bytes receive
        // at most 4. No terminator is added.
        const uint32_t give = need < bytes ? need : bytes & ~1u;
        memcpy(buffer, wide, give);
        return int32_t(give);
    }
    // Attributes come one per byte; one per character is wanted.
    uint8_t attrs[512];
    int32_t attrCount = s.procs.getCompositionStringA(imc, GCS_COMPATTR, attrs, sizeof(attrs));
    if (attrCount < 0)
        return attrCount;
    attrCount = attrCount < 512 ? attrCount : 512;
    // The text is needed to see which bytes belong together; the result string stands in when
    // there is no composition.
    int32_t n = s.procs.getCompositionStringA(imc, GCS_COMPSTR, ansi, sizeof(ansi));
    if (n <= 0)
        n = s.procs.getCompositionStringA(imc, GCS_RESULTSTR, ansi, sizeof(ansi));
    n = n < 0 ? 0 : n < 512 ? n : 512;
    uint8_t out[512];
    uint32_t chars = 0;
    // One attribute is kept per character, that of its first byte: a double-byte character and a
    // single one with attributes 1, 1, 2 give 1, 2.
    for (int32_t at = 0; at < n && at < attrCount;) {
        out[chars++] = attrs[at];
        at += s.leadBytes[uint8_t(ansi[at])] ? 2 : 1;
    }
    if (!buffer)
        return int32_t(chars);
    const uint32_t give = chars < bytes ? chars : bytes;
    memcpy(buffer, out, give);
    return int32_t(give);
}

// Rebuilds an ANSI candidate list as a wide one when there is no wide entry point. It returns the
// bytes needed, or 0 on failure; a null or too small buffer is left unwritten, so a caller can ask
// for the size first.
uint32_t ImeGetCandidateList(HImc imc, uint32_t index, void* buffer, uint32_t bytes) {
    ImeState& s = ImeGetState();
    if (s.procs.getCandidateListW)
        return s.procs.getCandidateListW(imc, index, buffer, bytes);
    if (!s.procs.getCandidateListA)
        return 0;
    const uint32_t ansiBytes = s.procs.getCandidateListA(imc, index, nullptr, 0);
    if (ansiBytes < IMM_CANDIDATE_HEADER)
        return 0;
    auto* ansi = static_cast<uint8_t*>(ALLOC(ansiBytes));
    if (s.procs.getCandidateListA(imc, index, ansi, ansiBytes) < IMM_CANDIDATE_HEADER) {
        FREE(ansi);
        return 0;
    }
    uint32_t header[6];
    memcpy(header, ansi, sizeof(header));
    // The claimed count is cut to the number of offsets that fit behind the header, so the offset
    // table can be read without leaving the list.
    const uint32_t count = header[2] < (ansiBytes - IMM_CANDIDATE_HEADER) / 4
                               ? header[2]
                               : (ansiBytes - IMM_CANDIDATE_HEADER) / 4;

    // Each string's bytes (its terminator not counted), or none when it lies outside the list.
    auto stringBytes = [&](uint32_t i, uint32_t* offset) -> uint32_t {
        memcpy(offset, ansi + IMM_CANDIDATE_HEADER + i * 4, 4);
        // An offset into the header or offset table, or past the end, does not name a string;
        // neither does one without a terminator before the end.
        if (*offset < IMM_CANDIDATE_HEADER + count * 4 || *offset >= ansiBytes)
            return uint32_t(-1);
        const void* end = memchr(ansi + *offset, 0, ansiBytes - *offset);
        return end ? uint32_t(static_cast<const uint8_t*>(end) - (ansi + *offset)) : uint32_t(-1);
    };
    // Summed in 64 bits so that the total cannot wrap before it is checked against the limit
    // below.
    uint64_t wideBytes = IMM_CANDIDATE_HEADER + uint64_t(count) * 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        const uint32_t n = stringBytes(i, &offset);
        // A wide string never has more units than its ANSI form has bytes.
        wideBytes += (n == uint32_t(-1) ? 0 : uint64_t(n) * 2) + 2;
    }
    if (wideBytes > 0x7FFFFFFF) {
        FREE(ansi);
        return 0;
    }
    if (buffer && bytes >= wideBytes) {
        auto* out = static_cast<uint8_t*>(buffer);
        // This is the reserved size and may exceed what the strings fill: one double-byte and one
        // single-byte character reserve 3 * 2 + 2 = 8 bytes but use 6.
        header[0] = uint32_t(wideBytes);
        header[2] = count;
        memcpy(out, header, sizeof(header));
        uint32_t at = IMM_CANDIDATE_HEADER + count * 4;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t offset;
            const uint32_t n = stringBytes(i, &offset);
            // Written for rejected strings too: they become empty ones, so every candidate keeps
            // its index.
            memcpy(out + IMM_CANDIDATE_HEADER + i * 4, &at, 4);
            uint32_t units = 0;
            if (n != uint32_t(-1) && n) {
                auto* wide = static_cast<char16_t*>(ALLOC(size_t(n) * 2));
                units = ImeAnsiToWide(s.codePage, reinterpret_cast<const char*>(ansi + offset), n, wide, n);
                memcpy(out + at, wide, size_t(units) * 2);
                FREE(wide);
            }
            const char16_t zero = 0;
            memcpy(out + at + units * 2, &zero, 2);
            at += units * 2 + 2;
        }
    }
    FREE(ansi);
    return uint32_t(wideBytes);
}
