// Text tables: string-file names, the encrypted-text mask, the embedded texts, fonts and text
// styles.
#include "Base/Os/Assert.h"
#include "Base/Os/Locale.h"
#include "ConstGen/FontTable.h"
#include "ConstGen/TextEmbTable.h"
#include "ConstGen/TextFileTable.h"
#include "ConstGen/TextStyleTable.h"
#include "Game/Const/Const.h"

namespace ConstData {

static_assert(arrsize(s_fileId) == LANGUAGES);
static_assert(arrsize(s_encryptedMask) == (TEXT_STRING_COUNT + 31) / 32);
static_assert(arrsize(s_textEmb) == TEXTEMBS);
static_assert(arrsize(s_font) == CONST_FONTS);
static_assert(arrsize(s_charRange) == CONST_FONT_RANGES);

// The code page of each embedded-text column, and the code-page class a language's own column
// needs (0: the language always reads column 0).
constexpr uint32_t TEXTEMB_CODE_PAGE[TEXTEMB_COLUMNS] = {1252, 949, 1252, 1252, 1252, 1252,
                                                         950,  936, 932,  1250, 1251};
constexpr uint32_t TEXTEMB_CLASS_NEEDED[TEXTEMB_COLUMNS] = {0, 2, 1, 1, 1, 1, 3, 4, 5, 6, 7};

}  // namespace ConstData

const ConstFileName* ConstTextGetFileId(uint32_t index) {
    using ConstData::s_fileId;
    ASSERT(index < arrsize(s_fileId));
    return s_fileId[index].files;
}

const uint32_t* ConstTextGetEncryptedMask() {
    return ConstData::s_encryptedMask;
}

uint32_t ConstTxtEmbColumn(uint32_t codePageClass, uint32_t language) {
    if (language == 0 || language >= TEXTEMB_COLUMNS)
        return 0;
    return ConstData::TEXTEMB_CLASS_NEEDED[language] == codePageClass ? language : 0;
}

uint32_t ConstTxtEmbCodePage(uint32_t column) {
    ASSERT(column < TEXTEMB_COLUMNS);
    return ConstData::TEXTEMB_CODE_PAGE[column];
}

const ConstTextEmb* ConstTxtEmbGetRow(uint32_t textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    return &ConstData::s_textEmb[textEmb];
}

const char* ConstTxtEmbGetUtf8(uint32_t textEmb, uint32_t column) {
    ASSERT(textEmb < TEXTEMBS);
    ASSERT(column < TEXTEMB_COLUMNS);
    return ConstData::s_textEmbUtf8[textEmb][column];
}

// Every caller reads the program's 8-bit text as UTF-8, so the chosen column is handed out in
// the form the build converted it to from its code page.
const char* ConstTxtEmbGet(uint32_t textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    return ConstData::s_textEmbUtf8[textEmb][ConstTxtEmbColumn(OsGetCodePageClass(), OsGetUserLanguage())];
}

const ConstFont* ConstFontGet(uint32_t index) {
    using ConstData::s_font;
    ASSERT(index < arrsize(s_font));
    return &s_font[index];
}

const ConstCharRange* ConstFontGetCharRanges() {
    return ConstData::s_charRange;
}

const ConstTextStyle* ConstTxtStyleGet(uint32_t index) {
    using ConstData::s_textStyle;
    ASSERT(index < arrsize(s_textStyle));
    return &s_textStyle[index];
}
