// Fonts: ranges, loading on demand, the metrics derived from glyph data, layout and measuring.
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrFontInt.h"
#include "Engine/Gr/GrInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <string>

namespace GrFontDetail {

// Keeps fonts as lists of character ranges, reads a range's file when one of its characters is
// first looked up, and turns text into glyph positions, widths and coverage. Glyph data yields a
// threshold, the threshold yields a profile per glyph, and Layout uses the profiles to fit letters
// together. New data marks the font dirty, and measuring and rasterizing call PrepareFont before
// layout to bring the derived values up to date. The time stored at the end of each frame stamps
// the ranges in use, and idle ones read from files are dropped and read again on demand.
constexpr uint32_t GR_KEY_FONT = HandleKey("grfo");
constexpr uint32_t FONT_STYLE_ALPHA_LOW = 0x1;
constexpr uint32_t FONT_STYLE_ALPHA_HIGH = 0x2;
constexpr uint32_t FONT_STYLE_COLOR_LOW = 0x4;
constexpr uint32_t FONT_STYLE_COLOR_HIGH = 0x8;
constexpr uint32_t FONT_STYLE_SPACING = 0x10;
constexpr uint32_t FONT_STYLE_SPACE_WIDTH = 0x20;

// FILE and UNLOADED are the two states from which LoadRange reads the file. FAILED is final, so a
// bad file is tried and logged once, not at every look-up. MEMORY ranges have no file to come back
// from and are never unloaded.
enum RangeState : uint32_t {
    RANGE_LOADED = 0,
    RANGE_FAILED = 1,
    RANGE_FILE = 2,
    RANGE_MEMORY = 3,
    RANGE_UNLOADED = 4,
};

// Covers the codes from first up to but not including end. The data must stay as long as the glyph
// table does, because entries hold offsets into it.
struct Range {
    uint32_t state = RANGE_FILE;
    std::u16string path;
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t lastUse = 0;
    std::vector<uint8_t> data;
    FntHash glyphs;
};

class CGrFont : public CHandleObject {
public:
    ~CGrFont() override;

    // Starts at 1 so that the first PrepareFont derives the metrics; set again whenever a range's
    // data arrives.
    uint32_t m_dirty = 1;
    uint32_t m_serial = 0;
    // The two ranges used last, newest first. They point into m_ranges, which owns the ranges
    // until the font is destroyed.
    Range* m_cache[2] = {};
    uint32_t m_maxWidth = 0;
    uint32_t m_height = 0;
    uint32_t m_style = 0;
    uint8_t m_levels[4] = {};  // a0, a1, k0, k1
    uint32_t m_spacing = 0;
    uint32_t m_spaceWidth = 0;
    uint8_t m_threshold = 0;
    std::vector<Range*> m_ranges;
};

uint32_t s_fontSerial;
uint32_t s_frameTime;
std::vector<CGrFont*> s_fonts;

CGrFont::~CGrFont() {
    FntColorAge(true);
    IGrFontPageCacheRemoveUser();
    // UnloadRangesIdleFor walks s_fonts, so a dead font must not stay listed. The erase relies on
    // MakeFont having added every font.
    s_fonts.erase(std::find(s_fonts.begin(), s_fonts.end(), this));
    for (Range* range : m_ranges)
        delete range;
}

CGrFont* FontFromHandle(HGrFont font) {
    return static_cast<CGrFont*>(HandleGetObject(reinterpret_cast<HandleRec*>(font), GR_KEY_FONT));
}

bool IsLetter(uint32_t code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= 0xC0 && code <= 0x17F);
}

