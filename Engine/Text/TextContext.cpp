/*
 * Creates the text module's state on first use in a property context, tears it down again, lends
 * out scratch word arrays and logs what a parser was reading when a check fails. Scratch records
 * pass from freeList to usedList when handed out and go back together in TextReleaseBuffers, while
 * m_freeCount and handedOut keep step with the two lists. A parser run stores its word range in
 * the context through CTextParse and must clear it with End before the next run opens.
 * TextParserFail logs that range before it asserts.
 */
#include "Engine/Text/TextContext.h"
#include "Engine/Text/TextScratch.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t DUMP_WORDS_PER_LINE = 8;

void* CreateTextContext() {
    return NEW(TextContext);
}

void DestroyScratchList(TList<TextScratch>* list) {
    // Ends only because deleting a record also takes it off the list.
    while (TextScratch* scratch = list->Head())
        DEL(scratch);
}

void DestroyTextContext(void* value) {
    auto* context = static_cast<TextContext*>(value);
    context->m_spanArray.Destroy();
    TextDecodeDestroy(context);
    context->charArray.Destroy();
    context->decodeIdArray.Destroy();
    context->byteArray.Destroy();
    TextCacheDestroy(context);
    DestroyScratchList(&context->usedList);
    DestroyScratchList(&context->freeList);
    DEL(context);
}

// The comma expression registers both functions while statics are initialised; the stored value
// itself is not used.
[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_TEXT, CreateTextContext),
                                                PropRegisterDestroy(PROP_SLOT_TEXT, DestroyTextContext));

}  // namespace

TextCache::TextCache()
    : readyList(&TextStringRec::readyLink),
      stringTable(&TextStringRec::hashLink),
      pendingList(&TextFileRec::pendingLink) {}

TextContext::TextContext()
    : usedList(&TextScratch::link),
      freeList(&TextScratch::link),
      activeList(&TextDecodeRec::listLink),
      freeDecodeList(&TextDecodeRec::listLink),
      decodeTable(&TextDecodeRec::m_hashLink) {}

TextContext* TextContextGet() {
    auto* context = static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT));
    if (!context) {
        // Contexts made empty, and the default context, get theirs on first use.
        context = static_cast<TextContext*>(CreateTextContext());
        PropSet(PROP_SLOT_TEXT, context);
    }
    return context;
}

TArray<char16_t>* TextGetScratchBuffer(TextContext* context) {
    TextScratch* scratch = context->freeList.Head();
    if (scratch) {
        ASSERT(context->m_freeCount);
        --context->m_freeCount;
    } else {
        scratch = NEW(TextScratch);
    }
    // Used and free lists run through the same link, so linking here also takes a reused record
    // off freeList.
    context->usedList.LinkTail(scratch);
    ++context->handedOut;
    scratch->words.Clear();
    return &scratch->words;
}

uint32_t TextGetFreeBufferCount(TextContext* context) {
    return context->m_freeCount;
}

void TextReleaseBuffers() {
    TextContext* context = TextContextGet();
    // The whole used list moves over, which is why handedOut can be added in one go. With 20
    // handed out and none free, the count becomes 20 and four are deleted, leaving
    // TEXT_SCRATCH_KEEP, 16.
    context->freeList.Splice(&context->usedList, nullptr, nullptr);
    context->m_freeCount += context->handedOut;
    context->handedOut = 0;
    while (context->m_freeCount > TEXT_SCRATCH_KEEP) {
        DEL(context->freeList.Head());
        --context->m_freeCount;
    }
}

uint32_t TextGetBuffersHandedOut() {
    return TextContextGet()->handedOut;
}

uint32_t TextGetLanguage() {
    return TextContextGet()->language;
}

void TextSetLanguage(uint32_t language) {
    TextContextGet()->language = language;
}

void TextSetPlayerSex(uint32_t flag) {
    TextContextGet()->playerSex = flag;
}

void TextSetEncryptedMask(uint32_t count, const uint32_t* mask) {
    TextContext* context = TextContextGet();
    // Once the count is non-zero it must stay the same. Only the pointer to the mask is kept, so
    // the array has to outlive its use by WriteId.
    ASSERT(!context->strCount || (context->strCount == count));
    context->strCount = count;
    context->encryptedMask = mask;
}

CTextParse::CTextParse(TextContext* context, const char16_t* data, const char16_t* term,
                       uint32_t substituteId, const char16_t* substituteText)
    : m_context(context) {
    // Runs cannot nest: a range still recorded means that an earlier run has not ended.
    ASSERT(!context->parserDebugDataStart);
    ASSERT(!context->parserDebugDataTerm);
    ASSERT(data);
    ASSERT(term);
    context->parserDebugDataStart = data;
    context->parserDebugDataTerm = term;
    context->substituteId = substituteId;
    context->substituteText = substituteText;
}

void CTextParse::End() {
    TextContext* context = m_context;
    ASSERT(context->parserDebugDataStart);
    ASSERT(context->parserDebugDataTerm);
    context->parserDebugDataStart = nullptr;
    context->parserDebugDataTerm = nullptr;
    context->substituteId = 0;
    context->substituteText = nullptr;
    m_ended = true;
}

CTextParse::~CTextParse() {
    // Left without End only while a failed assertion unwinds in a test build.
    if (!m_ended) {
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
        m_context->substituteId = 0;
        m_context->substituteText = nullptr;
    }
}

void TextLogWords(const char16_t* words, uint32_t count, bool wholeGroupsOnly) {
    // Each word prints as four hex digits and a space, so eight need 40 characters and the ending
    // zero one more.
    char line[DUMP_WORDS_PER_LINE * 5 + 1];
    // With 20 words, whole groups log 16; otherwise the lines hold 8, 8 and 4.
    if (wholeGroupsOnly)
        count -= count % DUMP_WORDS_PER_LINE;
    for (uint32_t first = 0; first < count; first += DUMP_WORDS_PER_LINE) {
        uint32_t used = 0;
        for (uint32_t i = first; i < count && i < first + DUMP_WORDS_PER_LINE; ++i)
            used += uint32_t(StrPrintfA(line + used, sizeof(line) - used, "%04x ", uint32_t(words[i])));
        LogMsg(LOG_ERROR, "%s", line);
    }
}

void TextParserDump(TextContext* context) {
    const char16_t* start = context->parserDebugDataStart;
    const char16_t* term = context->parserDebugDataTerm;
    if (start && term && term > start) {
        LogMsg(LOG_ERROR, "Text parser data string:");
        TextLogWords(start, uint32_t(term - start));
        LogMsg(LOG_ERROR, "");
    }
    if (context->substituteText) {
        LogMsg(LOG_ERROR, "Text parser substitute string %u:", context->substituteId);
        TextLogWords(context->substituteText, StrLen(context->substituteText));
        LogMsg(LOG_ERROR, "");
    }
}

void TextParserFail(const char* expression, const char* file, int line) {
    // The dump must come first, since AssertFailed does not return.
    TextParserDump(TextContextGet());
    AssertFailed(expression, file, line);
}
