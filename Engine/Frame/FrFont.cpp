// Fonts and text styles: the font table by language, size level and font index; the cache of built
// fonts for the current settings; the size settings and the interface factor the UI scale follows;
// the numbered text styles frames refer to.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"

#include <cmath>

namespace FrFontDetail {

// Turns a font index or a text style number into a built font for the current language and size.
// Loading fills a table by language, level and index, with file names and character ranges in
// shared pools; the first request for an index then builds a cache entry through the current
// provider. The cache depends on the language, the size settings and the provider, so a change of
// these empties it. Fonts handed out are duplicates with their own reference, which callers give
// back through FrameFontClose.
constexpr uint32_t LEVEL_CHUNK = 16;
constexpr uint32_t FONT_CHUNK = 9;
constexpr uint32_t STYLE_CHUNK = 16;
constexpr uint32_t DEFAULT_FONT_HEIGHT = 14;
// The growth for each level past the last loaded one: with levels 0 to 3 loaded, level 5 uses
// level 3 with a factor of 1 + 0.15 * 2 = 1.3.
constexpr float LEVEL_STEP = 0.15f;
constexpr float SMALL_UI_STEP = 0.1f;

// Slots and entries made by growing are zero.
struct FontData {
    uint32_t flags = 0;
    int32_t extentX = 0;
    int32_t extentY = 0;  // 0: the slot holds no font
    uint32_t fileCount = 0;
    uint32_t firstName = 0;
    uint32_t firstRange = 0;
    int32_t baseline = 0;
};

// A font number of 0 means the entry is not built yet, so a provider must number its fonts from 1.
struct FontEntry {
    uint32_t font = 0;
    uint32_t flags = 0;
    uint32_t height = 0;  // pixels, after the size factor
    float baseline = 0;
};

using FontArray = TArray<FontData>;
using LevelArray = TArray<FontArray>;

TArray<LevelArray> s_fontTable;
// Names lie back to back, each with its terminator, and a slot's ranges lie in the same order;
// FontData keeps just the first position in each pool.
TArray<char16_t> s_namePool;
TArray<FrameCharRange> s_rangePool;
TArray<FontEntry> s_cache;
int32_t s_language;
int32_t s_uiSize;
int32_t s_textSize;
int32_t s_scaleLevel;
TArray<FrameTextStyle> s_styles(STYLE_CHUNK);
const FrameTextStyle DEFAULT_STYLE = {0, 0, 0xFFFFFFFFu, nullptr};

// ---- The built-in provider: numbered fonts with reference counts and the height they were made with ----
struct BuiltinFont {
    uint32_t refs;
    float height;
};
TArray<BuiltinFont> s_builtin;

// The number is the slot index plus one, which keeps 0 free for "no font". A slot whose count has
// dropped to zero is taken again before the array grows.
uint32_t BuiltinMake(float height) {
    for (uint32_t i = 0; i < s_builtin.Count(); ++i) {
        if (!s_builtin[i].refs) {
            s_builtin[i] = {1, height};
            return i + 1;
        }
    }
    s_builtin.Add({1, height});
    return s_builtin.Count();
}
BuiltinFont& BuiltinGet(uint32_t font) {
    ASSERT(font && font <= s_builtin.Count() && s_builtin[font - 1].refs);
    return s_builtin[font - 1];
}
// Stands in when no other provider is set: it reads no font files, and a font's line height is
// simply the height it was made with. Duplicating returns the same number with one more reference,
// so each duplicate needs its own close.
const FrameFontProvider BUILTIN_PROVIDER = {
    []() { return BuiltinMake(float(DEFAULT_FONT_HEIGHT)); },
    [](int32_t, int32_t extentY) { return BuiltinMake(float(extentY)); },
    [](uint32_t, uint32_t, uint32_t, const char16_t*) {},
    [](uint32_t font) { return BuiltinGet(font).height; },
    [](uint32_t font) {
        ++BuiltinGet(font).refs;
        return font;
    },
    [](uint32_t font) { --BuiltinGet(font).refs; },
};
const FrameFontProvider* s_provider = &BUILTIN_PROVIDER;

// The fonts of a language and level, or null; factor grows past the last level.
const FontArray* GetSizeSet(int32_t language, int32_t level, float* factor) {
    *factor = 1.0f;
    if (!s_fontTable.Count())
        return nullptr;
    // A language out of range or without levels falls back to language 0, so text still gets a
    // font where a language has no fonts of its own.
    if (language < 0 || uint32_t(language) >= s_fontTable.Count() || !s_fontTable[uint32_t(language)].Count())
        language = 0;
    const LevelArray& levels = s_fontTable[uint32_t(language)];
    if (!levels.Count())
        return nullptr;
    if (level < 0)
        level = 0;
    const int32_t last = int32_t(levels.Count()) - 1;
    if (level > last) {
        *factor = 1.0f + LEVEL_STEP * float(level - last);
        level = last;
    }
    return &levels[uint32_t(level)];
}

// Without files the provider's default font serves and the height comes from the loaded extent;
// with files the provider measures the finished font, so the files must be added before lineHeight
// is asked. The factor changes only the recorded height and baseline, not the size the provider is
// asked for. The height is cut to whole pixels: 17 * 1.15 = 19.55 gives 19.
void BuildEntry(FontEntry* entry, const FontData& data, float factor) {
    entry->flags = data.flags;
    float height;
    if (!data.fileCount) {
        entry->font = s_provider->createDefault();
        height = float(data.extentY);
    } else {
        entry->font = s_provider->create(data.extentX, data.extentY);
        const char16_t* name = s_namePool.Ptr() + data.firstName;
        for (uint32_t i = 0; i < data.fileCount; ++i) {
            const FrameCharRange& range = s_rangePool[data.firstRange + i];
            if (*name)
                s_provider->addFile(entry->font, range.first & 0xFFFF, range.last & 0xFFFF, name);
            // The step is taken for an empty name too, or the names after it would pair with the
            // wrong ranges.
            name += StrLen(name) + 1;
        }
        height = s_provider->lineHeight(entry->font);
    }
    entry->height = uint32_t(height * factor);
    entry->baseline = float(data.baseline) * factor;
}

// The cache entry of a font index, built on first use.
const FontEntry& GetEntry(uint32_t index) {
    if (index < s_cache.Count() && s_cache[index].font)
        return s_cache[index];
    // The cache grows before any reference into it is taken. The slot used below is never above
    // index, so it is inside the array as well.
    if (s_cache.Count() < index + 1)
        s_cache.SetCount(index + 1);
    float factor;
    // The text size counts here but not in FrameFontGetScale, so it changes the fonts and leaves
    // the interface factor alone.
    const FontArray* set = GetSizeSet(s_language, s_uiSize + s_textSize + s_scaleLevel, &factor);
    uint32_t d = 0;
    if (!set || !set->Count()) {
        if (!s_cache[0].font)
            s_cache[0] = FontEntry{s_provider->createDefault(), 0, DEFAULT_FONT_HEIGHT, 0};
    } else {
        // An index past the end takes the last slot, and an empty slot falls back to the nearest
        // loaded one below. With slots 0, 1 and 4 loaded, index 3 gets slot 1 and index 9 gets
        // slot 4.
        d = std::min(index, set->Count() - 1);
        while (d > 0 && !(*set)[d].extentY)
            --d;
        if (!(*set)[d].extentY)
            AssertFailed("(*fontDataArray)[fontDataIndex].height != 0", __FILE__, __LINE__);
        if (!s_cache[d].font)
            BuildEntry(&s_cache[d], (*set)[d], factor);
    }
    if (d != index) {
        const FontEntry& from = s_cache[d];
        // The fallback entry holds its own reference, because ResetCache closes each entry
        // separately. Its flags are 0, not those of the slot it borrows from.
        s_cache[index] = FontEntry{s_provider->duplicate(from.font), 0, from.height, from.baseline};
    }
    return s_cache[index];
}

// Entries without a font are gaps left by growing and are skipped. Fonts handed out by
// FrameFontGet have their own reference, so closing the cache's reference does not end them.
void ResetCache() {
    for (FontEntry& entry : s_cache) {
        if (entry.font)
            s_provider->close(entry.font);
    }
    s_cache.Clear();
}

}  // namespace FrFontDetail