// Band profile of one glyph: per quarter of the cell, the columns holding pixels at or above the
// threshold.
void ComputeProfile(const CGrFont* font, const Range* range, uint32_t code, FntGlyphInfo* info) {
    FntRle rle;
    if (!rle.Begin(range->data.data(), static_cast<uint32_t>(range->data.size()), info->offset))
        return;
    // Anything but a letter gets the same box in all four quarters, so its neighbours cannot tuck
    // into it.
    if (!IsLetter(code)) {
        for (uint32_t i = 0; i < 4; ++i) {
            info->left[i] = 0;
            info->width[i] = rle.Width();
        }
        info->hasBands = 0;
        return;
    }
    uint32_t lo[4], hi[4];
    std::fill(lo, lo + 4, UINT32_MAX);
    std::fill(hi, hi + 4, 0u);
    const uint32_t cell = std::max(font->m_height, 1u);
    for (uint32_t y = 0; y < rle.Height(); ++y) {
        // Maps a row to a quarter of the cell: with height 24, row 8 gives 8 * 4 / 24 = 1. The
        // clamp to 3 takes rows below the cell, and the minimum cell of 1 avoids a division by
        // zero.
        uint32_t quarter = std::min((rle.Top() + y) * 4 / cell, 3u);
        for (uint32_t x = 0; x < rle.Width(); ++x) {
            uint8_t level = 0;
            // Pixels come in sequence, so each one has to be read even when it doesn't count. If
            // the data ends early, the profile is left as it was.
            if (!rle.ReadPixel(&level))
                return;
            if (level >= font->m_threshold) {
                lo[quarter] = std::min(lo[quarter], x);
                hi[quarter] = std::max(hi[quarter], x + 1);
            }
        }
    }
    // A quarter without ink gets width 0, which Layout takes as no obstacle.
    for (uint32_t i = 0; i < 4; ++i) {
        info->left[i] = lo[i] == UINT32_MAX ? 0 : lo[i];
        info->width[i] = lo[i] == UINT32_MAX ? 0 : hi[i] - lo[i];
    }
    info->hasBands = 1;
}

void ProfileRange(const CGrFont* font, Range* range) {
    for (FntHash::Entry* entry = range->glyphs.Iterate(nullptr); entry; entry = range->glyphs.Iterate(entry))
        ComputeProfile(font, range, entry->code, &entry->info);
}

void FailRange(Range* range) {
    LogMsg(LOG_ERROR, "Failed to load font range 0x%x - 0x%x", range->first, range->end);
    range->state = RANGE_FAILED;
    range->data.clear();
    range->data.shrink_to_fit();
    range->glyphs.Clear();
}

void LoadRange(CGrFont* font, Range* range, uint32_t rangeIndex) {
    // Stamped before the state check, so that looking up a character in a loaded range also keeps
    // that range from counting as idle.
    range->lastUse = s_frameTime;
    if (range->state != RANGE_FILE && range->state != RANGE_UNLOADED)
        return;
    uint32_t error = 0;
    HFile file = FileOpen(range->path.c_str(), FILE_OPEN_READ, &error);
    if (!file) {
        FailRange(range);
        return;
    }
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    bool indexed = false;
    if (data) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        range->data.assign(begin, begin + bytes);
        FileFreeData(file, data);
        uint32_t next = 0;
        indexed = FntIndexRange(range->data.data(), bytes, range->first, range->end, rangeIndex,
                                &range->glyphs, &next);
    }
    HandleClose(file);
    // A corrupt range is treated like a missing one: its characters draw as spaces.
    if (!indexed) {
        FailRange(range);
        return;
    }
    range->state = RANGE_LOADED;
    // The new data can move the levels, so the metrics are due again. Profiling at once with the
    // present threshold gives the layout already under way bands to work with until the next
    // PrepareFont.
    font->m_dirty = 1;
    ProfileRange(font, range);
}

// Returns null for a space, a code outside the ranges, a failed range or a missing glyph; Layout
// advances by a space width for all of these. The cached ranges are tried before the list, so if
// ranges overlapped, the answer would depend on earlier look-ups.
const FntGlyphInfo* FindGlyph(CGrFont* font, uint32_t code, Range** outRange) {
    if (code == 0x20)
        return nullptr;
    auto matches = [code](const Range* range) { return range && range->first <= code && code < range->end; };
    Range* range = nullptr;
    if (matches(font->m_cache[0])) {
        range = font->m_cache[0];
    } else if (matches(font->m_cache[1])) {
        range = font->m_cache[1];
        // Keeps the newest range in front, so text that alternates between two ranges never
        // searches the list.
        std::swap(font->m_cache[0], font->m_cache[1]);
    } else {
        for (Range* candidate : font->m_ranges) {
            if (matches(candidate)) {
                range = candidate;
                font->m_cache[1] = font->m_cache[0];
                font->m_cache[0] = range;
                break;
            }
        }
    }
    if (!range)
        return nullptr;
    uint32_t index = static_cast<uint32_t>(std::find(font->m_ranges.begin(), font->m_ranges.end(), range) -
                                           font->m_ranges.begin());
    LoadRange(font, range, index);
    if (range->state != RANGE_LOADED && range->state != RANGE_MEMORY)
        return nullptr;
    FntHash::Entry* entry = range->glyphs.Find(static_cast<uint16_t>(code));
    // The look-up key was cut to 16 bits, so a larger code could have matched an unrelated glyph.
    if (!entry || code > 0xFFFF)
        return nullptr;
    *outRange = range;
    return &entry->info;
}

