// Language fix-ups: the resolved text is cut into spans, every tag is looked up in the rule table,
// and the display text is written with the tags replaced by what they stand for. This file holds
// the spans, the shared look-ups, the tags common to all languages and English.
#include "Engine/Text/TextFixupPass.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Characters of the excerpt of an invalid tag in the log.
constexpr uint32_t INVALID_TAG_EXCERPT_CHARS = 15;
// A quoted tag, as [pl:"x"], is at least this long.
constexpr uint32_t QUOTED_TAG_MIN_CHARS = 4;

// Each of these makes the text plural whatever words lie between; FIXUP_PLUR is left out because
// PluralAhead accepts it only under a further condition.
constexpr uint32_t s_pluralMarkers[] = {FIXUP_P, FIXUP_PM, FIXUP_PF, FIXUP_PN};
// GenderNumberAhead returns an index into this table as a TextGenderNumber, so the order must
// match that enum, with the three plurals in the same gender order as the singulars.
constexpr uint32_t s_genderNumberMarkers[GN_COUNT] = {FIXUP_M,  FIXUP_F,  FIXUP_N,
                                                      FIXUP_PM, FIXUP_PF, FIXUP_PN};

bool IsDigit(char16_t ch) {
    return ch >= '0' && ch <= '9';
}

bool IsSegmentWord(char16_t ch) {
    return ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL;
}

}  // namespace