// Slots may be loaded in any order, as the arrays grow to fit and the gaps stay empty. The cache
// is not touched: an index already built keeps its font until the next reset.
void FrameFontLoad(uint32_t language, uint32_t level, uint32_t fontIndex, uint32_t flags, int32_t extentX,
                   int32_t extentY, uint32_t fileCount, const char16_t* const* filenames,
                   const FrameCharRange* charRange, int32_t baseline) {
    using namespace FrFontDetail;
    if (!extentY)
        AssertFailed("extents.y", __FILE__, __LINE__);
    if (fileCount && !filenames)
        AssertFailed("!fileCount || filenames", __FILE__, __LINE__);
    if (fileCount && !charRange)
        AssertFailed("!fileCount || charRange", __FILE__, __LINE__);
    if (s_fontTable.Count() <= language)
        s_fontTable.SetCount(language + 1);
    LevelArray& levels = s_fontTable[language];
    levels.SetChunk(LEVEL_CHUNK);
    if (levels.Count() <= level)
        levels.SetCount(level + 1);
    FontArray& fonts = levels[level];
    fonts.SetChunk(FONT_CHUNK);
    if (fonts.Count() <= fontIndex)
        fonts.SetCount(fontIndex + 1);
    FontData* data = &fonts[fontIndex];
    if (data->fileCount != 0)
        AssertFailed("data->fileCount == 0", __FILE__, __LINE__);
    *data = FontData{flags, extentX, extentY, fileCount, s_namePool.Count(), s_rangePool.Count(), baseline};
    for (uint32_t i = 0; i < fileCount; ++i) {
        // A null name is stored as an empty one, so that names and ranges stay paired when
        // BuildEntry walks them.
        const char16_t* name = filenames[i] ? filenames[i] : u"";
        s_namePool.Append(name, StrLen(name) + 1);
        s_rangePool.Add(charRange[i]);
    }
}

