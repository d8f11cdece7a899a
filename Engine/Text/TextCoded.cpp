// Coded-string builders, the validator and the conversion of numeric parameters into names.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

#include <cstdarg>

namespace {

constexpr uint32_t TEXT_NUMBER_BASE_SQUARED = TEXT_NUMBER_BASE * TEXT_NUMBER_BASE;

bool IsLiteralEscaped(char16_t ch) {
    return ch == '[' || ch == ']' || ch == '\\';
}

// Step 1 of every segment write: the target's TERM_FINAL becomes the join word; an empty target
// gets none.
void BeginSegment(TArray<char16_t>* buffer) {
    if (!buffer->Count())
        return;
    // Overwriting the end word turns [A, TERM_FINAL] into [A, CONCAT_CODED], ready for the next
    // id.
    TEXT_ASSERT_TEXT(buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    buffer->Top() = CONCAT_CODED;
}

// encryptedMask holds one bit per id: id 70 is bit 6 of word 2. strCount bounds the lookup. An id
// whose bit is set becomes TEXT_ID_EMPTY, so the segment stays well formed without its text.
void WriteId(TextContext* context, TArray<char16_t>* buffer, TextId id) {
    if (context->encryptedMask && id < context->strCount &&
        (context->encryptedMask[id / 32] & (1u << (id % 32)))) {
        LogMsgW(LOG_ERROR, u"Text: Encoding encrypted string (%u). Check this string's security field.", id);
        id = TEXT_ID_EMPTY;
    }
    TextWriteNumber(buffer, id);
}

// Reads pairs of kind and value until TEXT_PARAM_END, so callers must end the list with it and
// pass each value in the type its kind calls for: a non-null string for the literal and coded
// kinds, a 32-bit number for the rest.
void WriteParams(TArray<char16_t>* buffer, va_list args) {
    for (;;) {
        const uint32_t kind = va_arg(args, uint32_t);
        if (kind == TEXT_PARAM_END)
            break;
        buffer->Add(char16_t(WORD_VALUE_BASE + kind));
        if (kind >= TEXT_PARAM_LITERAL1 && kind <= TEXT_PARAM_LITERAL3) {
            const char16_t* string = va_arg(args, const char16_t*);
            ASSERT(string);
            for (; *string; ++string) {
                if (IsLiteralEscaped(*string))
                    buffer->Add(u'\\');
                buffer->Add(*string);
            }
            buffer->Add(TERM_INTERMEDIATE);
        } else if (kind >= TEXT_PARAM_CODED1 && kind <= TEXT_PARAM_CODED3) {
            const char16_t* string = va_arg(args, const char16_t*);
            ASSERT(string);
            // StrLen leaves out the nested string's own closing word; TERM_INTERMEDIATE takes its
            // place, because a TERM_FINAL inside the buffer would end the whole string there.
            buffer->Append(string, StrLen(string));
            buffer->Add(TERM_INTERMEDIATE);
        } else {
            TextWriteNumber(buffer, va_arg(args, uint32_t));
        }
    }
}

void EndSegment(TArray<char16_t>* m_buffer) {
    TEXT_ASSERT_TEXT(m_buffer->Count(), "m_buffer->Count()");
    TEXT_ASSERT_TEXT(m_buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    TEXT_ASSERT_TEXT(m_buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    TEXT_ASSERT_TEXT(m_buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    m_buffer->Add(TERM_FINAL);
}

// Room a usual segment fits in (its id, a few parameters and the end word), taken at once: a
// buffer new to its first text would otherwise grow word by word, once per doubling.
constexpr uint32_t SEGMENT_ROOM = 16;

// BeginSegment must come first, since it looks for the old TERM_FINAL on top, and EndSegment last,
// since it puts the new one there.
void WriteSegment(TextContext* context, TArray<char16_t>* buffer, TextId id, va_list args) {
    buffer->ReserveAdd(SEGMENT_ROOM);
    BeginSegment(buffer);
    WriteId(context, buffer, id);
    WriteParams(buffer, args);
    EndSegment(buffer);
}

// codedString must not lie in buffer: BeginSegment overwrites the closing word before StrLen looks
// for it.
void AppendCoded(TArray<char16_t>* buffer, CodedString codedString) {
    BeginSegment(buffer);
    buffer->Append(codedString, StrLen(codedString));
    EndSegment(buffer);
}

// The validator has to stop exactly at the end of the array, so a string that closes early fails
// too. The returned pointer belongs to buffer.
const char16_t* CheckBuffer(TArray<char16_t>* buffer) {
    TEXT_ASSERT_TEXT(CParser::Validate(buffer->Ptr(), ArrayTerm(*buffer), true) == ArrayTerm(*buffer),
                     "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
    return buffer->Ptr();
}

void CheckAppendTarget(TArray<char16_t>* buffer) {
    TEXT_ASSERT_TEXT(!buffer->Count() ||
                         (CParser::Validate(buffer->Ptr(), ArrayTerm(*buffer), true) == ArrayTerm(*buffer)),
                     "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == "
                     "buffer->Term())");
}

void CheckAppended(CodedString codedString) {
    ASSERT(codedString);
    ASSERT(codedString[0]);
    TEXT_ASSERT_TEXT(CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true),
                     "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

// Copies existing into a new scratch buffer. An empty existing string leaves the buffer empty, so
// the segment joined next gets no join word and the result stays decodable.
TArray<char16_t>* CopyExisting(TextContext* context, CodedString existing) {
    ASSERT(existing);
    const char16_t* existingTerm = existing + StrLen(existing) + 1;
    TEXT_ASSERT_TEXT(!existing[0] || (CParser::Validate(existing, existingTerm, true) == existingTerm),
                     "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == existingTerm)");
    TArray<char16_t>* buffer = TextGetScratchBuffer(context);
    // The closing word is copied as well, since BeginSegment expects TERM_FINAL on top and turns
    // it into the join word.
    if (existing[0])
        buffer->Append(existing, uint32_t(existingTerm - existing));
    return buffer;
}

// ---- Validation ----

#define VALIDATE_CHECK(expr, text)                        \
    do {                                                  \
        if (!(expr)) {                                    \
            if (strict)                                   \
                TextParserFail(text, __FILE__, __LINE__); \
            return nullptr;                               \
        }                                                 \
    } while (0)

}  // namespace

// Compacts the name in place: out never gets ahead of in, so no unread character is overwritten.
// Returns the new length; A, tab, B becomes AB and gives 2.
uint32_t TextFilterName(char16_t* name) {
    ASSERT(name);
    char16_t* out = name;
    for (const char16_t* in = name; *in; ++in) {
        // Names never hold line breaks or tabs, so every control character goes, not only those
        // that coded strings reserve.
        if (*in < 0x20 || (*in >= 0x7F && *in <= 0x9F))
            continue;
        *out++ = *in;
    }
    *out = 0;
    return uint32_t(out - name);
}

const char16_t* TextParseNumber(const char16_t* data, const char16_t* term, bool strict) {
    for (;;) {
        VALIDATE_CHECK(data < term, "data < term");
        VALIDATE_CHECK(IsValueWord(*data), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        if (!(*data++ & WORD_BIT_MORE))
            return data;
    }
}

const char16_t* TextParseLiteral(const char16_t* data, const char16_t* term, bool strict) {
    for (;; ++data) {
        VALIDATE_CHECK(data < term, "data < term");
        if (*data == TERM_INTERMEDIATE)
            return data + 1;
        VALIDATE_CHECK(*data >= STRING_CHAR_FIRST,
                       "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    }
}

namespace {

// Walks a chain of segments until a closing word; nested strings recurse and share the outer term.
// A nested string must close with TERM_INTERMEDIATE: if it meets TERM_FINAL instead, it returns
// term and the outer level then fails its data < term check.
const char16_t* ValidateString(const char16_t* data, const char16_t* term, bool strict, uint32_t depth) {
    for (;;) {
        VALIDATE_CHECK(data < term, "data < term");
        switch (*data) {
            case TERM_INTERMEDIATE:
                VALIDATE_CHECK(data + 1 < term, "data + 1 < term");
                return data + 1;
            case TERM_FINAL:
                VALIDATE_CHECK(data + 1 == term, "data + 1 == term");
                return term;
            case CONCAT_LITERAL:
                data = TextParseLiteral(data + 1, term, strict);
                if (!data)
                    return nullptr;
                continue;
            case CONCAT_CODED:
                ++data;
                break;
            default:
                break;
        }

        data = TextParseNumber(data, term, strict);
        // The optional second number, the security value, is recognised by WORD_BIT_MORE on its
        // first word. A second number of a single word would be taken for a parameter.
        if (data && data < term && (*data & WORD_BIT_MORE))
            data = TextParseNumber(data, term, strict);
        if (!data)
            return nullptr;

        while (data<term&& * data> CONCAT_LITERAL) {
            if (IsParamSegment(data)) {
                // The outermost string has depth 0, so TEXT_MAX_NESTING levels are allowed in
                // total, which bounds the recursion.
                VALIDATE_CHECK(depth + 1 < TEXT_MAX_NESTING, "depth + 1 < TEXT_MAX_NESTING");
                data = ValidateString(data + 1, term, strict, depth + 1);
            } else {
                VALIDATE_CHECK(IsParam(data), "IsParam(data)");
                if (IsParamLiteral(data)) {
                    data = TextParseLiteral(data + 1, term, strict);
                } else {
                    VALIDATE_CHECK(IsParamNumeric(data), "IsParamNumeric(data)");
                    data = TextParseNumber(data + 1, term, strict);
                }
            }
            if (!data)
                return nullptr;
        }
    }
}

#undef VALIDATE_CHECK

// ---- Conversion of numeric parameters into names ----

struct CConvert {
    TArray<char16_t>* out;
    // firstKind to lastKind, both included, are the numeric kinds to replace. The range may span
    // three kinds at most, because CopyParam maps them by offset onto 0x107 to 0x109 or 0x10A to
    // 0x10C; a fourth would spill into another group.
    uint32_t firstKind;
    uint32_t lastKind;
    // Must not call TextReleaseBuffers, since out is a scratch buffer still being filled.
    TextConvertProc callback;

    // Copies one coded string up to and including its closing word; null when it is malformed.
    const char16_t* CopyString(const char16_t* data, const char16_t* term, uint32_t depth) {
        if (depth >= TEXT_MAX_NESTING)
            return nullptr;
        for (;;) {
            if (data >= term)
                return nullptr;
            const char16_t word = *data;
            // Either closing word is accepted at any depth. TextConvertCoded settles whether it
            // was the right one, by comparing the returned position with term and validating the
            // output.
            if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
                out->Add(word);
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                data = CopyLiteral(data, term);
                if (!data)
                    return nullptr;
                continue;
            }
            if (word == CONCAT_CODED)
                out->Add(*data++);
            data = CopyNumber(data, term);
            if (data && data < term && (*data & WORD_BIT_MORE))
                data = CopyNumber(data, term);
            while (data && data<term&& * data> CONCAT_LITERAL)
                data = CopyParam(data, term, depth);
            if (!data)
                return nullptr;
        }
    }

    // Copies an opening word and literal text through its TERM_INTERMEDIATE.
    const char16_t* CopyLiteral(const char16_t* data, const char16_t* term) {
        return CopyRun(data, TextParseLiteral(data + 1, term, false));
    }

    const char16_t* CopyNumber(const char16_t* data, const char16_t* term) {
        return CopyRun(data, TextParseNumber(data, term, false));
    }

    const char16_t* CopyRun(const char16_t* start, const char16_t* end) {
        if (end)
            out->Append(start, uint32_t(end - start));
        return end;
    }

    // Segments and literals are dealt with before the kind range is looked at, so only numeric
    // parameters are converted, including those inside nested strings.
    const char16_t* CopyParam(const char16_t* data, const char16_t* term, uint32_t depth) {
        if (!IsParam(data))
            return nullptr;
        const uint32_t kind = *data - WORD_VALUE_BASE;
        if (IsParamSegment(data)) {
            out->Add(*data);
            return CopyString(data + 1, term, depth + 1);
        }
        if (IsParamLiteral(data))
            return CopyLiteral(data, term);
        if (kind < firstKind || kind > lastKind) {
            out->Add(*data);
            return CopyNumber(data + 1, term);
        }
        // The number is checked before it is read, since TextReadNumber takes no end pointer and
        // would run past a number that is cut off.
        const char16_t* end = TextParseNumber(data + 1, term, false);
        if (!end)
            return nullptr;
        const char16_t* number = data + 1;
        CodedString name = callback(TextReadNumber(&number));
        // A name turns the parameter into a nested coded string, no name into an empty literal.
        // For kind firstKind + 1 the output is 0x10B, the name and TERM_INTERMEDIATE, or just
        // 0x108 and TERM_INTERMEDIATE.
        if (name) {
            out->Add(char16_t(0x10A + (kind - firstKind)));
            out->Append(name, StrLen(name));
        } else {
            out->Add(char16_t(0x107 + (kind - firstKind)));
        }
        out->Add(TERM_INTERMEDIATE);
        return end;
    }
};

}  // namespace

// Writes digits in base TEXT_NUMBER_BASE, highest first, with WORD_BIT_MORE on all but the last.
// With B as the base, B + 5 gives 1 and 5, and B * B gives 1, 0, 0: the middle digit is written
// even when zero, because the reader weighs digits by position.
void TextWriteNumber(TArray<char16_t>* buffer, uint32_t value) {
    if (value >= TEXT_NUMBER_BASE_SQUARED) {
        buffer->Add(char16_t(WORD_BIT_MORE | (WORD_VALUE_BASE + value / TEXT_NUMBER_BASE_SQUARED)));
        value %= TEXT_NUMBER_BASE_SQUARED;
        buffer->Add(char16_t(WORD_BIT_MORE | (WORD_VALUE_BASE + value / TEXT_NUMBER_BASE)));
    } else if (value >= TEXT_NUMBER_BASE) {
        buffer->Add(char16_t(WORD_BIT_MORE | (WORD_VALUE_BASE + value / TEXT_NUMBER_BASE)));
    }
    buffer->Add(char16_t(WORD_VALUE_BASE + value % TEXT_NUMBER_BASE));
}

uint32_t TextReadNumber(const char16_t** data) {
    return uint32_t(TextReadNumber64(data));
}

// Moves *data past the number. It checks neither bounds nor word values, so the words must have
// passed TextParseNumber or the validator first.
uint64_t TextReadNumber64(const char16_t** data) {
    uint64_t value = 0;
    for (;;) {
        const char16_t word = *(*data)++;
        value = value * TEXT_NUMBER_BASE + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            return value;
    }
}

// CTextParse records the range so that a strict failure can log the words; it asserts that no
// other run is open, so this cannot be called from inside one. A caller must compare the result
// with term to know that the whole range was used.
const char16_t* CParser::Validate(const char16_t* data, const char16_t* term, bool strict) {
    CTextParse parse(TextContextGet(), data, term);
    const char16_t* end = ValidateString(data, term, strict, 0);
    parse.End();
    return end;
}

uint32_t TextValidateCoded(CodedString codedString) {
    ASSERT(codedString);
    // The validator accepts a lone closing word, so the empty string is turned away here.
    if (!IsValueWord(codedString[0]))
        return 0;
    const char16_t* term = codedString + StrLen(codedString) + 1;
    return CParser::Validate(codedString, term, false) == term ? 1 : 0;
}

CodedString TextEncodeId(TextId id) {
    return TextEncode(id, TEXT_PARAM_END);
}

CodedString TextEncode(TextId id, ...) {
    TextContext* context = TextContextGet();
    TArray<char16_t>* buffer = TextGetScratchBuffer(context);
    va_list args;
    va_start(args, id);
    WriteSegment(context, buffer, id, args);
    va_end(args);
    return CheckBuffer(buffer);
}

const char16_t* TextEncodeIdToBuffer(TArray<char16_t>* buffer, TextId id) {
    return TextEncodeToBuffer(buffer, id, TEXT_PARAM_END);
}

const char16_t* TextEncodeToBuffer(TArray<char16_t>* buffer, TextId id, ...) {
    ASSERT(buffer);
    // Clearing first makes this segment the only one, with no join word. String parameters must
    // therefore not point into buffer.
    buffer->Clear();
    va_list args;
    va_start(args, id);
    WriteSegment(TextContextGet(), buffer, id, args);
    va_end(args);
    return CheckBuffer(buffer);
}

// Reuses the id and security value at the front of codedString with new parameters; whatever
// follows those numbers is dropped. WriteId is not involved, so an id marked as encrypted is kept.
CodedString TextEncodeLiteral(CodedString codedString, ...) {
    ASSERT(codedString);
    TArray<char16_t>* buffer = TextGetScratchBuffer(TextContextGet());
    const char16_t* data = codedString;
    for (uint32_t number = 0; number < 2; ++number) {
        // With an id alone, *data is now the closing word, which lacks WORD_BIT_MORE, so the loop
        // stops before copying it.
        if (number && !(*data & WORD_BIT_MORE))
            break;  // no security value
        for (;;) {
            const char16_t value = *data++;
            TEXT_ASSERT_TEXT(IsValueWord(value), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
            buffer->Add(value);
            if (!(value & WORD_BIT_MORE))
                break;
        }
    }
    va_list args;
    va_start(args, codedString);
    WriteParams(buffer, args);
    va_end(args);
    EndSegment(buffer);
    return CheckBuffer(buffer);
}

const char16_t* TextAppendIdToBuffer(TArray<char16_t>* buffer, TextId id) {
    return TextAppendToBuffer(buffer, id, TEXT_PARAM_END);
}

const char16_t* TextAppendToBuffer(TArray<char16_t>* buffer, TextId id, ...) {
    ASSERT(buffer);
    CheckAppendTarget(buffer);
    va_list args;
    va_start(args, id);
    WriteSegment(TextContextGet(), buffer, id, args);
    va_end(args);
    return CheckBuffer(buffer);
}

const char16_t* TextAppendCodedToBuffer(TArray<char16_t>* buffer, CodedString codedString) {
    ASSERT(buffer);
    CheckAppendTarget(buffer);
    CheckAppended(codedString);
    AppendCoded(buffer, codedString);
    return CheckBuffer(buffer);
}

CodedString TextConcatId(CodedString existing, TextId id) {
    return TextConcat(existing, id, TEXT_PARAM_END);
}

CodedString TextConcat(CodedString existing, TextId id, ...) {
    TextContext* context = TextContextGet();
    TArray<char16_t>* buffer = CopyExisting(context, existing);
    va_list args;
    va_start(args, id);
    WriteSegment(context, buffer, id, args);
    va_end(args);
    return CheckBuffer(buffer);
}

// existing is copied to a fresh scratch buffer before anything is joined, so both arguments may be
// the same string.
CodedString TextConcatCoded(CodedString existing, CodedString codedString) {
    TextContext* context = TextContextGet();
    TArray<char16_t>* buffer = CopyExisting(context, existing);
    CheckAppended(codedString);
    AppendCoded(buffer, codedString);
    return CheckBuffer(buffer);
}

CodedString TextConvertCoded(CodedString codedString, uint32_t firstKind, uint32_t lastKind,
                             TextConvertProc callback) {
    ASSERT(codedString);
    ASSERT(callback);
    TArray<char16_t>* buffer = TextGetScratchBuffer(TextContextGet());
    CConvert convert{buffer, firstKind, lastKind, callback};
    const char16_t* term = codedString + StrLen(codedString) + 1;
    const char16_t* end = convert.CopyString(codedString, term, 0);
    // end differs from term when the outer string closed too early. The validation also covers
    // names from the callback, which CopyParam takes over unchecked. Any failure discards the
    // partial output for the single id TEXT_ID_EMPTY, and as strict is false, malformed text does
    // not assert.
    if (!end || end != term ||
        CParser::Validate(buffer->Ptr(), ArrayTerm(*buffer), false) != ArrayTerm(*buffer)) {
        buffer->Clear();
        TextWriteNumber(buffer, TEXT_ID_EMPTY);
        buffer->Add(TERM_FINAL);
    }
    return buffer->Ptr();
}