// Everything from 0xC0 up counts as a letter, which takes in accented Latin and Hangul.
// Apostrophes, hyphens and spaces do not, so "l'eau" is cut into three spans.
bool TextIsWordChar(char16_t ch) {
    return IsDigit(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0xC0;
}

CFixupPass::CFixupPass(TextContext* context, TArray<char16_t>* out, const char16_t* resolved,
                       uint32_t language, uint32_t playerSex)
    : m_out(out),
      m_resolved(resolved),
      m_language(language),
      m_playerSex(playerSex),
      m_spans(context->m_spanArray) {}

// Tags look both back and ahead, so every tag needs its row before the first span is written. The
// output is not emptied here, and a tag that replaces a word can trim characters that were already
// in it.
void CFixupPass::Run(bool plainWhenTagless) {
    TEXT_ASSERT_TEXT(!m_spans.Count(), "!m_spanArray.Count()");
    // Only a '[' starts a tag, and without tags every span is written as it stands: escapes and
    // segment words are taken out the same way over the whole text at once, since no escape ever
    // pairs across two spans. Most texts hold no tag at all and need no spans.
    if (plainWhenTagless) {
        const char16_t* end = m_resolved;
        bool bracket = false;
        for (; *end != TERM_FINAL; ++end)
            bracket |= *end == '[';
        if (!bracket) {
            WriteText(m_resolved, end);
            m_out->Add(0);
            return;
        }
    }
    CutSpans();
    LookUpTags();
    WriteSpans();
    // The spans point into the resolved text, which the caller may reuse after this call, and the
    // next run asserts that it starts with none.
    m_spans.Clear();
    m_out->Add(0);
}

// Cuts in one pass, merging neighbours of the same type; start and last are both inclusive. For
// example, Axe[pl:"Axes"] x becomes the word Axe, the tag with its brackets, an other span holding
// the space, and the word x.
void CFixupPass::CutSpans() {
    bool inTag = false;
    bool inMarkup = false;
    bool escapeNext = false;
    for (const char16_t* p = m_resolved; *p != TERM_FINAL; ++p) {
        const char16_t ch = *p;
        uint32_t type;
        bool startsSpan = false;
        if (IsSegmentWord(ch)) {
            // A tag or mark-up never runs from one segment into the next.
            type = SPAN_TYPE_OTHER;
            inTag = inMarkup = escapeNext = false;
        } else if (inTag) {
            type = SPAN_TYPE_FIXUP;
            // A backslash inside a tag keeps the next character from closing it, so quoted text
            // can hold an escaped ']'.
            if (escapeNext)
                escapeNext = false;
            else if (ch == '\\')
                escapeNext = true;
            else if (ch == ']')
                inTag = false;
        } else if (inMarkup) {
            type = SPAN_TYPE_MARKUP;
            inMarkup = ch != '>';
        } else if (escapeNext) {
            // The escaped character gets the same type as its backslash, so both land in one span.
            // WriteText starts each span unescaped and would not recognise a pair split over two.
            type = SPAN_TYPE_OTHER;
            escapeNext = false;
        } else if (ch == '\\') {
            type = SPAN_TYPE_OTHER;
            escapeNext = true;
        } else if (ch == '[') {
            type = SPAN_TYPE_FIXUP;
            inTag = true;
            // Without this, adjacent tags such as [a][b] would merge into one span and be looked
            // up as a single name. Adjacent mark-up may merge, since it is only copied.
            startsSpan = true;
        } else if (ch == '<') {
            type = SPAN_TYPE_MARKUP;
            inMarkup = true;
        } else {
            type = TextIsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
        }
        if (!startsSpan && m_spans.Count() && m_spans.Top().spanType == type)
            m_spans.Top().last = p;
        else
            m_spans.Add(TextSpan{p, p, type, nullptr});
    }
}

// The same name can have different rows depending on what precedes it. A tag that is found leaves
// the position as it was, so in a word followed by two tags the second still counts as after the
// word.
void CFixupPass::LookUpTags() {
    uint32_t position = FIXUP_POSITION_ELSEWHERE;
    for (TextSpan& span : m_spans) {
        if (span.spanType == SPAN_TYPE_WORD) {
            position = FIXUP_POSITION_AFTER_WORD;
            continue;
        }
        if (span.spanType != SPAN_TYPE_FIXUP) {
            position = FIXUP_POSITION_ELSEWHERE;
            continue;
        }
        const uint32_t chars = uint32_t(span.last - span.start) + 1;
        const char16_t* name = span.start + 1;
        uint32_t nameChars;
        // The name of a quoted tag ends with its opening quote: [pl:"x"] has 8 characters and
        // hashes the 4 in pl:" so that one row serves any quoted text. An unquoted tag loses its
        // brackets, so [s] hashes just s.
        if (chars >= QUOTED_TAG_MIN_CHARS && span.last[-1] == '"')
            nameChars = uint32_t(StrChr(name, '"', chars) - name) + 1;
        else
            nameChars = chars - (*span.last == ']' ? 2 : 1);
        const uint32_t hash = nameChars ? StrHashI(name, nameChars) : 0;

        // A tag cut off by the end of its segment is never a tag.
        const TextFixupEntry* row = nullptr;
        if (*span.last == ']') {
            row = TextFixupLookup(hash, m_language, position);
            // The English rows serve as a fallback, and such a row keeps its own language, which
            // later decides whose rules run.
            if (!row && m_language != TEXT_LANGUAGE_ENGLISH)
                row = TextFixupLookup(hash, TEXT_LANGUAGE_ENGLISH, position);
        }
        if (!row) {
            LogInvalidTag(span, hash, position);
            // An unknown tag becomes ordinary text, so it shows up in the result with its
            // brackets, and no span is left as a tag without a row.
            span.spanType = SPAN_TYPE_OTHER;
            position = FIXUP_POSITION_ELSEWHERE;
            continue;
        }
        span.fixupData = row;
    }
}

void CFixupPass::LogInvalidTag(const TextSpan& span, uint32_t hash, uint32_t position) const {
    char16_t excerpt[INVALID_TAG_EXCERPT_CHARS + 1];
    uint32_t chars = uint32_t(span.last - span.start) + 1;
    if (chars > INVALID_TAG_EXCERPT_CHARS)
        chars = INVALID_TAG_EXCERPT_CHARS;
    for (uint32_t i = 0; i < chars; ++i)
        excerpt[i] = span.start[i];
    excerpt[chars] = 0;
    LogMsg(LOG_ERROR, "Invalid text fixup %S hash %u language %u position %u", excerpt, hash, m_language,
           position);

    // The whole text without its segment words.
    TArray<char16_t> text;
    for (const char16_t* p = m_resolved; *p != TERM_FINAL; ++p)
        if (!IsSegmentWord(*p))
            text.Add(*p);
    text.Add(0);
    LogMsg(LOG_ERROR, "in text string \"%S\"", text.Ptr());
}

// The index is a member because the look-ups and the tag handlers work outwards from the span
// being written.
void CFixupPass::WriteSpans() {
    for (m_current = 0; m_current < m_spans.Count(); ++m_current) {
        const TextSpan& span = m_spans[m_current];
        if (span.spanType != SPAN_TYPE_FIXUP) {
            const char16_t* start = span.start;
            // Drops one space at most, and only from the span right after the tag that asked for
            // it; the rest of that span is still written.
            if (m_current == m_dropSpaceSpan && *start == ' ')
                ++start;
            WriteText(start, span.last + 1);
            continue;
        }
        CommonTag(span.fixupData);
        // Both handlers see the row, and each ignores what it does not handle. The bound keeps
        // rows with a language number above Spanish away from LanguageTag, which asserts on a
        // language it has no case for.
        if (span.fixupData->language <= TEXT_LANGUAGE_SPANISH)
            LanguageTag(span.fixupData);
    }
}

// ---- Shared look-ups ----

bool CFixupPass::IsAnyMarker(uint32_t i, const uint32_t* fixups, uint32_t count) const {
    for (uint32_t k = 0; k < count; ++k)
        if (IsMarker(i, fixups[k]))
            return true;
    return false;
}

// The nearest deciding tag wins: walking back, a singular marker or a stop met first gives false
// even if a plural marker stands before it. With no such tag the answer is also false.
bool CFixupPass::PluralBack() const {
    for (uint32_t i = m_current; i-- > 0;) {
        if (!IsFixup(i))
            continue;
        if (Stops(i) || IsMarker(i, FIXUP_SING))
            return false;
        if (IsAnyMarker(i, s_pluralMarkers, arrsize(s_pluralMarkers)) || IsMarker(i, FIXUP_PLUR))
            return true;
    }
    return false;
}

// FIXUP_PLUR counts only while no word other than a number has been passed. With "3" and then
// FIXUP_PLUR ahead the result is true; with "Axe 3" and then FIXUP_PLUR, Axe has been passed and
// the marker is ignored.
bool CFixupPass::PluralAhead() const {
    bool passedWord = false;  // a word that is not a number
    for (uint32_t i = m_current + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_WORD && !IsDigit(*m_spans[i].start))
            passedWord = true;
        if (!IsFixup(i))
            continue;
        if (Stops(i) || IsMarker(i, FIXUP_SING))
            return false;
        if (IsAnyMarker(i, s_pluralMarkers, arrsize(s_pluralMarkers)))
            return true;
        if (IsMarker(i, FIXUP_PLUR) && !passedWord)
            return true;
    }
    return false;
}

