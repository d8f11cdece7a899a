// The decoder's parser runs over its word buffers: collecting the innermost text ids, finding a
// text id's security value, and replacing the segments of one text id by its text with the
// placeholders filled from the segment's parameters.
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

// "%num1%" to "%num6%", then "%str1%" to "%str3%": the hash of the name and its closing '%'.
constexpr uint32_t PLACEHOLDERS = 9;
// The closing '%' is part of the hashed name, which keeps longer names from matching: "num12%" is
// hashed as "num12" and equals none of the nine.
constexpr uint32_t PLACEHOLDER_CHARS = 5;
// Placeholder indexes 0 to 5 are the numbers and 6 to 8 the strings; WriteParam() splits them at
// this value.
constexpr uint32_t FIRST_STRING_PLACEHOLDER = 6;

const uint32_t* PlaceholderHashes() {
    // Built on the first call and kept for the rest of the run; C++ makes the initialization of a
    // local static happen once, even if several threads arrive together.
    static const struct Table {
        uint32_t hash[PLACEHOLDERS];
        Table() {
            const char16_t* names[PLACEHOLDERS] = {u"num1%", u"num2%", u"num3%", u"num4%", u"num5%",
                                                   u"num6%", u"str1%", u"str2%", u"str3%"};
            for (uint32_t i = 0; i < PLACEHOLDERS; ++i)
                hash[i] = StrHashI(names[i], PLACEHOLDER_CHARS);
        }
    } s_table;
    return s_table.hash;
}

// The skipping steps that both walks share. Each takes a position in the word buffer and returns
// the position after what it skipped; m_term is the position after the last word.
class CWalk {
public:
    explicit CWalk(const char16_t* term) : m_term(term) {}

protected:
    const char16_t* SkipNumber(const char16_t* data) const { return TextParseNumber(data, m_term, true); }
    // data follows the opening word.
    const char16_t* SkipLiteral(const char16_t* data) const { return TextParseLiteral(data, m_term, true); }

    // The closing words of a string: returns the position after it, or null for a join word.
    const char16_t* CheckClose(const char16_t* data) const {
        // An intermediate terminator must have at least one word after it, while the final one
        // must be the very last word before m_term.
        if (*data == TERM_INTERMEDIATE) {
            TEXT_PARSE_ASSERT_TEXT(data + 1 < m_term, "data + 1 < term");
            return data + 1;
        }
        TEXT_PARSE_ASSERT_TEXT(data + 1 == m_term, "data + 1 == term");
        return data + 1;
    }

    // A parameter that is not a coded one.
    const char16_t* SkipPlainParam(const char16_t* data) const {
        TEXT_PARSE_ASSERT(IsParam(data));
        // Callers test IsParamSegment() first, so a parameter that is not a literal has to be
        // numeric; any other kind fails the assert below.
        if (IsParamLiteral(data))
            return SkipLiteral(data + 1);
        TEXT_PARSE_ASSERT(IsParamNumeric(data));
        return SkipNumber(data + 1);
    }

    const char16_t* m_term;
};

// The collecting walk, which also finds security values.
class CCollect : public CWalk {
public:
    // Both outputs are optional: a null ids collects nothing, and a null security skips the search
    // for findId. With both null the walk only skips a string and reports whether it holds coded
    // segments.
    CCollect(const char16_t* term, TArray<uint32_t>* ids, uint32_t findId, uint64_t* security)
        : CWalk(term), m_ids(ids), m_findId(findId), m_security(security) {}

