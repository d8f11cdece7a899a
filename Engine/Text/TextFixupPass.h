// One fix-up pass over a resolved coded string: spans, tag lookup, the shared look-ups, and the
// tags of each language. Internal to the text module.
#pragma once

#include "Engine/Text/TextContext.h"

enum TextGender : uint32_t {
    GENDER_MASCULINE,
    GENDER_FEMININE,
    GENDER_NEUTER,
};

// Gender and number: the marker that decides an article.
enum TextGenderNumber : uint32_t {
    GN_M,
    GN_F,
    GN_N,
    GN_PM,
    GN_PF,
    GN_PN,
    GN_COUNT,
};

class CFixupPass {
public:
    CFixupPass(TextContext* context, TArray<char16_t>* out, const char16_t* resolved, uint32_t language,
               uint32_t playerSex);
    // plainWhenTagless: a text without tags is written without being cut into spans.
    void Run(bool plainWhenTagless);

private:
    void CutSpans();
    void LookUpTags();
    void LogInvalidTag(const TextSpan& span, uint32_t hash, uint32_t position) const;
    void WriteSpans();

    // ---- Spans ----
    bool IsFixup(uint32_t i) const { return m_spans[i].spanType == SPAN_TYPE_FIXUP; }
    const TextFixupEntry* Row(uint32_t i) const { return m_spans[i].fixupData; }
    bool IsMarker(uint32_t i, uint32_t fixup) const {
        return IsFixup(i) && Row(i)->fixup == fixup && Row(i)->type == FIXUP_TYPE_MARKER;
    }
    bool IsAnyMarker(uint32_t i, const uint32_t* fixups, uint32_t count) const;
    // [b] and articles end every look-ahead and look-back.
    bool Stops(uint32_t i) const {
        return IsFixup(i) && (Row(i)->type == FIXUP_TYPE_BREAK || Row(i)->type == FIXUP_TYPE_ARTICLE);
    }

    // ---- Shared look-ups from the current span ----
    bool PluralBack() const;
    bool PluralAhead() const;
    TextGender GenderAhead() const;
    TextGenderNumber GenderNumberAhead() const;
    bool MarkerAhead(uint32_t fixup) const;
    const TextSpan* NextWord() const;
    const TextSpan* PreviousWord() const;
    // The space that follows the current span is not written.
    void DropFollowingSpace();

    // ---- Output ----
    void Write(const char16_t* text);
    // Writes an article; an elided one (ending in an apostrophe) joins the next word.
    void WriteArticle(const char16_t* text);
    void WriteText(const char16_t* start, const char16_t* end);
    void WriteQuoted(const TextSpan& span);
    void RemovePrecedingWord();

    // ---- Tags ----
    void CommonTag(const TextFixupEntry* row);
    void DigitSeparator();
    void SexTag();
    void LanguageTag(const TextFixupEntry* row);
    void English(const TextFixupEntry* row);
    void French(const TextFixupEntry* row);
    void FrenchDefinite();
    void German(const TextFixupEntry* row);
    void Italian(const TextFixupEntry* row);
    void ItalianArticle(bool definite);
    uint32_t ItalianSound() const;
    void Spanish(const TextFixupEntry* row);
    void SpanishArticle(bool definite);
    void Korean(const TextFixupEntry* row);

    TArray<char16_t>* m_out;
    const char16_t* m_resolved;
    uint32_t m_language;
    uint32_t m_playerSex;
    TArray<TextSpan>& m_spans;
    uint32_t m_current = 0;
    uint32_t m_dropSpaceSpan = ~0u;
};

bool TextIsWordChar(char16_t ch);
