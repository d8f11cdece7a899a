// The text context and what the text module shares inside: one context per property context
// holds the scratch buffers, the parser's debug range, the string cache, the decode queue and the
// fix-up spans. Only the module's own sources include this header.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Engine/Text/TextFixup.h"

#include <cstdint>

// Free scratch buffers kept across TextReleaseBuffers.
constexpr uint32_t TEXT_SCRATCH_KEEP = 16;
// Spare waiter arrays kept for string records, so that steady decoding allocates nothing.
constexpr uint32_t TEXT_SPARE_WAITERS_KEEP = 16;

// String file records: a 6-byte header, then the payload.
constexpr uint32_t TEXT_STRING_HEADER_BYTES = 6;
// The record that stands for an empty text: 6 bytes, no characters.
inline constexpr uint8_t TEXT_EMPTY_RECORD[TEXT_STRING_HEADER_BYTES] = {
    TEXT_STRING_HEADER_BYTES, 0, 0, 0, 8, 0};
constexpr uint32_t TEXT_STRING_MAX_BITS = 16;
// A string unused for longer than this is evicted, at most this many per tick.
constexpr uint32_t TEXT_STRING_EVICT_MS = 60000;
constexpr uint32_t TEXT_STRING_EVICT_PER_TICK = 128;

struct StringHeader {
    uint16_t bytes;     // the whole record, header included
    uint16_t charBase;  // first character of the range that codes 32 and above stand for
    uint8_t charBits;   // bits per character code
};
StringHeader TextReadStringHeader(const uint8_t* record);

struct TextScratch {
    TArray<char16_t> words{128};
    TLink<TextScratch> link;
};

struct TextDecodeRec;

struct TextFileRec {
    uint32_t requested = 0;  // the download function was called for this file
    uint32_t elapsed = 0;    // ms since the file was queued
    char16_t* path = nullptr;
    HFile file = nullptr;
    uint32_t language = 0;
    uint32_t firstIndex = 0;
    uint32_t endIndex = 0;
    TLink<TextFileRec> pendingLink;
    uint32_t tickSerial = 0;  // the tick that last stepped this file
};

struct TextStringRec {
    uint32_t index;
    uint32_t language;
    TArray<TextDecodeRec*> waiters{64};
    uint8_t* data = nullptr;  // the whole file record, header included
    uint32_t bytes = 0;
    uint32_t lastUse = 0;
    THashLink<TextStringRec> hashLink;
    TLink<TextStringRec> readyLink;
};

struct TextCache {
    TextCache();

    TextDownloadProc m_downloadFunc = nullptr;
    TList<TextStringRec> readyList;
    THashTable<TextStringRec> stringTable;  // its full list is oldest use first
    TArray<TextFileRec> m_fileArray[LANGUAGES];
    TList<TextFileRec> pendingList;
    uint32_t m_stringsPerFile = 0;
    uint32_t clock = 0;

    // Delivery runs result functions, which may start decodes (and so ticks) of their own: a
    // tick entered while one runs leaves the walks to the running tick.
    uint32_t tickDepth = 0;
    uint32_t tickSerial = 0;
    uint32_t pendingChanges = 0;  // counts links and unlinks of the pending-file list
    TArray<TArray<TextDecodeRec*>> spareWaiters;
};

struct TextDecodeRec {
    TextResultProc resultFunc = nullptr;
    uintptr_t param = 0;
    uint32_t current = 0;
    TArray<char16_t> m_buffer[2] = {TArray<char16_t>(128), TArray<char16_t>(128)};
    uint32_t language = 0;
    uint32_t m_pendingCount = 0;
    uint32_t playerSex = 0;
    bool delivering = false;  // its result function is running
    THashLink<TextDecodeRec> m_hashLink;
    TLink<TextDecodeRec> listLink;  // in the active or the free list
};

enum TextSpanType : uint32_t {
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_OTHER = 3,
};

struct TextSpan {
    const char16_t* start;
    const char16_t* last;
    uint32_t spanType;
    const TextFixupEntry* fixupData;
};

struct TextContext {
    TextContext();

    // Scratch-buffer pool.
    uint32_t handedOut = 0;
    TList<TextScratch> usedList;
    uint32_t m_freeCount = 0;
    TList<TextScratch> freeList;

    // Parser debug range.
    const char16_t* parserDebugDataStart = nullptr;
    const char16_t* parserDebugDataTerm = nullptr;
    uint32_t substituteId = 0;
    const char16_t* substituteText = nullptr;

    TextCache cache;
    TArray<uint8_t> byteArray{256};
    TArray<uint32_t> decodeIdArray{64};
    TArray<char16_t> charArray{128};

    // Decode queue.
    TList<TextDecodeRec> activeList;
    TList<TextDecodeRec> freeDecodeList;
    THashTable<TextDecodeRec> decodeTable;

