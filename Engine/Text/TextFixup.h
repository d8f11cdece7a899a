// The rule table of the text fix-up tags: which fix-up a tag in square brackets stands for, by the
// StrHashI hash of its name, the text's language and where the tag stands.
#pragma once

#include <cstdint>

// Language of a rule that matches every language.
constexpr uint32_t TEXT_LANGUAGE_ANY = 18;

// Positions: directly after the letters of a word, anywhere else, or either.
constexpr uint32_t FIXUP_POSITION_AFTER_WORD = 0;
constexpr uint32_t FIXUP_POSITION_ELSEWHERE = 1;
constexpr uint32_t FIXUP_POSITION_ANY = 2;

enum TextFixupType : uint32_t {
    FIXUP_TYPE_BREAK = 0,     // [b]: ends every look-ahead and look-back
    FIXUP_TYPE_ESCAPE = 1,    // writes a character or nothing
    FIXUP_TYPE_SEX = 2,       // [f:"..."]: the feminine form of the preceding word
    FIXUP_TYPE_PLURAL = 3,    // plural endings and word forms
    FIXUP_TYPE_MARKER = 4,    // gender, number, proper nouns: write nothing
    FIXUP_TYPE_ARTICLE = 5,   // articles chosen by the markers that follow
    FIXUP_TYPE_PARTICLE = 6,  // Korean particles chosen by the preceding syllable
};

struct TextFixupEntry {
    uint32_t language;  // a TextLanguage, or TEXT_LANGUAGE_ANY
    uint32_t type;      // TextFixupType
    uint32_t fixup;     // StrHashI of the tag's name
    uint32_t position;  // FIXUP_POSITION_*
};

constexpr uint32_t TEXT_FIXUP_RULES = 59;

// The first rule for the hash whose language and position match (TEXT_LANGUAGE_ANY and
// FIXUP_POSITION_ANY match everything, on either side), or null.
const TextFixupEntry* TextFixupLookup(uint32_t hash, uint32_t language, uint32_t position);
// The rules in stored order, sorted by hash.
const TextFixupEntry* TextFixupGetRules();

// Tag ids: the hash of each tag's name (the name of a quoted tag runs to its first double quote).
constexpr uint32_t FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 0x782D2CF2;  // sep
constexpr uint32_t FIXUP_LBRACKET = 0x69D5F712;
constexpr uint32_t FIXUP_RBRACKET = 0x45FB21B0;
constexpr uint32_t FIXUP_NULL = 0x9439A742;
constexpr uint32_t FIXUP_SEX_QUOTED = 0x81FF8DB2;        // f:"
constexpr uint32_t FIXUP_PLURAL_QUOTED = 0xE87B47C7;     // "
constexpr uint32_t FIXUP_PLURAL_PL_QUOTED = 0xF327AD12;  // pl:"
constexpr uint32_t FIXUP_PLUR = 0x48D633B8;
constexpr uint32_t FIXUP_SING = 0x9F439ECD;
constexpr uint32_t FIXUP_M = 0x0B81B762;
constexpr uint32_t FIXUP_F = 0x41CD9892;
constexpr uint32_t FIXUP_N = 0x9BB7CEB3;  // the neuter marker and the German ending
constexpr uint32_t FIXUP_P = 0x9FFDDB59;
constexpr uint32_t FIXUP_PM = 0xD2D31168;
constexpr uint32_t FIXUP_PF = 0x25A194EB;
constexpr uint32_t FIXUP_PN = 0x1BFFDE88;
constexpr uint32_t FIXUP_PROPER = 0x0C5AEFEC;
constexpr uint32_t FIXUP_U = 0x0EE05402;
constexpr uint32_t FIXUP_NOSEP = 0x2F8DE7BE;
// The speaker markers force the masculine or the feminine form of [f:"..."] tags.
constexpr uint32_t FIXUP_SPEAKER_MALE = 0x7E23DCAA;    // masc_lgnfzx
constexpr uint32_t FIXUP_SPEAKER_FEMALE = 0x0477E01A;  // femalez043oz
constexpr uint32_t FIXUP_B = 0xE87B47E7;
constexpr uint32_t FIXUP_S = 0x33A5EAC2;
constexpr uint32_t FIXUP_THE = 0xC067241E;
constexpr uint32_t FIXUP_AN = 0x2D1887E4;
constexpr uint32_t FIXUP_X = 0xF86832CC;
constexpr uint32_t FIXUP_AL = 0xCFDDB272;
constexpr uint32_t FIXUP_UN = 0x47988080;
constexpr uint32_t FIXUP_LE = 0x9FAFBBCC;
constexpr uint32_t FIXUP_E = 0x0EE05432;
constexpr uint32_t FIXUP_EN = 0x47988030;
constexpr uint32_t FIXUP_ER = 0x7754090C;
constexpr uint32_t FIXUP_DER = 0x7A253792;
constexpr uint32_t FIXUP_DEN = 0x2BF9BD5E;
constexpr uint32_t FIXUP_DEM = 0xDBEFE72D;
constexpr uint32_t FIXUP_DES = 0x820B988D;
constexpr uint32_t FIXUP_EIN = 0xB3910700;
constexpr uint32_t FIXUP_EINEN = 0x86A175A2;
constexpr uint32_t FIXUP_EINEM = 0x16B35BF5;
constexpr uint32_t FIXUP_EINES = 0x5EAF9055;
constexpr uint32_t FIXUP_UNDERSCORE = 0x37CA9163;  // _
constexpr uint32_t FIXUP_A = 0x5B0236BF;
constexpr uint32_t FIXUP_I = 0x6F0D9D1D;
constexpr uint32_t FIXUP_HI = 0x6E0D3F25;
constexpr uint32_t FIXUP_IL = 0xE7DD7DAA;
constexpr uint32_t FIXUP_ES = 0xAF66AC63;
constexpr uint32_t FIXUP_EL = 0x66DDF346;
constexpr uint32_t FIXUP_KO_I_GA = 0xE55CD33A;      // 이가
constexpr uint32_t FIXUP_KO_EUN_NEUN = 0x46E6B73D;  // 은는
constexpr uint32_t FIXUP_KO_EUL_REUL = 0xF29C088E;  // 을를
constexpr uint32_t FIXUP_KO_GWA_WA = 0x0F42F2A2;    // 과와
constexpr uint32_t FIXUP_KO_EURO_RO = 0x733972C1;   // 으로로