    // Walks one string; *sawCoded is set when it holds a coded segment.
    const char16_t* Walk(const char16_t* data, bool* sawCoded) {
        // Walk() and Segment() call each other: Walk() reads one string up to its terminator, and
        // Segment() calls Walk() again for each parameter that is itself a string of segments.
        for (;;) {
            TEXT_PARSE_ASSERT_TEXT(data < m_term, "data < term");
            switch (*data) {
                case TERM_INTERMEDIATE:
                case TERM_FINAL:
                    return CheckClose(data);
                case CONCAT_LITERAL:
                    data = SkipLiteral(data + 1);
                    continue;
                case CONCAT_CODED:
                    ++data;
                    break;
                // A coded segment may come without an opening word, in which case data already
                // stands on its id and must not move.
                default:
                    break;
            }
            *sawCoded = true;
            data = Segment(data);
        }
    }

private:
    const char16_t* Segment(const char16_t* data) {
        // The number is first parsed against m_term and only then read from its saved start,
        // because TextReadNumber() is given no end to stop at.
        const char16_t* idStart = data;
        data = SkipNumber(data);
        const uint32_t id = TextReadNumber(&idStart);
        uint64_t security = 0;
        // A word with WORD_BIT_MORE directly after the id begins the segment's security value;
        // without one the value is 0.
        if (data < m_term && (*data & WORD_BIT_MORE)) {
            const char16_t* securityStart = data;
            data = SkipNumber(data);
            security = TextReadNumber64(&securityStart);
        }
        // Every segment with the wanted id writes its value, so the one met last decides if the id
        // occurs more than once.
        if (m_security && id == m_findId)
            *m_security = security;

        bool innermost = true;
        // Words above CONCAT_LITERAL open parameters; any lower one is a join word or terminator
        // that belongs to the enclosing string and is left for Walk().
        while (data<m_term&& * data> CONCAT_LITERAL) {
            if (IsParamSegment(data)) {
                bool nestedCoded = false;
                data = Walk(data + 1, &nestedCoded);
                if (nestedCoded)
                    innermost = false;
            } else {
                data = SkipPlainParam(data);
            }
        }
        // Reached after the nested strings have been walked, so inner ids are already in the list.
        // A segment with a coded parameter inside is left out until that parameter is resolved.
        // Repeated ids are added each time.
        if (innermost && m_ids)
            m_ids->Add(id);
        return data;
    }

    TArray<uint32_t>* m_ids;
    uint32_t m_findId;
    uint64_t* m_security;
};

// Copies a string to m_dest and swaps in the text for each segment of m_id that is ready. The
// other segments keep their layout, so the result can be walked again.
class CReplace : public CWalk {
public:
    // The state of one string: allResolved stays true while no coded segment was copied into it,
    // and replaced turns true once a segment directly in it was filled in.
    struct Flags {
        bool allResolved = true;
        bool replaced = false;
    };

    CReplace(const char16_t* term, uint32_t id, const char16_t* text, TArray<char16_t>* dest,
             TArray<uint32_t>* ids)
        : CWalk(term), m_id(id), m_text(text), m_dest(dest), m_ids(ids) {}

    const char16_t* Walk(const char16_t* data, Flags* flags) {
        for (;;) {
            TEXT_PARSE_ASSERT_TEXT(data < m_term, "data < term");
            const char16_t word = *data;
            if (word == TERM_INTERMEDIATE || word == TERM_FINAL) {
                // The terminator is copied too, since the output must keep the nesting of the
                // input.
                m_dest->Add(word);
                return CheckClose(data);
            }
            if (word == CONCAT_LITERAL) {
                const char16_t* end = SkipLiteral(data + 1);
                m_dest->Append(data, uint32_t(end - data));
                data = end;
                continue;
            }
            data = Segment(data, flags);
        }
    }

private:
    const char16_t* Segment(const char16_t* data, Flags* flags) {
        // Remembered before the optional opening word, so that an unreplaced segment is copied
        // with its opening word, id and security value intact.
        const char16_t* segmentStart = data;
        if (*data == CONCAT_CODED)
            ++data;
        const char16_t* idStart = data;
        data = SkipNumber(data);
        const uint32_t id = TextReadNumber(&idStart);
        if (data < m_term && (*data & WORD_BIT_MORE))
            data = SkipNumber(data);
        const char16_t* paramsStart = data;

        // Ready when no coded parameter holds a coded segment any more.
        bool ready = true;
        // A trial walk without output: whether the segment can be filled has to be known before
        // its first word is written.
        CCollect check(m_term, nullptr, 0, nullptr);
        while (data<m_term&& * data> CONCAT_LITERAL) {
            if (IsParamSegment(data)) {
                bool nestedCoded = false;
                data = check.Walk(data + 1, &nestedCoded);
                ready = ready && !nestedCoded;
            } else {
                data = SkipPlainParam(data);
            }
        }
        const char16_t* paramsEnd = data;

        // A segment with the right id but an unresolved parameter is copied like any other, and
        // its nested segments still get their turn in the loop below.
        if (id == m_id && ready) {
            // The filled text takes the form of an ordinary literal segment, between
            // CONCAT_LITERAL and TERM_INTERMEDIATE, which is what WriteCoded() expects when an
            // enclosing segment shows it later. The id, the security value and the parameters are
            // not carried over.
            m_dest->Add(CONCAT_LITERAL);
            Fill(paramsStart, paramsEnd);
            m_dest->Add(TERM_INTERMEDIATE);
            flags->replaced = true;
            return paramsEnd;
        }

        m_dest->Append(segmentStart, uint32_t(paramsStart - segmentStart));
        // A coded segment remains in this string, so whoever encloses it is not ready yet.
        flags->allResolved = false;
        bool paramsResolved = true;
        bool paramsReplaced = false;
        for (data = paramsStart; data < paramsEnd;) {
            if (IsParamSegment(data)) {
                // Only the word that opens the parameter is copied here; the nested Walk() writes
                // the rest, its terminator included.
                m_dest->Add(*data);
                Flags nested;
                data = Walk(data + 1, &nested);
                paramsResolved = paramsResolved && nested.allResolved;
                paramsReplaced = paramsReplaced || nested.replaced;
            } else {
                const char16_t* end = SkipPlainParam(data);
                m_dest->Append(data, uint32_t(end - data));
                data = end;
            }
        }
        // Reports an id only when this pass resolved its last coded parameter. If A holds B and C
        // and B is replaced, C still counts as unresolved and A is not added; the pass that
        // replaces C adds it. m_ids must not be null here.
        if (paramsResolved && paramsReplaced)
            m_ids->Add(id);
        return paramsEnd;
    }