float FrameFontGetScale() {
    using namespace FrFontDetail;
    const int32_t level = s_uiSize + s_scaleLevel;
    // Keeps the small-size formula above zero: level -3 gives 0.7 and level -9, the lowest
    // allowed, gives 0.1.
    if (!(level > -10))
        AssertFailed("scale > -10", __FILE__, __LINE__);
    if (level < 0)
        return 1.0f + SMALL_UI_STEP * float(level);
    float baseFactor, factor;
    const FontArray* base = GetSizeSet(0, 0, &baseFactor);
    const FontArray* current = GetSizeSet(s_language, level, &factor);
    if (!base || !current || !base->Count() || !current->Count() || !(*base)[0].extentY)
        return factor;
    if (base == current)
        return factor;
    // The factor is the ratio of the first fonts' heights, with the grown height cut to a whole
    // number first. For a base of 14, a current height of 17 and a factor of 1.3, 22.1 becomes 22
    // and the result is about 1.57.
    return std::trunc(float((*current)[0].extentY) * factor) / float((*base)[0].extentY);
}

// Picks the level of language 0 whose first font, relative to level 0, comes nearest to uiScale.
// Heights 14, 17 and 21 give ratios 1, 1.21 and 1.5, so a scale of 1.25 picks level 1. On a tie
// the lower level stays.
void FrameFontPickScaleLevel(float uiScale) {
    using namespace FrFontDetail;
    int32_t best = 0;
    if (s_fontTable.Count() && s_fontTable[0].Count() && s_fontTable[0][0].Count() &&
        s_fontTable[0][0][0].extentY) {
        const LevelArray& levels = s_fontTable[0];
        const float baseHeight = float(levels[0][0].extentY);
        float bestDistance = std::fabs(1.0f - uiScale);
        for (uint32_t level = 1; level < levels.Count(); ++level) {
            if (!levels[level].Count() || !levels[level][0].extentY)
                continue;
            const float ratio = float(levels[level][0].extentY) / baseHeight;
            if (std::fabs(ratio - uiScale) < bestDistance) {
                bestDistance = std::fabs(ratio - uiScale);
                best = int32_t(level);
            }
            // Heights are taken to rise with the level, so once a ratio passes the wanted scale
            // the later ones are only further away.
            if (ratio > uiScale)
                break;
        }
    }
    if (best != s_scaleLevel) {
        s_scaleLevel = best;
        ResetCache();
    }
}

void FrameFontResetCache() {
    FrFontDetail::ResetCache();
}

void FrameFontSetLanguage(int32_t language) {
    FrFontDetail::s_language = language;
    FrFontDetail::ResetCache();
}

void FrameFontSetUiSize(int32_t uiSize) {
    FrFontDetail::s_uiSize = uiSize;
    FrFontDetail::ResetCache();
}

void FrameFontSetTextScale(int32_t textSize) {
    if (textSize == FrFontDetail::s_textSize)
        return;
    FrFontDetail::s_textSize = textSize;
    FrFontDetail::ResetCache();
}