// Derives the levels, threshold, spacing and space width from the ranges loaded so far; it loads
// none itself, so the levels can change as more ranges arrive.
void ComputeMetrics(CGrFont* font) {
    ASSERT(font->m_dirty);
    uint8_t* lv = font->m_levels;
    const uint32_t style = font->m_style;
    if (style & 0xF) {
        // Starting values for the loop: level 2 takes the minimum over the ranges, so it starts at
        // 255, while levels 1 and 3 take the maximum and start at 0.
        if (style & FONT_STYLE_COLOR_LOW)
            lv[2] = 255;
        if (style & FONT_STYLE_ALPHA_HIGH)
            lv[1] = 0;
        if (style & FONT_STYLE_COLOR_HIGH)
            lv[3] = 0;
        for (Range* range : font->m_ranges) {
            if (range->state != RANGE_LOADED && range->state != RANGE_MEMORY)
                continue;
            FntHist hist;
            hist.Add(range->data.data(), static_cast<uint32_t>(range->data.size()));
            if (style & FONT_STYLE_COLOR_LOW) {
                uint32_t median = hist.Percentile(1, 254, 50);
                lv[2] = static_cast<uint8_t>(std::min<uint32_t>(lv[2], hist.Mode(median, 254)));
            }
            uint32_t lo = lv[2] > 1 ? lv[2] - 1u : lv[2];
            uint32_t hi = lv[2] < 255 ? lv[2] + 1u : lv[2];
            if (style & FONT_STYLE_ALPHA_LOW)
                lv[0] = 0;
            if (style & FONT_STYLE_ALPHA_HIGH)
                lv[1] = static_cast<uint8_t>(std::max<uint32_t>(lv[1], hist.Percentile(1, lo, 90)));
            if (style & FONT_STYLE_COLOR_HIGH)
                lv[3] = static_cast<uint8_t>(std::max<uint32_t>(lv[3], hist.Percentile(hi, 255, 95)));
        }
    }
    // Has to be set before the ranges are profiled below, since ComputeProfile compares pixels
    // with it. Levels 0 and 255 give 127.
    font->m_threshold = static_cast<uint8_t>((lv[0] + lv[1]) / 2);
    lv[1] = std::max(lv[1], lv[0]);
    lv[3] = std::max(lv[3], lv[2]);
    for (Range* range : font->m_ranges)
        if (range->state == RANGE_LOADED || range->state == RANGE_MEMORY)
            ProfileRange(font, range);
    // Both divisions round up: height 24 gives a spacing of 1 and a space width of 6, height 25
    // gives 2 and 7.
    if (style & FONT_STYLE_SPACING)
        font->m_spacing = (font->m_height + 23) / 24;
    if (style & FONT_STYLE_SPACE_WIDTH)
        font->m_spaceWidth = (font->m_height + 3) / 4;
    font->m_dirty = 0;
}

void PrepareFont(CGrFont* font) {
    if (font->m_dirty)
        ComputeMetrics(font);
}

// desc is {maximum width, height}. The font joins s_fonts and the page cache's users here, and its
// destructor undoes both.
HGrFont MakeFont(uint32_t style, const uint32_t desc[2], const uint8_t levels[4]) {
    ASSERT(PropIsInteractive());
    auto* font = new CGrFont;
    font->m_serial = ++s_fontSerial;
    font->m_maxWidth = desc[0];
    font->m_height = desc[1];
    font->m_style = style;
    std::copy(levels, levels + 4, font->m_levels);
    s_fonts.push_back(font);
    IGrFontPageCacheAddUser();
    return reinterpret_cast<HGrFont>(HandleCreate(font, "HGrFont", GR_KEY_FONT, nullptr, nullptr));
}

}  // namespace GrFontDetail

// ---- Layout ----