// The first gender marker before a stop decides, and the plural markers carry a gender too. Neuter
// also stands for no marker found.
TextGender CFixupPass::GenderAhead() const {
    for (uint32_t i = m_current + 1; i < m_spans.Count(); ++i) {
        if (!IsFixup(i))
            continue;
        if (Stops(i))
            break;
        if (IsMarker(i, FIXUP_M) || IsMarker(i, FIXUP_PM))
            return GENDER_MASCULINE;
        if (IsMarker(i, FIXUP_F) || IsMarker(i, FIXUP_PF))
            return GENDER_FEMININE;
        if (IsMarker(i, FIXUP_N) || IsMarker(i, FIXUP_PN))
            return GENDER_NEUTER;
    }
    return GENDER_NEUTER;
}

// Gender and number are settled separately: the first gender marker is kept, while the number
// follows the last FIXUP_P, FIXUP_PLUR or FIXUP_SING before the stop. Unlike in PluralAhead, a
// singular marker does not end the search.
TextGenderNumber CFixupPass::GenderNumberAhead() const {
    uint32_t marker = GN_COUNT;
    bool plural = false;
    bool passedWord = false;
    for (uint32_t i = m_current + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_WORD && !IsDigit(*m_spans[i].start))
            passedWord = true;
        if (!IsFixup(i))
            continue;
        if (Stops(i))
            break;
        for (uint32_t k = 0; marker == GN_COUNT && k < GN_COUNT; ++k)
            if (IsMarker(i, s_genderNumberMarkers[k]))
                marker = k;
        if (IsMarker(i, FIXUP_P) || (IsMarker(i, FIXUP_PLUR) && !passedWord))
            plural = true;
        else if (IsMarker(i, FIXUP_SING))
            plural = false;
    }
    if (marker == GN_COUNT)
        marker = GN_N;
    // Adding GN_PM moves a singular to the plural of the same gender: feminine at index 1 becomes
    // 1 + 3 = 4, the feminine plural. A marker that is already plural stays as it is, even after
    // FIXUP_SING.
    if (plural && marker < GN_PM)
        marker += GN_PM;
    return TextGenderNumber(marker);
}