    TArray<TextSpan> m_spanArray{16};

    uint32_t playerSex = 0;
    uint32_t language = TEXT_LANGUAGE_ENGLISH;
    uint32_t strCount = 0;
    const uint32_t* encryptedMask = nullptr;
};

// The calling thread's text context, made on first use in a context that has none.
TextContext* TextContextGet();
// An emptied word array from the pool, valid until the next TextReleaseBuffers.
TArray<char16_t>* TextGetScratchBuffer(TextContext* context);
uint32_t TextGetFreeBufferCount(TextContext* context);

// Brackets one parser run: records the range for the dump that precedes a parser assertion.
class CTextParse {
public:
    CTextParse(TextContext* context, const char16_t* data, const char16_t* term, uint32_t substituteId = 0,
               const char16_t* substituteText = nullptr);
    ~CTextParse();
    CTextParse(const CTextParse&) = delete;
    CTextParse& operator=(const CTextParse&) = delete;
    void End();

private:
    TextContext* m_context;
    bool m_ended = false;
};

// Logs the recorded range (and substitute text), then fails the assertion; never returns.
[[noreturn]] void TextParserFail(const char* expression, const char* file, int line);
void TextParserDump(TextContext* context);
// Logs words as "%04x " groups of eight to a line. A last group of fewer than eight words is logged
// too unless wholeGroupsOnly is set.
void TextLogWords(const char16_t* words, uint32_t count, bool wholeGroupsOnly = false);

#define TEXT_PARSE_ASSERT(expr) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : TextParserFail(#expr, __FILE__, __LINE__))
// The same with the expression text given, where the code's form differs from the text's.
#define TEXT_PARSE_ASSERT_TEXT(expr, text) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : TextParserFail(text, __FILE__, __LINE__))
#define TEXT_ASSERT_TEXT(expr, text) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(text, __FILE__, __LINE__))

// ---- Words of coded strings ----
inline bool IsValueWord(uint32_t word) {
    return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}
inline bool IsParam(const char16_t* data) {
    return *data >= 0x101 && *data <= 0x10F;
}
inline bool IsParamSegment(const char16_t* data) {
    return *data >= 0x10A && *data <= 0x10C;
}
inline bool IsParamLiteral(const char16_t* data) {
    return *data >= 0x107 && *data <= 0x109;
}
inline bool IsParamNumeric(const char16_t* data) {
    return (*data >= 0x101 && *data <= 0x106) || (*data >= 0x10D && *data <= 0x10F);
}
inline const char16_t* ArrayTerm(const TArray<char16_t>& array) {
    return array.Ptr() + array.Count();
}
void TextWriteNumber(TArray<char16_t>* buffer, uint32_t value);
// The position past a number, or past literal text whose opening word precedes data, as the
// validator checks them: malformed words assert when strict and give null otherwise.
const char16_t* TextParseNumber(const char16_t* data, const char16_t* term, bool strict);
const char16_t* TextParseLiteral(const char16_t* data, const char16_t* term, bool strict);

// ---- Parser runs of the decoder ----
// Appends the text ids of the innermost coded segments; returns the position after the string.
const char16_t* TextCollectIds(TextContext* context, const char16_t* data, const char16_t* term,
                               TArray<uint32_t>* ids);
uint64_t TextFindSecurity(TextContext* context, const char16_t* data, const char16_t* term, uint32_t id);
// Replaces the ready segments of id by text (placeholders filled) into dest; appends to ids the
// segments whose parameters became plain text.
void TextReplaceSegments(TextContext* context, const char16_t* data, const char16_t* term, uint32_t id,
                         const char16_t* text, TArray<char16_t>* dest, TArray<uint32_t>* ids);

// ---- Cache ----
void TextCacheRequest(TextContext* context, uint32_t language, uint32_t index, TextDecodeRec* decode);
void TextCacheTick(TextContext* context, uint32_t elapsed);
void TextCacheDestroy(TextContext* context);

// ---- Decoder ----
void TextStringArrived(TextContext* context, TextDecodeRec* decode, uint32_t index, const uint8_t* data,
                       uint32_t bytes);
// Unpacks a string record into the context's character array; returns its text.
const char16_t* TextUnpack(TextContext* context, const uint8_t* data, uint32_t bytes, uint64_t security);
void TextDecodeDestroy(TextContext* context);

// ---- Fix-ups ----
// Writes the display text of a fully resolved coded string into out, ended by 0.
void TextFixupRun(TextContext* context, TArray<char16_t>* out, const char16_t* resolved, uint32_t language,
                  uint32_t playerSex);
// The same through every step of the pass (spans, tag look-ups, writing span by span) even for a
// text without tags, for tests that hold the two side by side.
void TextFixupRunAllSpans(TextContext* context, TArray<char16_t>* out, const char16_t* resolved,
                          uint32_t language, uint32_t playerSex);
