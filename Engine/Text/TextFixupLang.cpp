// Language fix-ups of French, German, Italian, Spanish and Korean: articles chosen by the markers
// that follow them, plural endings, and Korean particles chosen by the syllable before them.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextFixupPass.h"

namespace {

// Articles by gender; a null entry writes nothing and drops the following space.
struct GenderForms {
    const char16_t* masculine;
    const char16_t* feminine;
    const char16_t* neuter;
};

// The forms may be a braced temporary at the call, as in French(): only the pointer to a string
// literal is handed back, so nothing refers to the temporary afterwards.
const char16_t* ByGender(const GenderForms& forms, TextGender gender) {
    switch (gender) {
        case GENDER_MASCULINE:
            return forms.masculine;
        case GENDER_FEMININE:
            return forms.feminine;
        case GENDER_NEUTER:
            return forms.neuter;
        default:
            ASSERT_NO_CASE(gender);
    }
}

// German articles: the plural form, then masculine, feminine, neuter. The four definite ones
// come first; an indefinite one acts as the definite one of the same case before a proper noun.
struct GermanArticle {
    uint32_t fixup;
    // Null for the four indefinite articles, which have no plural of their own.
    const char16_t* plural;
    GenderForms singular;
};
// Also the distance from an indefinite article to the definite one of the same case: FIXUP_EINEM
// stands at index 6, and 6 - 4 = 2 is FIXUP_DEM. Both halves of the table must list the cases in
// the same order.
constexpr uint32_t GERMAN_CASES = 4;
constexpr GermanArticle s_germanArticles[2 * GERMAN_CASES] = {
    {FIXUP_DER, u"die", {u"der", u"die", u"das"}},
    {FIXUP_DEN, u"die", {u"den", u"die", u"das"}},
    {FIXUP_DEM, u"den", {u"dem", u"der", u"dem"}},
    {FIXUP_DES, u"der", {u"des", u"der", u"des"}},
    {FIXUP_EIN, nullptr, {u"ein", u"eine", u"ein"}},
    {FIXUP_EINEN, nullptr, {u"einen", u"eine", u"ein"}},
    {FIXUP_EINEM, nullptr, {u"einem", u"einer", u"einem"}},
    {FIXUP_EINES, nullptr, {u"eines", u"einer", u"eines"}},
};

struct Ending {
    uint32_t fixup;
    const char16_t* text;
};
constexpr Ending s_germanEndings[] = {
    {FIXUP_E, u"e"}, {FIXUP_S, u"s"}, {FIXUP_EN, u"en"}, {FIXUP_ER, u"er"}, {FIXUP_N, u"n"},
};
constexpr Ending s_italianEndings[] = {
    {FIXUP_UNDERSCORE, u""}, {FIXUP_E, u"e"}, {FIXUP_A, u"a"}, {FIXUP_I, u"i"}, {FIXUP_HI, u"hi"},
};

// Italian articles by the sound class of the next word (rows 0 to 2; class 3 writes nothing) and
// the gender and number that follow.
constexpr uint32_t ITALIAN_SOUND_NONE = 3;
// The columns follow TextGenderNumber, so that enum and both Italian tables have to change
// together. Row 1 with GN_F, for instance, gives "un'".
constexpr const char16_t* s_italianIndefinite[ITALIAN_SOUND_NONE][GN_COUNT] = {
    {u"un", u"una", u"un", u"dei", u"delle", u"un"},
    {u"un", u"un'", u"un", u"degli", u"delle", u"un"},
    {u"uno", u"una", u"uno", u"degli", u"delle", u"uno"},
};
constexpr const char16_t* s_italianDefinite[ITALIAN_SOUND_NONE][GN_COUNT] = {
    {u"il", u"la", u"il", u"i", u"le", u"il"},
    {u"l'", u"l'", u"l'", u"gli", u"le", u"l'"},
    {u"lo", u"la", u"lo", u"gli", u"le", u"lo"},
};

// Korean particles by the class of the preceding character: with a final consonant, without one,
// or unknown.
struct Particle {
    uint32_t fixup;
    // Indexed by the KOREAN_* class; the last form spells out both choices for when the sound
    // can't be told.
    const char16_t* forms[3];
};
constexpr Particle s_koreanParticles[] = {
    {FIXUP_KO_I_GA, {u"이", u"가", u"이(가)"}},      {FIXUP_KO_EUN_NEUN, {u"은", u"는", u"은(는)"}},
    {FIXUP_KO_EUL_REUL, {u"을", u"를", u"을(를)"}},  {FIXUP_KO_GWA_WA, {u"과", u"와", u"과(와)"}},
    {FIXUP_KO_EURO_RO, {u"으로", u"로", u"(으)로"}},
};
// The three class values are indexes into Particle::forms and must stay 0 to 2.
constexpr uint32_t KOREAN_FINAL_CONSONANT = 0;
constexpr uint32_t KOREAN_OPEN_SYLLABLE = 1;
constexpr uint32_t KOREAN_UNKNOWN = 2;
constexpr char16_t HANGUL_FIRST = 0xAC00;
constexpr char16_t HANGUL_LAST = 0xD7A3;
// Unicode orders the Hangul syllables in runs of 28 that share their opening sounds. The first of
// each run has no final consonant, so a remainder of 0 marks an open syllable.
constexpr uint32_t HANGUL_FINALS = 28;

uint32_t KoreanClass(char16_t ch) {
    // For 한 (0xD55C) the distance from the first syllable is 10588, and 10588 % 28 = 4, so it has
    // a final consonant. 가 (0xAC00) gives 0 and is open.
    if (ch >= HANGUL_FIRST && ch <= HANGUL_LAST)
        return (ch - HANGUL_FIRST) % HANGUL_FINALS ? KOREAN_FINAL_CONSONANT : KOREAN_OPEN_SYLLABLE;
    // Digits go by how they are read aloud in Korean: 1 is 일 and ends in a consonant, 2 is 이 and
    // ends in a vowel.
    switch (ch) {
        case '0':
        case '1':
        case '3':
        case '6':
        case '7':
        case '8':
            return KOREAN_FINAL_CONSONANT;
        case '2':
        case '4':
        case '5':
        case '9':
            return KOREAN_OPEN_SYLLABLE;
        default:
            return KOREAN_UNKNOWN;
    }
}

bool IsItalianVowel(char16_t ch) {
    // Lower-casing first lets one list serve both cases. The accented vowels are matched as single
    // code units, not as a letter with a combining mark.
    switch (CharToLower(ch)) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
        case 0xE0:
        case 0xE4:
        case 0xE8:
        case 0xEB:
        case 0xEC:
        case 0xEF:
        case 0xF2:
        case 0xF6:
        case 0xF9:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

// Compares lower-case letters only, so the caller has to lower-case the character first, as
// ItalianSound() does.
bool IsItalianI(char16_t ch) {
    return ch == 'i' || ch == 0xEC || ch == 0xEF;
}

// Returns a pointer into the table itself, not to a copy; German() relies on that to compute the
// entry's index.
template <class T, unsigned N>
const T* FindByFixup(const T (&table)[N], uint32_t fixup) {
    for (const T& entry : table)
        if (entry.fixup == fixup)
            return &entry;
    return nullptr;
}

}  // namespace

void CFixupPass::French(const TextFixupEntry* row) {
    switch (row->fixup) {
        case FIXUP_S:
        case FIXUP_X:
            if (PluralBack())
                Write(row->fixup == FIXUP_S ? u"s" : u"x");
            break;
        case FIXUP_AL: {
            // Nouns in -al: cheval[al] becomes chevaux in the plural.
            const uint32_t count = m_out->Count();
            // The l goes and the a stays: "cheval" shrinks from 6 characters to 5, then "ux" makes
            // "chevaux". The count test comes before the indexing so that a shorter output is
            // never read in front of its start.
            if (PluralBack() && count >= 2 && (*m_out)[count - 2] == 'a' && (*m_out)[count - 1] == 'l') {
                m_out->SetCountFewer(count - 1);
                Write(u"ux");
            }
            break;
        }
        case FIXUP_UN:
            // The order sets the priority: FIXUP_U suppresses the article whatever else follows,
            // and a proper noun turns the indefinite article into the definite one before number
            // or gender is looked at.
            if (MarkerAhead(FIXUP_U))
                DropFollowingSpace();
            else if (MarkerAhead(FIXUP_PROPER))
                FrenchDefinite();
            else if (PluralAhead())
                Write(u"des");
            else
                Write(ByGender({u"un", u"une", u"un(e)"}, GenderAhead()));
            break;
        case FIXUP_LE:
            FrenchDefinite();
            break;
        default:
            break;
    }
}

void CFixupPass::FrenchDefinite() {
    if (MarkerAhead(FIXUP_U)) {
        DropFollowingSpace();
        return;
    }
    // Number is tested before the vowel because "les" is never elided, while the singular becomes
    // "l'" for either gender.
    if (PluralAhead()) {
        Write(u"les");
        return;
    }
    // Without a following word there is nothing to elide before, and the article is chosen by
    // gender alone.
    if (const TextSpan* word = NextWord()) {
        switch (CharToLower(*word->start)) {
            case 'a':
            case 'e':
            case 'i':
            case 'o':
            case 'u':
            case 'y':
                WriteArticle(u"l'");
                return;
            default:
                break;
        }
    }
    // The neuter slot holds the spelling with both genders, so GENDER_NEUTER yields "le(la)" here
    // rather than a guess.
    Write(ByGender({u"le", u"la", u"le(la)"}, GenderAhead()));
}

void CFixupPass::German(const TextFixupEntry* row) {
    // The rule's type picks the table, since endings and articles are kept apart: endings look
    // back for a plural, articles look ahead for their markers.
    if (row->type == FIXUP_TYPE_PLURAL) {
        const Ending* ending = FindByFixup(s_germanEndings, row->fixup);
        if (ending && PluralBack())
            Write(ending->text);
        return;
    }
    const GermanArticle* article = FindByFixup(s_germanArticles, row->fixup);
    if (!article)
        return;
    if (MarkerAhead(FIXUP_U)) {
        DropFollowingSpace();
        return;
    }
    const uint32_t index = uint32_t(article - s_germanArticles);
    // An indefinite article before a proper noun moves to the definite entry: FIXUP_EINEN at index
    // 5 becomes index 1, FIXUP_DEN, and a masculine noun gets "den" instead of "einen".
    if (index >= GERMAN_CASES && MarkerAhead(FIXUP_PROPER))
        article = &s_germanArticles[index - GERMAN_CASES];
    // This has to follow the swap above: FIXUP_EIN has no plural form, but once swapped to
    // FIXUP_DER before a proper noun it writes "die".
    if (PluralAhead())
        WriteArticle(article->plural);
    else
        Write(ByGender(article->singular, GenderAhead()));
}

uint32_t CFixupPass::ItalianSound() const {
    const TextSpan* word = NextWord();
    // No word ahead means no sound to go by, and ItalianArticle() then writes nothing.
    if (!word)
        return ITALIAN_SOUND_NONE;
    const char16_t c1 = CharToLower(word->start[0]);
    // word->last is the last character itself, not the position after it, so a one-letter word has
    // last equal to start and leaves c2 at 0.
    const char16_t c2 = word->last > word->start ? CharToLower(word->start[1]) : 0;
    const bool vowel2 = c2 && IsItalianVowel(c2);
    // This test has to precede the vowel test, or an i before another vowel would be taken for a
    // plain vowel. "studente" (s and a consonant) and "gnomo" get class 2 and so "lo"; "isola"
    // falls through to the next test.
    if ((IsItalianI(c1) && vowel2) || (c1 == 'g' && c2 == 'n') || (c1 == 'p' && (c2 == 'n' || c2 == 's')) ||
        (c1 == 's' && !vowel2) || c1 == 'x' || c1 == 'z')
        return 2;
    // An opening h counts as a vowel, so "hotel" gets class 1 and "l'". A word such as "libro"
    // passes both tests and ends in class 0 with "il".
    if (IsItalianVowel(c1) || c1 == 'h' || c1 == 'y')
        return 1;
    return 0;
}

void CFixupPass::ItalianArticle(bool definite) {
    if (MarkerAhead(FIXUP_U)) {
        DropFollowingSpace();
        return;
    }
    if (!definite && MarkerAhead(FIXUP_PROPER))
        definite = true;
    const uint32_t sound = ItalianSound();
    // The return also keeps the table lookup in range, as the article tables have no row for
    // ITALIAN_SOUND_NONE.
    if (sound == ITALIAN_SOUND_NONE)
        return;
    // For "studenti" with a masculine plural marker the sound is 2 and the form GN_PM: "gli" when
    // definite, "degli" when not.
    const uint32_t form = GenderNumberAhead();
    WriteArticle(definite ? s_italianDefinite[sound][form] : s_italianIndefinite[sound][form]);
}

void CFixupPass::Italian(const TextFixupEntry* row) {
    if (row->fixup == FIXUP_UN || row->fixup == FIXUP_IL) {
        ItalianArticle(row->fixup == FIXUP_IL);
        return;
    }
    const Ending* ending = FindByFixup(s_italianEndings, row->fixup);
    // Italian plurals replace the final vowel instead of adding to the word: "libro" with FIXUP_I
    // loses its o and becomes "libri". A word ending in a consonant stays as it is, and the count
    // is tested first because Top() needs a character to read.
    if (ending && PluralBack() && m_out->Count() && IsItalianVowel(m_out->Top())) {
        m_out->SetCountFewer(m_out->Count() - 1);
        Write(ending->text);
    }
}

void CFixupPass::SpanishArticle(bool definite) {
    if (MarkerAhead(FIXUP_U)) {
        DropFollowingSpace();
        return;
    }
    // As in the other languages here, an indefinite article before a proper noun is written as the
    // definite one.
    if (!definite && MarkerAhead(FIXUP_PROPER))
        definite = true;
    // Spanish needs no look at the next word's sound, only at the markers. GN_N shares the
    // masculine singular with GN_M.
    switch (GenderNumberAhead()) {
        case GN_PF:
            Write(definite ? u"las" : u"unas");
            break;
        case GN_F:
            Write(definite ? u"la" : u"una");
            break;
        case GN_PM:
            Write(definite ? u"los" : u"unos");
            break;
        default:
            Write(definite ? u"el" : u"un");
            break;
    }
}

void CFixupPass::Spanish(const TextFixupEntry* row) {
    switch (row->fixup) {
        case FIXUP_S:
        case FIXUP_ES:
            // The ending is added to the word already written, and only if a plural governs it; a
            // singular leaves the word untouched.
            if (PluralBack())
                Write(row->fixup == FIXUP_S ? u"s" : u"es");
            break;
        case FIXUP_UN:
        case FIXUP_EL:
            SpanishArticle(row->fixup == FIXUP_EL);
            break;
        default:
            break;
    }
}

void CFixupPass::Korean(const TextFixupEntry* row) {
    const Particle* particle = FindByFixup(s_koreanParticles, row->fixup);
    if (!particle)
        return;
    const TextSpan* word = PreviousWord();
    // Only the last character of the preceding word matters. After 책 (0xCC45) the remainder is
    // 8261 % 28 = 1, a final consonant, so FIXUP_KO_I_GA writes 이. With no word before the tag the
    // form with both choices is used.
    const uint32_t sound = word ? KoreanClass(*word->last) : KOREAN_UNKNOWN;
    Write(particle->forms[sound]);
}