namespace GrFontDetail {

// One character of a laid-out text.
struct LayoutStep {
    bool skipped;  // an underscore that marks the next character
    bool marked;   // underlined by a preceding underscore mark
    const FntGlyphInfo* glyph;
    const Range* range;
    uint32_t x;       // where the glyph is drawn
    uint32_t extent;  // of the text up to and including this character
};

// Places characters one at a time, in the font's own pixel units. m_edge holds, for each quarter
// of the cell height, the column up to which earlier glyphs and their gap reach, so a letter may
// slide under its neighbour where the quarters leave room. Steps must be fed in text order, since
// each builds on the pen, edges and pending mark left by the one before.
class Layout {
public:
    Layout(CGrFont* font, uint32_t flags)
        : m_font(font), m_flags(flags), m_gap(font->m_spacing + (flags & 0x01 ? 1 : 0)) {}

    void Step(uint32_t code, LayoutStep* step) {
        *step = LayoutStep{};
        // The first underscore only marks what follows. A second one straight after it fails the
        // m_markNext test and is laid out as a marked character, so a doubled underscore shows
        // one.
        if ((m_flags & 0x02) && code == '_' && !m_markNext) {
            m_markNext = true;
            step->skipped = true;
            step->extent = m_extent;
            step->x = m_x;
            return;
        }
        step->marked = m_markNext;
        m_markNext = false;
        Range* range = nullptr;
        const FntGlyphInfo* q = FindGlyph(m_font, code, &range);
        if (!q) {
            // A space starts beyond everything drawn so far and levels the edges. With the pen at
            // 10, edges 12, 14, 9, 11 and a space width of 6, it is placed at 14 and the pen moves
            // to 20.
            uint32_t m = std::max({m_x, m_edge[0], m_edge[1], m_edge[2], m_edge[3]});
            step->x = m;
            m_x = m + m_font->m_spaceWidth;
            std::fill(m_edge, m_edge + 4, m_x);
            m_extent = std::max(m_extent, m_x);
            step->extent = m_extent;
            // Stops the next letter from adding a leading gap on top of the space.
            m_previous = true;
            return;
        }
        const bool h = q->hasBands != 0;
        // A banded letter leaves its gap behind it, so a leading gap is needed only after a glyph
        // without bands.
        const uint32_t g = (h && !m_previous) ? m_gap : 0;
        if (!h && !m_previous) {
            m_x = std::max(m_x, m_edge[0]) + g;
        } else {
            uint32_t r = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                if (!q->width[i])
                    continue;
                // Finds the smallest pen position that keeps ink clear in each inked quarter: edge
                // 11 and left 3 ask for 8. When left exceeds the edge, the difference would wrap
                // below zero, so the edge itself is used.
                m_x = std::max(m_x, q->left[i] > m_edge[i] ? m_edge[i] : m_edge[i] - q->left[i]);
                r = std::max(r, q->left[i] + q->width[i]);
            }
            m_x += g;
            // Limits the tucking to a third of the glyph's right extent, in empty quarters too.
            // With an extent of 9 and an edge of 11, the pen can't go below 8. Edges smaller than
            // t are passed over because the subtraction would wrap.
            const uint32_t t = r / 3;
            for (uint32_t i = 0; i < 4; ++i)
                if (m_edge[i] >= t)
                    m_x = std::max(m_x, m_edge[i] - t);
        }
        step->x = m_x;
        step->glyph = q;
        step->range = range;
        const uint32_t a = h ? m_gap : (m_flags & 0x01 ? 1 : 0);
        // Moving the pen after step->x is recorded builds the trailing gap into the edges. A first
        // letter with gap 2, left 1 and width 8 is drawn at 0 and leaves edge 2 + 1 + 8 = 11, two
        // columns past its ink.
        m_x += a;
        if (h) {
            for (uint32_t i = 0; i < 4; ++i)
                m_edge[i] = std::max(m_edge[i] + a, m_x + (q->width[i] ? q->left[i] + q->width[i] : 0));
        } else {
            m_edge[0] = std::max(m_edge[0] + a, m_x + q->width[0]);
            // Without bands the glyph blocks all four quarters alike, so one edge stands for all.
            std::fill(m_edge + 1, m_edge + 4, m_edge[0]);
        }
        // Never shrinks, which lets GrFontMeasure stop at the first character that passes the
        // limit.
        m_extent = std::max({m_extent, m_x, m_edge[0], m_edge[1], m_edge[2], m_edge[3]});
        step->extent = m_extent;
        m_previous = h;
    }

private:
    CGrFont* m_font;
    uint32_t m_flags;
    uint32_t m_gap;
    uint32_t m_x = 0;
    uint32_t m_edge[4] = {};
    uint32_t m_extent = 0;
    bool m_previous = true;
    bool m_markNext = false;
};