bool CFixupPass::MarkerAhead(uint32_t fixup) const {
    for (uint32_t i = m_current + 1; i < m_spans.Count(); ++i) {
        // The stop is tested first, so a marker that is itself a stop is not found.
        if (Stops(i))
            return false;
        if (IsMarker(i, fixup))
            return true;
    }
    return false;
}

// Unlike the marker look-ups, this runs past stops to the end of the text, and a number counts as
// a word. Null means no word follows.
const TextSpan* CFixupPass::NextWord() const {
    for (uint32_t i = m_current + 1; i < m_spans.Count(); ++i)
        if (m_spans[i].spanType == SPAN_TYPE_WORD)
            return &m_spans[i];
    return nullptr;
}

const TextSpan* CFixupPass::PreviousWord() const {
    for (uint32_t i = m_current; i-- > 0;)
        if (m_spans[i].spanType == SPAN_TYPE_WORD)
            return &m_spans[i];
    return nullptr;
}

// Only notes the index; WriteSpans skips the space when it reaches that span, which is the very
// next one, so a single index is enough. If another tag or a word follows directly, nothing is
// dropped.
void CFixupPass::DropFollowingSpace() {
    const uint32_t next = m_current + 1;
    if (next < m_spans.Count() && m_spans[next].spanType == SPAN_TYPE_OTHER && *m_spans[next].start == ' ')
        m_dropSpaceSpan = next;
}

// ---- Output ----

void CFixupPass::Write(const char16_t* text) {
    m_out->Append(text, StrLen(text));
}

// Null means no article, and the space after the tag goes too, so that no gap is left. An article
// ending in an apostrophe joins the next word, as in l'eau. Text that is not null must not be
// empty, because its last character is read.
void CFixupPass::WriteArticle(const char16_t* text) {
    if (!text) {
        DropFollowingSpace();
        return;
    }
    Write(text);
    if (text[StrLen(text) - 1] == '\'')
        DropFollowingSpace();
}