    void Fill(const char16_t* paramsStart, const char16_t* paramsEnd) {
        const uint32_t* hashes = PlaceholderHashes();
        for (const char16_t* text = m_text; *text;) {
            if (*text != '%') {
                const char16_t* run = text;
                while (*run && *run != '%')
                    ++run;
                m_dest->Append(text, uint32_t(run - text));
                text = run;
                continue;
            }
            // A doubled '%' stands for one literal '%'. It is tested before the search for a
            // closing '%', which would otherwise take the pair for an empty name.
            if (text[1] == '%') {
                m_dest->Add(u'%');
                text += 2;
                continue;
            }
            const char16_t* close = text + 1;
            while (*close && *close != '%')
                ++close;
            if (!*close)
                return;  // an unclosed placeholder cuts the text
            const uint32_t hash = StrHashI(text + 1, PLACEHOLDER_CHARS);
            // A name that matches no hash writes nothing, and the text goes on after its closing
            // '%'.
            for (uint32_t i = 0; i < PLACEHOLDERS; ++i) {
                if (hashes[i] == hash) {
                    WriteParam(paramsStart, paramsEnd, i);
                    break;
                }
            }
            text = close + 1;
        }
    }

    // The first parameter that placeholder shows: kinds 1 to 6 for the numbers, the literal kind
    // 7 to 9 or the coded kind 10 to 12 for the strings.
    void WriteParam(const char16_t* checkData, const char16_t* paramsEnd, uint32_t placeholder) {
        // The parameters are searched in stored order and the first of the right kind is used. If
        // none matches, the placeholder simply disappears from the text.
        while (checkData < paramsEnd) {
            TEXT_PARSE_ASSERT_TEXT(checkData < m_term, "checkData < term");
            const uint32_t kind = *checkData - WORD_VALUE_BASE;
            if (placeholder < FIRST_STRING_PLACEHOLDER) {
                if (kind == TEXT_PARAM_NUM1 + placeholder) {
                    TEXT_PARSE_ASSERT(IsParamNumeric(checkData));
                    ++checkData;
                    WriteNumber(TextReadNumber(&checkData));
                    return;
                }
            } else {
                // For "%str2%" the placeholder is 7 and the index 1, which matches the literal
                // kind 8 or the coded kind 11, whichever is stored first.
                const uint32_t index = placeholder - FIRST_STRING_PLACEHOLDER;
                if (kind == TEXT_PARAM_LITERAL1 + index) {
                    AppendToIntermediate(checkData + 1);
                    return;
                }
                if (kind == TEXT_PARAM_CODED1 + index) {
                    WriteCoded(checkData + 1);
                    return;
                }
            }
            // A parameter of another kind has to be skipped whole, nested strings included, or
            // words inside it could be mistaken for parameters.
            if (IsParamSegment(checkData)) {
                bool nestedCoded = false;
                CCollect skip(m_term, nullptr, 0, nullptr);
                checkData = skip.Walk(checkData + 1, &nestedCoded);
            } else {
                checkData = SkipPlainParam(checkData);
            }
        }
    }