// Stops at a terminator or at length, whichever comes first, so length may be a mere upper bound
// for terminated text.
uint32_t TextLength(const char16_t* text, uint32_t length) {
    uint32_t n = 0;
    while (n < length && text[n])
        ++n;
    return n;
}

// x1 is exclusive and is clipped to the width; a row outside the image draws nothing.
void DrawLine(std::vector<uint8_t>* coverage, uint32_t width, uint32_t height, uint32_t row, uint32_t x0,
              uint32_t x1) {
    if (row >= height)
        return;
    for (uint32_t x = x0; x < std::min(x1, width); ++x)
        (*coverage)[row * width + x] = 0xFF;
}

}  // namespace GrFontDetail

// ---- Interface ----

HGrFont GrFontCreate(uint32_t flag, const uint32_t desc[2]) {
    static constexpr uint8_t DEFAULT_LEVELS[4] = {0x00, 0xFF, 0xFF, 0xFF};
    // A nonzero flag sets every style bit, so the levels are measured from the glyphs. With 0x30
    // only the spacing and space width are derived, and the default levels stay.
    return GrFontDetail::MakeFont(flag ? 0xFFFFFFFFu : 0x30u, desc, DEFAULT_LEVELS);
}

// Only records the range. The file is opened when FindGlyph first meets one of its codes, so a bad
// path shows up then and not here.
void GrFontAddFile(HGrFont font, uint32_t first, uint32_t end, const char16_t* path) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    auto* range = new GrFontDetail::Range;
    range->state = GrFontDetail::RANGE_FILE;
    range->first = first;
    range->end = end;
    range->path = path ? path : u"";
    fontPtr->m_ranges.push_back(range);
}

bool GrFontAddMemory(HGrFont font, uint32_t first, const uint8_t* data, uint32_t bytes) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    auto* range = new GrFontDetail::Range;
    range->state = GrFontDetail::RANGE_MEMORY;
    range->first = first;
    range->data.assign(data, data + bytes);
    uint32_t next = first;
    // The end isn't known beforehand, so indexing may run to 0x10000 and reports where it stopped.
    // The index passed is the slot the range takes when it is pushed afterwards.
    if (!FntIndexRange(range->data.data(), bytes, first, 0x10000,
                       static_cast<uint32_t>(fontPtr->m_ranges.size()), &range->glyphs, &next)) {
        // A failed range is still added, covering one code, so that range indices keep following
        // the order of the add calls.
        range->end = first + 1;
        GrFontDetail::FailRange(range);
        fontPtr->m_ranges.push_back(range);
        return false;
    }
    range->end = next;
    fontPtr->m_ranges.push_back(range);
    fontPtr->m_dirty = 1;
    return true;
}

void GrFontGetDesc(uint32_t desc[2], HGrFont font) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    desc[0] = fontPtr->m_maxWidth;
    desc[1] = fontPtr->m_height;
}

void GrFontGetMetrics(uint32_t metrics[2], HGrFont font) {
    GrFontGetDesc(metrics, font);
}

void GrFontMeasure(HGrFont font, const char16_t* text, uint32_t length, float maxWidth, float height,
                   uint32_t flags, uint32_t* outChars, float* outWidth) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT(outChars || outWidth);
    GrFontDetail::PrepareFont(fontPtr);
    // Converts maxWidth to font pixels, rounded to nearest: font height 24, drawn height 12 and
    // maxWidth 50 give 100.5, so the limit is 100. The clamp matters because converting a double
    // outside the range of uint32_t is undefined.
    double quotient = (height * 0.5 + static_cast<double>(fontPtr->m_height) * maxWidth) / height;
    uint32_t limit =
        quotient >= 4294967296.0 ? 0xFFFFFFFFu : (quotient <= 0 ? 0u : static_cast<uint32_t>(quotient));
    length = GrFontDetail::TextLength(text, length);
    GrFontDetail::Layout layout(fontPtr, flags);
    uint32_t chars = 0, extent = 0;
    for (; chars < length; ++chars) {
        GrFontDetail::LayoutStep step;
        layout.Step(text[chars], &step);
        // The character that passes the limit is not counted, and extent stays at that of the last
        // one that fitted.
        if (step.extent > limit)
            break;
        extent = step.extent;
    }
    if (outChars)
        *outChars = chars;
    if (outWidth)
        *outWidth = static_cast<float>(extent) * height / static_cast<float>(fontPtr->m_height);
}