// The end is exclusive. A backslash is removed and the character after it is taken literally, so
// a\[b gives a[b and a doubled backslash gives one; a backslash with nothing after it in the range
// vanishes.
void CFixupPass::WriteText(const char16_t* start, const char16_t* end) {
    bool escaped = false;
    for (const char16_t* p = start; p < end; ++p) {
        // A run of characters that are neither escapes nor segment words is written whole.
        if (!escaped) {
            // The run relies on segment words lying below STRING_CHAR_FIRST; otherwise they would
            // be copied into the display text.
            const char16_t* run = p;
            while (run < end && *run >= STRING_CHAR_FIRST && *run != '\\')
                ++run;
            if (run != p) {
                m_out->Append(p, uint32_t(run - p));
                if (run == end)
                    return;
                p = run;
            }
        }
        const char16_t ch = *p;
        if (IsSegmentWord(ch)) {
            escaped = false;
            continue;
        }
        if (!escaped && ch == '\\') {
            escaped = true;
            continue;
        }
        escaped = false;
        TEXT_ASSERT_TEXT(ch >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
        m_out->Add(ch);
    }
}

// The first quote opens the text and the one just before ']' closes it, so quotes in between are
// kept. The tag must contain a quote. WriteText also takes out the escapes.
void CFixupPass::WriteQuoted(const TextSpan& span) {
    const char16_t* open = StrChr(span.start, '"', uint32_t(span.last - span.start) + 1);
    WriteText(open + 1, span.last - 1);
}

// Works on the output, where the word before the tag has already been written, and stops at the
// first character that is not part of a word: "Battle Axe" is cut back to "Battle ".
void CFixupPass::RemovePrecedingWord() {
    while (m_out->Count() && TextIsWordChar(m_out->Top()))
        m_out->SetCountFewer(m_out->Count() - 1);
}

// ---- Tags of every language ----

void CFixupPass::CommonTag(const TextFixupEntry* row) {
    switch (row->type) {
        case FIXUP_TYPE_ESCAPE:
            if (row->fixup == FIXUP_LBRACKET)
                m_out->Add(u'[');
            else if (row->fixup == FIXUP_RBRACKET)
                m_out->Add(u']');
            else if (row->fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR)
                DigitSeparator();
            break;
        case FIXUP_TYPE_SEX:
            SexTag();
            break;
        case FIXUP_TYPE_PLURAL:
            // The plural form replaces the word rather than being added to it: Axe followed by a
            // quoted "Axes" gives Axes when a plural marker precedes it. Otherwise Axe stays and
            // the tag writes nothing.
            if ((row->fixup == FIXUP_PLURAL_QUOTED || row->fixup == FIXUP_PLURAL_PL_QUOTED) && PluralBack()) {
                RemovePrecedingWord();
                WriteQuoted(m_spans[m_current]);
            }
            break;
        default:
            break;
    }
}

// Looks back through the digit groups of the same number for FIXUP_NOSEP; an other span, such as a
// space, or a break tag ends the search. With the separator between 12 and 345 the result is
// 12.345 for French to Spanish and 12,345 elsewhere, or 12345 when FIXUP_NOSEP is found.
void CFixupPass::DigitSeparator() {
    const TextSpan* currSpan = &m_spans[m_current];
    ASSERT(currSpan->fixupData->type == FIXUP_TYPE_ESCAPE);
    ASSERT(currSpan->fixupData->fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR);
    for (uint32_t i = m_current; i-- > 0;) {
        if (m_spans[i].spanType == SPAN_TYPE_OTHER)
            break;
        if (IsFixup(i) && Row(i)->type == FIXUP_TYPE_BREAK)
            break;
        if (IsMarker(i, FIXUP_NOSEP))
            return;
    }
    const bool dot = m_language >= TEXT_LANGUAGE_FRENCH && m_language <= TEXT_LANGUAGE_SPANISH;
    m_out->Add(dot ? u'.' : u',');
}

// The player's sex is only the default: the first speaker marker anywhere in the text overrides
// it, even one that comes after this tag or beyond a stop.
void CFixupPass::SexTag() {
    bool apply = m_playerSex != 0;
    for (uint32_t i = 0; i < m_spans.Count(); ++i) {
        if (IsMarker(i, FIXUP_SPEAKER_MALE)) {
            apply = false;
            break;
        }
        if (IsMarker(i, FIXUP_SPEAKER_FEMALE)) {
            apply = true;
            break;
        }
    }
    if (apply) {
        RemovePrecedingWord();
        WriteQuoted(m_spans[m_current]);
    }
}

void CFixupPass::LanguageTag(const TextFixupEntry* row) {
    // Chosen by the language of the row, not of the text, so a tag found through the English
    // fallback follows the English rules in a German text.
    switch (row->language) {
        case TEXT_LANGUAGE_ENGLISH:
            English(row);
            break;
        case TEXT_LANGUAGE_KOREAN:
            Korean(row);
            break;
        case TEXT_LANGUAGE_FRENCH:
            French(row);
            break;
        case TEXT_LANGUAGE_GERMAN:
            German(row);
            break;
        case TEXT_LANGUAGE_ITALIAN:
            Italian(row);
            break;
        case TEXT_LANGUAGE_SPANISH:
            Spanish(row);
            break;
        default:
            ASSERT_NO_CASE(row->language);
    }
}

void CFixupPass::English(const TextFixupEntry* row) {
    switch (row->fixup) {
        case FIXUP_THE:
        case FIXUP_AN: {
            // A proper or FIXUP_U marker before the next stop suppresses the article together with
            // its space, so the name does not start with a gap.
            if (MarkerAhead(FIXUP_PROPER) || MarkerAhead(FIXUP_U)) {
                DropFollowingSpace();
                break;
            }
            if (row->fixup == FIXUP_THE) {
                Write(u"the");
                break;
            }
            const TextSpan* word = NextWord();
            if (!word) {
                Write(u"a(n)");
                break;
            }
            // The first character of the next word decides, in either case: Axe gets "an", Sword
            // gets "a", and 8 gets "an" because it is read as eight.
            const char16_t first = CharToLower(*word->start);
            const bool vowel =
                first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u' || first == '8';
            Write(vowel ? u"an" : u"a");
            break;
        }
        case FIXUP_S:
            if (PluralBack())
                Write(u"s");
            break;
        default:
            break;
    }
}

// The output must not be the resolved buffer, since the spans point into that text while the
// output grows.
void TextFixupRun(TextContext* context, TArray<char16_t>* out, const char16_t* resolved, uint32_t language,
                  uint32_t playerSex) {
    CFixupPass(context, out, resolved, language, playerSex).Run(true);
}

// Goes through the spans even when the text has no tag, which gives the same result as the
// shortcut.
void TextFixupRunAllSpans(TextContext* context, TArray<char16_t>* out, const char16_t* resolved,
                          uint32_t language, uint32_t playerSex) {
    CFixupPass(context, out, resolved, language, playerSex).Run(false);
}