// Each output may be null. Asking for the font makes a duplicate the caller must close; asking for
// measures alone leaves nothing to release. The baseline is rounded to a multiple of the pixel
// unit: 3.3 with a unit of 0.5 becomes 3.5.
void FrameFontGet(uint32_t fontIndex, uint32_t* font, float* height, uint32_t* flags, float* baseline) {
    const FrFontDetail::FontEntry& entry = FrFontDetail::GetEntry(fontIndex);
    const float u = FramePixelUnit();
    if (font)
        *font = FrFontDetail::s_provider->duplicate(entry.font);
    if (height)
        *height = float(entry.height) * u;
    if (flags)
        *flags = entry.flags;
    if (baseline)
        *baseline = MathRound(entry.baseline / u) * u;
}

void FrameFontClose(uint32_t font) {
    if (font)
        FrFontDetail::s_provider->close(font);
}

void FrameSetFontProvider(const FrameFontProvider* provider) {
    // The cached fonts must be closed by the provider that made them, so the cache is emptied
    // before the switch.
    FrFontDetail::ResetCache();
    FrFontDetail::s_provider = provider ? provider : &FrFontDetail::BUILTIN_PROVIDER;
}

// The colour's top byte must not be zero. Skipped style numbers are filled with the default, font
// 0 in opaque white. The name pointer is kept as given, so its text must outlive the style.
void FrameTextStyleDefine(uint32_t style, uint32_t fontIndex, uint32_t flags, const uint32_t* color,
                          const char16_t* name) {
    using FrFontDetail::s_styles;
    ASSERT(color);
    if (!(*color >> 24))
        AssertFailed("color.a != 0", __FILE__, __LINE__);
    while (s_styles.Count() <= style)
        s_styles.Add(FrFontDetail::DEFAULT_STYLE);
    s_styles[style] = {fontIndex, flags, *color, name};
}

const FrameTextStyle* FrameTextStyleGet(uint32_t style) {
    using FrFontDetail::s_styles;
    if (!s_styles.Count())
        return &FrFontDetail::DEFAULT_STYLE;
    // A number past the end gets the last defined style. The returned pointer lasts until the
    // style table grows or is reset.
    style = std::min(style, s_styles.Count() - 1);
    if (!(s_styles[style].color >> 24))
        AssertFailed("s_styleData[style].color.a != 0", __FILE__, __LINE__);
    return &s_styles[style];
}

int32_t FrameTextMlFontTag(const char16_t* textMlFontTag) {
    ASSERT(textMlFontTag);
    for (uint32_t i = 0; i < FrFontDetail::s_styles.Count(); ++i) {
        const char16_t* name = FrFontDetail::s_styles[i].name;
        if (name && !StrCmpI(name, textMlFontTag, 0xFFFFFFFFu))
            return int32_t(i);
    }
    return -1;
}

float FrameTextStyleGetFontHeight(int32_t style) {
    if (style == FRAME_TEXT_STYLE_DEFAULT)
        AssertFailed("style != FRAME_TEXT_STYLE_DEFAULT", __FILE__, __LINE__);
    float height = 0;
    FrameFontGet(FrameTextStyleGet(uint32_t(style))->font, nullptr, &height, nullptr, nullptr);
    return height;
}

float FrameFontStyleZeroHeight() {
    return FrameTextStyleGetFontHeight(0);
}

float FrameGetFontHeight(HFrame frameId) {
    ASSERT(frameId);
    const int32_t style = Frame::FromId(frameId)->textStyle;
    return FrameTextStyleGetFontHeight(style == FRAME_TEXT_STYLE_DEFAULT ? 0 : style);
}

float FrameGetDefaultFontHeight() {
    return FrameFontGetScale();
}

void FrameSetTextStyle(HFrame frameId, int32_t style) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    frame->textStyle = style;
    FrameSendInternal(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

// The cache goes first, while the provider and its font records still exist to take the closes.
void FrameFontsReset() {
    using namespace FrFontDetail;
    ResetCache();
    s_cache.Destroy();
    s_fontTable.Destroy();
    s_namePool.Destroy();
    s_rangePool.Destroy();
    s_styles.Destroy();
    s_builtin.Destroy();
    s_provider = &BUILTIN_PROVIDER;
    s_language = s_uiSize = s_textSize = s_scaleLevel = 0;
}