void GrFontClose(HGrFont font) {
    GrFontDetail::FontFromHandle(font);
    HandleClose(reinterpret_cast<HandleRec*>(font));
}

namespace GrFontDetail {
// Drops data and glyph tables but keeps path and bounds, so LoadRange can read the range again. It
// must not run while LayoutStep results are in use, as they point to ranges whose data is emptied
// here. The unsigned difference stays right when the millisecond clock wraps.
void UnloadRangesIdleFor(uint32_t ms) {
    for (CGrFont* font : s_fonts) {
        for (Range* range : font->m_ranges) {
            if (range->state == RANGE_LOADED && s_frameTime - range->lastUse >= ms) {
                range->data.clear();
                range->data.shrink_to_fit();
                range->glyphs.Clear();
                range->state = RANGE_UNLOADED;
            }
        }
    }
}
}  // namespace GrFontDetail

void GrFontUnloadIdle() {
    // The extra millisecond makes the test strict: a range idle for exactly GR_FONT_IDLE_MS stays.
    GrFontDetail::UnloadRangesIdleFor(GR_FONT_IDLE_MS + 1);
}

void GrFontTrimCache() {
    // Ranges read this frame stay; the next look-up reads any other again.
    GrFontDetail::UnloadRangesIdleFor(1);
}

namespace GrFontDetail {

constexpr uint32_t FONT_BUSY_MODELS = 51;
constexpr uint32_t FONT_FREQUENT_LIMIT = 800;
constexpr uint32_t FONT_FRAME_GAP_MS = 101;

uint32_t s_modelsThisFrame;
uint32_t s_busyFrames;
uint32_t s_accumulated;
bool s_hadFrame;

void GlyphEndFrame() {
    FntColorAge(false);
}
void GlyphCacheEmpty() {
    FntColorAge(true);
}
// Initialised for its side effect: the comma expression stores the three callbacks in the device's
// steps during static initialisation, and the bool only gives it something to initialise.
const bool s_fontStepsSet =
    (IGrDeviceSteps()->fontEndFrame = GrFontEndFrame, IGrDeviceSteps()->glyphEndFrame = GlyphEndFrame,
     IGrDeviceSteps()->glyphCacheEmpty = GlyphCacheEmpty, true);

}  // namespace GrFontDetail

void IGrFontCountModel() {
    ++GrFontDetail::s_modelsThisFrame;
}

void GrFontEndFrame() {
    using namespace GrFontDetail;
    IGrPerfAddCounter(GR_COUNTER_TEXT, IGrFontPageSheetCount());
    uint32_t n = s_modelsThisFrame;
    s_modelsThisFrame = 0;
    // Busy frames raise the count by one and quieter frames lower it, down to zero. Two frames of
    // 60 models from a count of zero add 0 and then 60 to the total.
    if (n < FONT_BUSY_MODELS) {
        if (s_busyFrames)
            --s_busyFrames;
    } else {
        if (!s_busyFrames)
            n = 0;  // the first busy frame is forgiven
        ++s_busyFrames;
    }
    const uint32_t now = TimeGetMs();
    s_accumulated += n;
    if (s_accumulated < FONT_FREQUENT_LIMIT) {
        if (!s_hadFrame || now - s_frameTime < FONT_FRAME_GAP_MS) {
            if (s_accumulated)
                --s_accumulated;
        } else {
            s_accumulated = 0;
        }
    } else {
        s_accumulated = 0;
    }
    s_hadFrame = true;
    // Replaced only after the gap test above has used the old value. Look-ups until the next frame
    // ends stamp their ranges with this time.
    s_frameTime = now;
}

// Sets the clock that range stamps and idle checks use, until the next GrFontEndFrame overwrites
// it.
void IGrFontSetFrameTime(uint32_t ms) {
    GrFontDetail::s_frameTime = ms;
}