    void WriteNumber(uint32_t value) {
        // Ten digits are enough for the largest 32-bit value, 4294967295.
        char16_t digits[10];
        uint32_t count = 0;
        uint32_t rest = value;
        // The test comes at the end so that a value of 0 still writes one digit.
        do {
            const uint32_t digit = rest % 10;
            TEXT_PARSE_ASSERT(digit < 10);
            digits[count++] = char16_t('0' + digit);
            rest /= 10;
        } while (rest);
        for (uint32_t i = count; i-- > 0;) {
            m_dest->Add(digits[i]);
            // The digits are stored backwards, so i is the number of digits still to come. For
            // 1234567 it is 6 after the 1 and 3 after the 4, giving 1[sep]234[sep]567.
            if (i && !(i % 3))
                m_dest->Append(u"[sep]", 5);
        }
        // The marker after the number gives later plural tags their number: only exactly 1 is
        // singular, so 0 counts as plural.
        if (value == 1)
            m_dest->Append(u"[sing]", 6);
        else
            m_dest->Append(u"[plur]", 6);
    }

    // A coded parameter that is literal segments only by now: their characters in order.
    void WriteCoded(const char16_t* data) {
        for (;;) {
            TEXT_PARSE_ASSERT_TEXT(data < m_term, "data < term");
            if (*data == TERM_INTERMEDIATE)
                return;
            TEXT_PARSE_ASSERT(*data == CONCAT_LITERAL);
            // The + 1 steps over the terminator of the literal segment. The next word then either
            // opens another literal or is a second TERM_INTERMEDIATE, the one that closes the
            // whole parameter.
            data = AppendToIntermediate(data + 1) + 1;
        }
    }

    // The characters from data up to the next intermediate terminator, in one piece; returns
    // where the terminator is.
    const char16_t* AppendToIntermediate(const char16_t* data) {
        const char16_t* end = data;
        // The loop stops at nothing but TERM_INTERMEDIATE, so one must lie ahead of data.
        while (*end != TERM_INTERMEDIATE)
            ++end;
        m_dest->Append(data, uint32_t(end - data));
        return end;
    }

    uint32_t m_id;
    const char16_t* m_text;
    TArray<char16_t>* m_dest;
    TArray<uint32_t>* m_ids;
};

}  // namespace

const char16_t* TextCollectIds(TextContext* context, const char16_t* data, const char16_t* term,
                               TArray<uint32_t>* ids) {
    CTextParse parse(context, data, term);
    bool sawCoded = false;
    // An id to find is not needed here: with a null security the 0 passed for it is never
    // compared.
    const char16_t* end = CCollect(term, ids, 0, nullptr).Walk(data, &sawCoded);
    parse.End();
    return end;
}

uint64_t TextFindSecurity(TextContext* context, const char16_t* data, const char16_t* term, uint32_t id) {
    CTextParse parse(context, data, term);
    // Stays 0 both when the id does not occur and when it occurs without a security value, so a
    // caller can't tell the two apart.
    uint64_t security = 0;
    bool sawCoded = false;
    CCollect(term, nullptr, id, &security).Walk(data, &sawCoded);
    parse.End();
    return security;
}

void TextReplaceSegments(TextContext* context, const char16_t* data, const char16_t* term, uint32_t id,
                         const char16_t* text, TArray<char16_t>* dest, TArray<uint32_t>* ids) {
    CTextParse parse(context, data, term, id, text);
    CReplace::Flags flags;
    // dest is appended to, not cleared. ids receives the segments that became ready through this
    // replacement, so their texts can be filled in by a following call.
    CReplace(term, id, text, dest, ids).Walk(data, &flags);
    parse.End();
}
