// Rules for the text a player may enter: character names and tags in five scripts, account
// e-mail addresses, passwords, district languages, chat text per territory and the chat filter
// that masks offensive words. The client runs them before anything is sent, so the interface can
// mark the offending characters ("#") and explain the failure.
#pragma once

#include <cstdint>

enum : uint32_t {
    NAME_MODE_CHS = 0,
    NAME_MODE_CHT = 1,
    NAME_MODE_ENGLISH = 2,
    NAME_MODE_JPN = 3,
    NAME_MODE_KOR = 4,
    NAME_MODES = 5,
};

// Bits of a name-rule word. The three limit bits are always applied; the validators only check
// that the word carries them.
constexpr uint32_t NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
constexpr uint32_t NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
constexpr uint32_t NAME_RULE_FLAG_NATIVE_REQUIRED = 0x04;
constexpr uint32_t NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;
constexpr uint32_t NAME_RULE_FLAG_NO_DIGITS = 0x20;
constexpr uint32_t NAME_RULE_FLAG_NO_SPACES = 0x40;
constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;

// Caller flags of the per-mode validators.
constexpr uint32_t NAME_CALLER_ONE_WORD = 0x01;       // English: a single word is enough
constexpr uint32_t NAME_CALLER_CAPS_ANYWHERE = 0x02;  // capital letters anywhere
constexpr uint32_t NAME_CALLER_WIDE_ONCE = 0x04;      // wide characters count once

// Failure bits (failedRuleFlags); 0 is accepted.
constexpr uint32_t NAME_FAIL_TOO_LONG = 0x01;
constexpr uint32_t NAME_FAIL_TOO_SHORT = 0x02;
constexpr uint32_t NAME_FAIL_NO_NATIVE = 0x04;
constexpr uint32_t NAME_FAIL_ONE_WORD = 0x08;
constexpr uint32_t NAME_FAIL_REFUSED = 0x10;
constexpr uint32_t NAME_FAIL_DIGIT = 0x20;
constexpr uint32_t NAME_FAIL_SPACE = 0x40;

// Result codes shared with the servers.
constexpr int GM_ERROR_INCOMPLETE = 27;
constexpr int GM_ERROR_INVALID_CHAR = 28;
constexpr int GM_ERROR_TOO_LONG = 30;
constexpr int GM_ERROR_CHAT_TEXT = 138;

// Failure bits of the chat-text validator.
constexpr uint32_t CHAT_FAIL_TOO_LONG = 0x01;
constexpr uint32_t CHAT_FAIL_CONTROL = 0x02;
constexpr uint32_t CHAT_FAIL_SCRIPT = 0x08;

// E-mail flags.
constexpr uint32_t EMAIL_FLAG_NO_DOT = 0x02;     // the domain needs no dot
constexpr uint32_t EMAIL_FLAG_BACKSLASH = 0x04;  // a backslash stands for "@"; ";" allowed

// Collapses white space to single spaces between words and capitalises each word (ASCII).
// 0, or 27 when fewer than 2 non-space characters remain.
int GmNameNormalize(char16_t* name);

// Kind 0 (character names), kind 1 (longer names) and kind 2 (tags) in a name mode. dst receives
// the copy with refused characters replaced by "#".
void GmNameValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                    uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmNameValidateKind1(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                         uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmTagValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t mode,
                   uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);

// The per-mode validators under the three above.
struct GmNameLimits {
    uint32_t rules;
    uint32_t callerFlags;
    uint32_t cchMin;
    uint32_t cchMax;
};
void GmNameValidateChs(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmNameValidateCht(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmNameValidateEnglish(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                           uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmNameValidateJpn(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);
void GmNameValidateKor(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, const GmNameLimits& limits,
                       uint32_t* failedRuleFlags, uint32_t* vacantEnglishCount);

uint32_t GmNameGetRules(uint32_t mode);  // 0 beyond the last mode
uint32_t GmTagGetRules(uint32_t mode);   // 0x73
void GmNameGetLimits(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax);
void GmNameGetLimitsKind1(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax);
void GmTagGetLimits(uint32_t mode, uint32_t* cchMin, uint32_t* cchMax);

// Name modes a territory offers, and its own mode (a one-entry list).
const uint32_t* GmNameGetModes(uint32_t territory, uint32_t* count);
const uint32_t* GmNameGetDefaultModes(uint32_t territory, uint32_t* count);

// 0 accepted, 27 incomplete, 28 refused character, 30 too long.
int GmEmailValidate(char16_t* dst, const char16_t* src, uint32_t cchMaxDst, uint32_t flags);
bool GmEmailCharIsValid(char16_t ch, uint32_t flags);
bool GmPasswordIsValid(const char16_t* password);

bool GmDistrictRegionsMatch(int32_t region, int32_t other);
uint32_t GmDistrictLanguage(uint32_t territory, uint32_t language);
const uint32_t* GmDistrictLanguages(uint32_t territory, uint32_t* count);

// 0, or 138 when a failure bit is set.
int GmChatTextValidate(char16_t* dst, const char16_t* src, uint32_t maxDstChars, uint32_t territory,
                       bool unrestricted, uint32_t* failureFlags);

// Masks the filtered words of text in place with "-"; level 0 or above 3 does nothing.
void ConstFilterChatText(char16_t* text, uint32_t level);