// Works in two passes, because the image width is known only once the whole text is laid out.
// coverage holds one byte per pixel, row by row, at the font's own height.
void IGrFontRasterize(HGrFont font, const char16_t* text, uint32_t length, uint32_t flags,
                      std::vector<uint8_t>* coverage, uint32_t* width, uint32_t* height) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    GrFontDetail::PrepareFont(fontPtr);
    length = GrFontDetail::TextLength(text, length);
    std::vector<GrFontDetail::LayoutStep> steps(length);
    GrFontDetail::Layout layout(fontPtr, flags);
    uint32_t extent = 0;
    for (uint32_t i = 0; i < length; ++i) {
        layout.Step(text[i], &steps[i]);
        extent = steps[i].extent;
    }
    const uint32_t w = extent, h = fontPtr->m_height;
    coverage->assign(static_cast<size_t>(w) * h, 0);
    for (const GrFontDetail::LayoutStep& step : steps) {
        if (!step.glyph)
            continue;
        FntRle rle;
        if (!rle.Begin(step.range->data.data(), static_cast<uint32_t>(step.range->data.size()),
                       step.glyph->offset))
            continue;
        const uint32_t pixels = rle.Width() * rle.Height();
        for (uint32_t i = 0; i < pixels; ++i) {
            uint8_t level = 0;
            if (!rle.ReadPixel(&level))
                break;
            // Glyph pixels outside the text's cell are dropped.
            uint32_t row = rle.Top() + i / rle.Width(), col = step.x + i % rle.Width();
            if (level && row < h && col < w) {
                uint8_t& texel = (*coverage)[static_cast<size_t>(row) * w + col];
                // Tucked letters can share columns, so the stronger value wins and a later glyph
                // can't erase an earlier one.
                texel = std::max(texel, level);
            }
        }
    }
    const bool underline = (flags & GR_FONT_UNDERLINE) != 0;
    // With a height of 0, h - 1 would wrap.
    if (h) {
        // A full underline already covers the row where the marks would go.
        if ((flags & GR_FONT_UNDERSCORE_MARK) && !underline) {
            for (const GrFontDetail::LayoutStep& step : steps) {
                if (!step.marked || !step.glyph)
                    continue;
                FntRle rle;
                if (rle.Begin(step.range->data.data(), static_cast<uint32_t>(step.range->data.size()),
                              step.glyph->offset))
                    GrFontDetail::DrawLine(coverage, w, h, h - 1, step.x, step.x + rle.Width());
            }
        }
        if (underline)
            GrFontDetail::DrawLine(coverage, w, h, h - 1, 0, w);
        if (flags & GR_FONT_STRIKE)
            GrFontDetail::DrawLine(coverage, w, h, h / 2, 0, w);
    }
    *width = w;
    *height = h;
}

uint32_t IGrFontRangeState(HGrFont font, uint32_t rangeIndex) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr && rangeIndex < fontPtr->m_ranges.size());
    return fontPtr->m_ranges[rangeIndex]->state;
}

// The levels are those left by ComputeMetrics, so they reflect just the ranges loaded by now.
void IGrFontGetLayoutMetrics(HGrFont font, uint32_t* spacing, uint32_t* spaceWidth, uint32_t* threshold,
                             uint8_t levels[4]) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    GrFontDetail::PrepareFont(fontPtr);
    *spacing = fontPtr->m_spacing;
    *spaceWidth = fontPtr->m_spaceWidth;
    *threshold = fontPtr->m_threshold;
    std::copy(fontPtr->m_levels, fontPtr->m_levels + 4, levels);
}

bool IGrFontGetProfile(HGrFont font, uint32_t code, uint32_t left[4], uint32_t width[4], uint32_t* hasBands) {
    GrFontDetail::CGrFont* fontPtr = GrFontDetail::FontFromHandle(font);
    ASSERT(fontPtr);
    GrFontDetail::Range* range = nullptr;
    GrFontDetail::FindGlyph(fontPtr, code, &range);  // loads the glyph's range first
    // Loading may have marked the font dirty. Preparing it here redoes the profiles with the new
    // threshold before the second look-up reads them.
    GrFontDetail::PrepareFont(fontPtr);
    const FntGlyphInfo* info = GrFontDetail::FindGlyph(fontPtr, code, &range);
    if (!info)
        return false;
    std::copy(info->left, info->left + 4, left);
    std::copy(info->width, info->width + 4, width);
    *hasBands = info->hasBands;
    return true;
}
