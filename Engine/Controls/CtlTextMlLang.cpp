// The mark-up tag language: tag and parameter tables, the value syntax, the style a stack of open
// tags makes, the layout of runs, images and bullets, and the diagnostics of malformed tags.
// Decoded texts come from the archive and the server, so every malformed tag is logged and skipped
// and nothing reads past the text's terminator.
#include "Engine/Controls/CtlTextMlInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace CtlTextMl {

namespace {

// Each of these messages takes its context last, as a pointer into the decoded text that runs on
// to the terminator. CtlTextMlReport shortens it by cutting the formatted line after the first
// ">", so the wording ahead of the context must stay free of that character.
constexpr const char16_t* M1 = u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".";
constexpr const char16_t* S1 =
    u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
    u"\"%s\".";
constexpr const char16_t* S2 =
    u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
constexpr const char16_t* S3 =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
constexpr const char16_t* S4 =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
constexpr const char16_t* S5 =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
constexpr const char16_t* S6 = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
constexpr const char16_t* S7 =
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".";
constexpr const char16_t* C1 =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
    u"Example: "
    u"\"(200, 100)\" Context: \"%s\".";
constexpr const char16_t* C2 =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u dimension(s) "
    u"could be parsed out. Context: \"%s\".";
constexpr const char16_t* C3 =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's end "
    u"was "
    u"not found after %u dimensions were parsed out. Context: \"%s\".";
constexpr const char16_t* C4 =
    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could not be "
    u"found. Context: \"%s\".";
constexpr const char16_t* U1 =
    u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should be a "
    u"set "
    u"of six hex digits. Both upper and lower case letters are accepted. Example of a correct number: "
    u"\"#32F00d\". Context: \"%s\".";
constexpr const char16_t* U2 =
    u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text for "
    u"an "
    u"unsigned integer. If this is because of a numerical substitution being made during text decoding, "
    u"please "
    u"use \"[nosep]\" to remove these digit serperators. Context: \"%s\".";
constexpr const char16_t* I1 =
    u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
    u"specifying the artwork size. Context: \"%s\".";
constexpr const char16_t* I2 =
    u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a file "
    u"ID. "
    u"Only one will be used. Context: \"%s\".";
constexpr const char16_t* I3 =
    u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image filenames "
    u"have been specified (max image index = %u). Context: \"%s\".";
constexpr const char16_t* I4 =
    u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in this "
    u"client's archive. Context: \"%s\".";
constexpr const char16_t* I5 =
    u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
    u"specified. "
    u"Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".";
constexpr const char16_t* I6 =
    u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
    u"\"size=(32,32)\" Context: \"%s\".";
constexpr const char16_t* I7 =
    u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
    u"Context: "
    u"\"%s\".";

// The code holds a TAG_ number plus the TAG_OPEN or TAG_CLOSE bits. A code with neither bit stands
// alone: HandleTag acts on it at once and it never joins the stack of open tags.
struct Tag {
    const char16_t* name;
    uint32_t code;
};
// When several names fit, the first wins: "<brx" before "<br" before "<b".
constexpr Tag TAGS[] = {
    {u"<brx", TAG_BRX},
    {u"<br", TAG_BR},
    {u"<img", TAG_IMG},
    {u"<p", TAG_P},
    {u"<quote", TAG_QUOTE},
    {u"<a", TAG_OPEN | TAG_A},
    {u"</a", TAG_CLOSE | TAG_A},
    {u"<b", TAG_OPEN | TAG_B},
    {u"</b", TAG_CLOSE | TAG_B},
    {u"<c", TAG_OPEN | TAG_C},
    {u"</c", TAG_CLOSE | TAG_C},
    {u"<font", TAG_OPEN | TAG_FONT},
    {u"</font", TAG_CLOSE | TAG_FONT},
    {u"<indent", TAG_OPEN | TAG_INDENT},
    {u"</indent", TAG_CLOSE | TAG_INDENT},
    {u"<li", TAG_OPEN | TAG_LI},
    {u"</li", TAG_CLOSE | TAG_LI},
    {u"<u", TAG_OPEN | TAG_U},
    {u"</u", TAG_CLOSE | TAG_U},
    {u"<s", TAG_OPEN | TAG_S},
    {u"</s", TAG_CLOSE | TAG_S},
};

// Picks the converter in ConvertParamSeries; colours and unsigned values share one value syntax
// and differ only in the message logged on failure.
enum ParamType : uint32_t { TYPE_ALIGNMENT, TYPE_COORDINATE, TYPE_UNSIGNED, TYPE_COLOR, TYPE_TEXT };
struct Param {
    const char16_t* name;
    ParamType type;
};
// Row order must follow the PARAM_ constants, because the row index serves as the parameter id and
// as its bit in TagParams::specified. The bare "=" row matches a value that directly follows the
// tag name: in "<a=5>" the text left after "<a" is "=5".
constexpr Param PARAMS[TAG_PARAMS] = {
    {u"halign=", TYPE_ALIGNMENT},    {u"artSize=", TYPE_COORDINATE}, {u"consumeV=", TYPE_UNSIGNED},
    {u"fileId=", TYPE_UNSIGNED},     {u"color=", TYPE_COLOR},        {u"size=", TYPE_COORDINATE},
    {u"hoverColor=", TYPE_COLOR},    {u"textFlow=", TYPE_UNSIGNED},  {u"viewPos=", TYPE_COORDINATE},
    {u"viewSize=", TYPE_COORDINATE}, {u"=", TYPE_UNSIGNED},          {u"text=", TYPE_TEXT},
};

struct NamedColorRow {
    const char16_t* name;
    GrColor color;
};
constexpr NamedColorRow NAMED_COLORS[] = {
    {u"CinName", 0xFFFFD373},       {u"ItemCommon", 0xFFFFFFFF}, {u"ItemEnhance", 0xFFA0F5F8},
    {u"ItemUncommon", 0xFFB38AEC},  {u"ItemRare", 0xFFFFD24F},   {u"ItemUnique", 0xFF00FF00},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"ItemDull", 0xFFA0A0A0},   {u"ItemBasic", 0xFFFFFFFF},
    {u"ItemBonus", 0xFFA0F5F8},     {u"ItemAssign", 0xFF6CC16D}, {u"ItemCustom", 0xFFA0A0A0},
    {u"ItemRestrict", 0xFFF67D4D},  {u"ItemSell", 0xFFFFFF00},   {u"Label", 0xFFFFEAB8},
    {u"Quest", 0xFF00FF00},         {u"SkillDull", 0xFFA0A0A0},  {u"Warning", 0xFFED0002},
};

constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t IMAGE_TEXTURE_ARG = 410;

bool IsBlank(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

// Only the letters A to Z are folded; other characters must match exactly.
char16_t Fold(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
}

// The length of name when text starts with it (ignoring case), else 0; stops at text's terminator.
uint32_t MatchPrefix(const char16_t* text, const char16_t* name) {
    uint32_t i = 0;
    for (; name[i]; ++i) {
        // The terminator test comes before the comparison, so a text shorter than the name ends
        // the match without a read beyond it.
        if (!text[i] || Fold(text[i]) != Fold(name[i]))
            return 0;
    }
    return i;
}

// The terminator also gives -1, so loops over digits stop at the end of the text without a test of
// their own.
int32_t HexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// Recovery after a bad parameter: the blank or ">" is left in place, so ConvertParamSeries can go
// on with the next parameter or end the tag.
const char16_t* SkipToBlankOrClose(const char16_t* p) {
    while (*p && *p != u'>' && !IsBlank(*p))
        ++p;
    return p;
}

// A "@" or "$" name: up to NAME_CHARS characters ended by a blank, ">" or the end.
bool ReadName(const char16_t* p, char16_t name[NAME_CHARS + 1], const char16_t** end) {
    uint32_t n = 0;
    while (p[n] && p[n] != u'>' && !IsBlank(p[n])) {
        // The length is tested before the store, so a name of exactly NAME_CHARS characters passes
        // and still leaves room for the terminator, while one more character fails the whole name
        // instead of shortening it.
        if (n == NAME_CHARS)
            return false;
        name[n] = p[n];
        ++n;
    }
    name[n] = 0;
    *end = p + n;
    return n != 0;
}

bool ConvertAlignment(const char16_t* p, uint32_t* value, const char16_t** end) {
    static constexpr struct {
        const char16_t* name;
        uint32_t value;
    } NAMES[] = {{u"center", HALIGN_CENTER}, {u"left", HALIGN_LEFT}, {u"right", HALIGN_RIGHT}};
    for (const auto& n : NAMES) {
        const uint32_t length = MatchPrefix(p, n.name);
        // The word must end here, so "left" is taken but "leftmost" is not. On failure neither the
        // value nor the end is written.
        if (length && (!p[length] || p[length] == u'>' || IsBlank(p[length]))) {
            *value = n.value;
            *end = p + length;
            return true;
        }
    }
    return false;
}

// A double-quoted text, or the text up to the next ">"; at most TEXT_CHARS - 1 characters are kept.
bool ConvertText(const char16_t* p, char16_t out[TEXT_CHARS], const char16_t** end) {
    const bool quoted = *p == u'"';
    if (quoted)
        ++p;
    uint32_t kept = 0;
    // A quoted text may hold ">". An unquoted one keeps its blanks and swallows the rest of the
    // tag, so it has to be the last parameter. Characters beyond the limit are still consumed,
    // which leaves the parser behind the whole text and not in the middle of it.
    while (*p && (quoted ? *p != u'"' : *p != u'>')) {
        if (kept < TEXT_CHARS - 1)
            out[kept++] = *p;
        ++p;
    }
    out[kept] = 0;
    if (quoted) {
        // The text ran out before the closing quote; the end stays unset and the caller skips
        // ahead on its own.
        if (*p != u'"')
            return false;
        ++p;
    }
    *end = p;
    return true;
}

// The layout state of one walk over a text.
struct Float {
    // An image at the left or right edge with text running beside it. The lower edge, rect.y0,
    // decides when it is dropped; a nonzero textFlow also ends the current line at that moment.
    uint32_t textFlow;
    GrRect rect;
    bool left;
};

// The parameters are kept with the tag because ComputeStyle rebuilds the style from the whole
// stack each time.
struct OpenTag {
    uint32_t code;
    TagParams params;
};

// y grows upwards: m_area.y1 is the top of the room still free and sinks as lines are used, while
// m_area.y0 is its lower limit. The pen is relative to m_area's left and top edges, so code that
// moves an edge has to adjust or reset the pen where text already stands on the line.
class CMarkup {
public:
    explicit CMarkup(const MarkupArgs& args) : m_args(args) {
        m_area = args.rect;
        m_end = args.text + StrLen(args.text);
        m_style = *args.baseStyle;
        m_lineHeight = args.baseLineHeight;
    }

    void Run();

private:
    float Pitch() const { return m_lineHeight + 2.0f; }
    void Grow(const GrRect& r) {
        // Rejects inverted rectangles, such as the {1, 1, 0, 0} that Text hands to the run
        // callback as "nothing laid out".
        if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
            return;
        if (!m_hasBounds) {
            m_bounds = r;
            m_hasBounds = true;
            return;
        }
        m_bounds.x0 = std::min(m_bounds.x0, r.x0);
        m_bounds.y0 = std::min(m_bounds.y0, r.y0);
        m_bounds.x1 = std::max(m_bounds.x1, r.x1);
        m_bounds.y1 = std::max(m_bounds.y1, r.y1);
    }
    // The current line ends: the next starts below it by the given height.
    void BreakLine(float height) {
        // The pen's y is zero or negative, so adding it first goes down to the line the last run
        // ended on. With y1 = 500, a pen at -32 and a height of 16, the next line starts at 452.
        m_area.y1 = m_area.y1 + m_pen[1] - height;
        m_pen[0] = 0.0f;
        m_pen[1] = 0.0f;
    }
    void ComputeStyle();
    void Text(const char16_t* text, uint32_t count);
    bool ReleaseFloats();
    void RestoreEdges();
    void HandleTag();
    void TagImage(const TagParams& params, const char16_t* context);
    void PlaceBullet(const TagParams& params);

    // Held by reference, so the caller's arguments must outlive the walk.
    const MarkupArgs& m_args;
    const char16_t* m_text = nullptr;
    const char16_t* m_end = nullptr;
    // The room left for text: the caller's rectangle narrowed by indents and floats and lowered by
    // the lines already used.
    GrRect m_area;
    float m_pen[2] = {0.0f, 0.0f};
    TextMlStyle m_style;
    // Starts true so that Run computes the style and line height before it handles the first run
    // or tag.
    bool m_styleChanged = true;
    float m_lineHeight;
    // The sum of the indent shifts so far. RestoreEdges starts again from the caller's rectangle
    // and needs it to put the indent back.
    float m_indentShift = 0.0f;
    // Characters after a quote tag that Run still has to lay out without looking for tags.
    uint32_t m_literal = 0;
    bool m_stopped = false;
    GrRect m_bounds = {0, 0, 0, 0};
    bool m_hasBounds = false;
    TArray<OpenTag> m_tags{16};
    TArray<Float> m_floats{8};
};

void CMarkup::ComputeStyle() {
    // Taken before the style is reset, since the edge moves only by the difference in levels. On
    // the first call this is the base style's own indent, which therefore shifts nothing.
    const uint32_t oldIndent = m_style.indent;
    m_style = *m_args.baseStyle;
    // Tags apply in the order they were opened, so the innermost colour or font wins. When it
    // closes, the rebuild brings the outer one back without any saved state.
    for (const OpenTag& tag : m_tags) {
        const TagParams& p = tag.params;
        switch (tag.code & TAG_CODE_MASK) {
            case TAG_A:
                m_style.inAnchor = 1;
                m_style.anchorId = p.Has(PARAM_VALUE) ? p.value : ANCHOR_NONE;
                if (p.Has(PARAM_COLOR)) {
                    m_style.anchorColor = p.color;
                    m_style.anchorHoverColor = HoverColor(p.color);
                }
                // Comes after the colour, because a colour alone derives its own hover colour and
                // an explicit one has to replace it.
                if (p.Has(PARAM_HOVER_COLOR))
                    m_style.anchorHoverColor = p.hoverColor;
                // Without a text parameter the field is cleared, or an anchor would keep the text
                // of the base style or of an anchor still open around it.
                if (p.Has(PARAM_TEXT))
                    StrCopy(m_style.anchorText, p.text, TEXT_CHARS);
                else
                    m_style.anchorText[0] = 0;
                break;
            case TAG_B:
                m_style.textFlags |= 0x01;
                break;
            case TAG_U:
                m_style.textFlags |= 0x100;
                break;
            case TAG_S:
                m_style.textFlags |= 0x80;
                break;
            case TAG_C:
                // A colour tag without a value means white, not 0, which would stand for the text
                // style's own colour.
                m_style.textColor = p.Has(PARAM_VALUE) ? p.value : 0xFFFFFFFFu;
                break;
            case TAG_FONT:
                m_style.textStyle = p.Has(PARAM_VALUE) ? int32_t(p.value) : FRAME_TEXT_STYLE_DEFAULT;
                break;
            case TAG_INDENT:
            case TAG_LI:
                ++m_style.indent;
                break;
            default:
                break;
        }
    }
    // Three base line heights for each level: with a base of 16, going from no level to two moves
    // the edge by 96, and closing both moves it back by 96. The base height is used instead of the
    // current font's, so a font change between opening and closing cannot leave a remainder.
    const float shift = 3.0f * m_args.baseLineHeight * (float(m_style.indent) - float(oldIndent));
    m_area.x0 += shift;
    m_indentShift += shift;
    m_lineHeight = m_style.textStyle == FRAME_TEXT_STYLE_DEFAULT
                       ? m_args.baseLineHeight
                       : FrameTextStyleGetFontHeight(m_style.textStyle);
    m_styleChanged = false;
}

void CMarkup::RestoreEdges() {
    m_area.x0 = m_args.rect.x0 + m_indentShift;
    m_area.x1 = m_args.rect.x1;
    m_area.y0 = m_args.rect.y0;
    // Each float still held narrows the room again, and the highest lower edge among them becomes
    // the limit, as it is the first one the text will reach. The top edge, y1, is left alone
    // because it records the progress of the text.
    for (const Float& f : m_floats) {
        if (f.left)
            m_area.x0 = std::max(m_area.x0, f.rect.x1);
        else
            m_area.x1 = std::min(m_area.x1, f.rect.x0);
        m_area.y0 = std::max(m_area.y0, f.rect.y0);
    }
}

// Drops the floats whose lower edge the text has reached; true when one was dropped.
bool CMarkup::ReleaseFloats() {
    bool removed = false;
    bool endLine = false;
    // Runs backwards because deleting an entry moves the later ones down.
    for (uint32_t i = m_floats.Count(); i--;) {
        // m_area.y0 is the nearest lower edge, so this drops the floats that set it. With lower
        // edges at 400 and 350 only the first goes, and RestoreEdges then lowers the limit to 350.
        // A float that reaches below the caller's rectangle is not dropped, since the limit there
        // is the rectangle's own edge. The callers decide whether the text has come that far.
        if (m_floats[i].rect.y0 >= m_area.y0) {
            endLine |= m_floats[i].textFlow != 0;
            m_floats.DeleteOrdered(i);
            removed = true;
        }
    }
    if (!removed)
        return false;
    // Text already on the line keeps its place when the left edge moves back.
    const float x0 = m_area.x0;
    RestoreEdges();
    // The pen counts from the left edge, so it grows by what the edge gives back: if the edge
    // moves from 140 to 100, a pen at 10 becomes 50, the same place on the line.
    if (m_pen[0] > 0.0f)
        m_pen[0] += x0 - m_area.x0;
    // A line that holds no text yet needs no end.
    if (endLine && m_pen[0] > 0.0f)
        BreakLine(m_lineHeight + 2.0f);
    return true;
}

void CMarkup::Text(const char16_t* text, uint32_t count) {
    while (count && !m_stopped) {
        // Text that went below a float's lower edge no longer flows beside it.
        while (m_area.y1 <= m_area.y0 && m_floats.Count() && ReleaseFloats()) {
        }
        // The caller's rectangle is used up. The flag ends the whole walk, not just this run.
        if (m_area.y1 <= m_args.rect.y0) {
            m_stopped = true;
            return;
        }
        const float pitch = Pitch();
        // One line more than fits completely, so a line that crosses the limit is still laid out.
        // With 100 units of room and a pitch of 18 this gives 5 + 1 = 6 lines, and the run area
        // ends 8 below the limit.
        const float lines = std::floor(std::max(0.0f, m_area.y1 - m_area.y0) / pitch) + 1.0f;
        // The right edge is kept from falling left of the left one when floats on both sides leave
        // no width.
        GrRect runArea = {m_area.x0, m_area.y1 - pitch * lines, std::max(m_area.x0, m_area.x1), m_area.y1};
        GrRect runBounds = {1, 1, 0, 0};
        uint32_t consumed = count;
        m_args.runProc(m_style, runArea, m_pen, &runBounds, &consumed, text, m_args.param);
        // Keeps the text pointer and the unsigned count in range if the callback reports more than
        // it was given.
        consumed = std::min(consumed, count);
        Grow(runBounds);
        if (consumed && text[consumed - 1] == u'\n') {
            m_pen[0] = 0.0f;
            m_area.y1 -= pitch;
        }
        text += consumed;
        count -= consumed;
        // Tests the lower edge of the line after the current one. With y1 = 500, a pen at -36, a
        // line height of 16 and a pitch of 18 that edge is 500 - 36 - 18 - 16 = 430, so the line
        // fits if the limit is 430 or lower.
        const bool nextFits = m_area.y1 + m_pen[1] - pitch - m_lineHeight >= m_area.y0;
        if (count) {
            // The run area already touched the rectangle's lower edge, or the callback took
            // nothing. Each further pass must then cost a float or stop the walk; otherwise a
            // callback that consumes nothing would keep this loop running for ever.
            if (m_args.rect.y0 >= runArea.y0 || !consumed) {
                // Nothing more fits, unless a float gives the room back.
                if (!m_floats.Count() || !ReleaseFloats())
                    m_stopped = true;
                continue;
            }
            // The run filled the room beside the nearest float but there is space below it, so the
            // float is dropped and the rest is laid out between the restored edges.
            ReleaseFloats();
        } else if (!nextFits) {
            // The run ended on the last line beside a float. Dropping it now lets the next run or
            // image start from the restored edges.
            ReleaseFloats();
        }
    }
}

void CMarkup::PlaceBullet(const TagParams& params) {
    const Bullet& bullet = GetBullet();
    if (!m_args.imageProc || !bullet.material)
        return;
    Vec2 size = bullet.size;
    if ((params.Has(PARAM_HALIGN) || params.Has(PARAM_CONSUME_V)) && params.Has(PARAM_SIZE))
        size = {params.size[0], params.size[1]};
    // HandleTag calls this before ComputeStyle has applied the new list level, so m_area.x0 is
    // still the outer edge. The bullet's right side lands 2.5 line heights from it and the item's
    // text at 3: with a base of 16, at 40 and 48, before the bullet's own offset. Its top is level
    // with the top of the new line.
    const Vec2 position = {m_area.x0 + 2.5f * m_args.baseLineHeight - size.x + bullet.offset.x,
                           m_area.y1 + m_pen[1] - size.y + bullet.offset.y};
    m_args.imageProc(m_style, bullet.material, position, size, bullet.artSize, bullet.viewPos, bullet.size,
                     m_args.param);
    Grow({position.x, position.y, position.x + size.x, position.y + size.y});
}

void CMarkup::TagImage(const TagParams& params, const char16_t* context) {
    if (params.Has(PARAM_VIEW_SIZE) && !params.Has(PARAM_ART_SIZE))
        CtlTextMlReport(I1, context);
    const bool hasValue = params.Has(PARAM_VALUE);
    if (hasValue && params.Has(PARAM_FILE_ID))
        CtlTextMlReport(I2, context);
    HGrMaterial material = nullptr;
    if (hasValue) {
        // The highest index in the message is guarded because imageCount - 1 would wrap round for
        // an empty list.
        if (params.value >= m_args.imageCount) {
            CtlTextMlReport(I3, params.value, m_args.imageCount,
                            m_args.imageCount ? m_args.imageCount - 1 : 0, context);
            return;
        }
        // The caller keeps its own handle; a duplicate is taken so that close() can release the
        // material the same way whether it came from the list or from a file. A null entry leaves
        // the material null, and the image still takes up its room.
        if (HGrMaterial image = m_args.images[params.value])
            material = reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(image)));
    } else if (params.Has(PARAM_FILE_ID)) {
        if (!params.fileId || !ArchiveFileExists(nullptr, params.fileId, 0)) {
            CtlTextMlReport(I4, params.fileId, context);
            return;
        }
        char16_t path[3];
        MakeArchiveFilePath(params.fileId, path);
        material = MaterialFromFile(path, IMAGE_TEXTURE_ARG);
    } else {
        CtlTextMlReport(I5, context);
        return;
    }
    // The returns above hold no material yet; each way out from here on has to call this once.
    auto close = [&] {
        if (material)
            HandleClose(reinterpret_cast<HandleRec*>(material));
    };
    if (!params.Has(PARAM_SIZE)) {
        CtlTextMlReport(I6, context);
        close();
        return;
    }
    const Vec2 size = {params.size[0], params.size[1]};
    // Art and view sizes that are not given fall back to the placement size, and the view starts
    // at the origin, so "size=(32,32)" alone makes all three 32 by 32.
    const Vec2 artSize = params.Has(PARAM_ART_SIZE) ? Vec2{params.artSize[0], params.artSize[1]} : size;
    const Vec2 viewPos = params.Has(PARAM_VIEW_POS) ? Vec2{params.viewPos[0], params.viewPos[1]} : Vec2{0, 0};
    const Vec2 viewSize = params.Has(PARAM_VIEW_SIZE) ? Vec2{params.viewSize[0], params.viewSize[1]} : size;
    const uint32_t halign = params.Has(PARAM_HALIGN) ? params.halign : HALIGN_LEFT;
    if (!(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 && viewSize.y > 0)) {
        CtlTextMlReport(I7, context);
        close();
        return;
    }
    // An image starts on a line of its own, so text already on the line is ended first; an empty
    // line is used as it is.
    if (m_pen[0] > 0.0f)
        BreakLine(m_lineHeight + 2.0f);
    const float top = m_area.y1 + m_pen[1];
    const float x = halign == HALIGN_RIGHT    ? m_area.x1 - size.x
                    : halign == HALIGN_CENTER ? (m_area.x0 + m_area.x1) / 2.0f - size.x / 2.0f
                                              : m_area.x0;
    const GrRect rect = {x, top - size.y, x + size.x, top};
    if (m_args.imageProc)
        m_args.imageProc(m_style, material, {rect.x0, rect.y0}, size, artSize, viewPos, viewSize,
                         m_args.param);
    close();
    Grow(rect);
    // A centred image takes the full width: the text goes on below it and no float is recorded.
    if (halign == HALIGN_CENTER) {
        m_area.y1 -= size.y;
        return;
    }
    if (halign == HALIGN_RIGHT)
        m_area.x1 = std::min(m_area.x1, rect.x0);
    else
        m_area.x0 = std::max(m_area.x0, rect.x1);
    // Raising the limit to the image's lower edge makes Text stop there and call ReleaseFloats,
    // which widens the lines again.
    m_area.y0 = std::max(m_area.y0, rect.y0);
    // The text then starts at the image's lower edge, not beside it. The top meets the limit
    // there, so the next call of Text drops the float before laying anything out.
    if (params.consumeV)
        m_area.y1 -= size.y;
    m_floats.Add({params.Has(PARAM_TEXT_FLOW) ? params.textFlow : 1u, rect, halign != HALIGN_RIGHT});
}

void CMarkup::HandleTag() {
    const char16_t* context = m_text;
    const Tag* tag = nullptr;
    uint32_t length = 0;
    for (const Tag& t : TAGS) {
        if ((length = MatchPrefix(m_text, t.name)) != 0) {
            tag = &t;
            break;
        }
    }
    if (!tag) {
        CtlTextMlReport(M1, context);
        // The unknown tag is skipped together with its ">", so none of it appears as text; one
        // that is never closed takes the rest of the text with it.
        while (*m_text && *m_text != u'>')
            ++m_text;
        if (*m_text)
            ++m_text;
        return;
    }
    OpenTag open;
    open.code = tag->code;
    m_text = ConvertParamSeries(m_text + length, &open.params);
    // The series stops at ">" or at the terminator, so a tag cut off by the end of the text still
    // takes effect.
    if (*m_text) {
        if (*m_text != u'>')
            AssertFailed("L'>' == *text", __FILE__, __LINE__);
        ++m_text;
    }
    const uint32_t code = tag->code & TAG_CODE_MASK;
    // TAG_CLOSE contains the TAG_OPEN bit, so both bits are compared and this test has to come
    // before the one for opening tags.
    if ((tag->code & TAG_CLOSE) == TAG_CLOSE) {
        // Searches from the newest tag and removes only that one, so tags may overlap: after
        // "<b><u></b>" the underline stays open. A closing tag without a partner removes nothing.
        for (uint32_t i = m_tags.Count(); i--;) {
            if ((m_tags[i].code & TAG_CODE_MASK) == code) {
                m_tags.DeleteOrdered(i);
                break;
            }
        }
        m_styleChanged = true;
        return;
    }
    if (tag->code & TAG_OPEN) {
        m_tags.Add(open);
        m_styleChanged = true;
        // The line must end first, because the bullet is placed against the top of the new line.
        if (code == TAG_LI) {
            BreakLine(m_lineHeight);
            PlaceBullet(open.params);
        }
        return;
    }
    switch (code) {
        case TAG_BR:
            BreakLine(m_lineHeight);
            break;
        case TAG_BRX:
            BreakLine(FrameRoundToUnit(1.5f * m_lineHeight));
            break;
        case TAG_P:
            BreakLine(2.0f * m_lineHeight);
            break;
        case TAG_IMG:
            // Without an image callback image tags are passed over entirely: they take no room and
            // add nothing to the bounds.
            if (m_args.imageProc)
                TagImage(open.params, context);
            break;
        case TAG_QUOTE: {
            // A count beyond the text stops at its end.
            const uint32_t remaining = uint32_t(m_end - m_text);
            // "<quote=5>" shows the next five characters as they stand, "<" included; without a
            // value the rest of the text is literal.
            m_literal = open.params.Has(PARAM_VALUE) ? std::min(open.params.value, remaining) : remaining;
            break;
        }
        default:
            break;
    }
}

void CMarkup::Run() {
    m_text = m_args.text;
    while (*m_text && !m_stopped) {
        // A tag's effect is applied before the next tag or run is handled, so an image after
        // "<indent>" already sees the shifted edge.
        if (m_styleChanged)
            ComputeStyle();
        if (m_literal) {
            const uint32_t count = m_literal;
            m_literal = 0;
            Text(m_text, count);
            // Moves on by the full count even if Text stopped early. HandleTag limited the count
            // to the remaining text, so this cannot pass the terminator.
            m_text += count;
            continue;
        }
        if (*m_text == u'<') {
            HandleTag();
            continue;
        }
        const char16_t* stop = m_text;
        while (*stop && *stop != u'<')
            ++stop;
        Text(m_text, uint32_t(stop - m_text));
        m_text = stop;
    }
    // If nothing was laid out, the caller gets an empty rectangle at the top left corner of its
    // area.
    if (m_args.bounds)
        *m_args.bounds =
            m_hasBounds ? m_bounds : GrRect{m_args.rect.x0, m_args.rect.y1, m_args.rect.x0, m_args.rect.y1};
}

}  // namespace

GrColor HoverColor(GrColor color) {
    GrColor result = color & 0xFF000000u;
    // Works on one channel at a time, so a full channel cannot carry into the next: 0xFF0A64F0
    // becomes 0xFF2882FF, where the lowest channel, 240 + 30, stops at 255.
    for (uint32_t shift = 0; shift < 24; shift += 8)
        result |= std::min<uint32_t>(((color >> shift) & 0xFF) + 30, 255) << shift;
    return result;
}

bool NamedColor(const char16_t* name, uint32_t length, GrColor* color) {
    for (const NamedColorRow& row : NAMED_COLORS) {
        // The lengths have to agree because MatchPrefix accepts a longer text: "ItemUniquePvp"
        // (13) would otherwise match the earlier row "ItemUnique" (10).
        if (StrLen(row.name) == length && MatchPrefix(name, row.name) == length) {
            *color = row.color;
            return true;
        }
    }
    return false;
}

// The first character picks the syntax: "#" for six hex digits, "@" for a named colour, "$" for a
// font tag, "0x" for hex and a digit for decimal. The failure results are stored first, so each
// early return leaves them in place.
bool ConvertParamUnsigned(const char16_t* text, uint32_t* value, bool checkSeparators, const char16_t** end) {
    *value = 0xFFFFFFFFu;
    *end = text;
    const char16_t* p = text;
    if (*p == u'#') {
        uint32_t rgb = 0;
        // Exactly six digits are read and the alpha is set to full, so "#32F00d" gives 0xFF32F00D.
        // The loop ends at the first character that is no digit, which includes the terminator.
        for (uint32_t i = 1; i <= 6; ++i) {
            const int32_t digit = HexDigit(p[i]);
            if (digit < 0) {
                CtlTextMlReport(U1, text);
                return false;
            }
            rgb = rgb << 4 | uint32_t(digit);
        }
        *value = 0xFF000000u + rgb;
        *end = p + 7;
        return true;
    }
    if (*p == u'@' || *p == u'$') {
        char16_t name[NAME_CHARS + 1];
        const char16_t* nameEnd = nullptr;
        if (!ReadName(p + 1, name, &nameEnd))
            return false;
        if (*p == u'@') {
            GrColor color = 0;
            if (!NamedColor(name, uint32_t(nameEnd - p - 1), &color))
                return false;
            *value = color;
        } else {
            const int32_t style = FrameTextMlFontTag(name);
            if (style < 0)
                return false;
            *value = uint32_t(style);
        }
        *end = nameEnd;
        return true;
    }
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        uint32_t v = 0;
        uint32_t digits = 0;
        p += 2;
        // Eight digits fill the 32 bits; a ninth is left unread, and the parameter loop then meets
        // it as the start of a new name.
        for (int32_t digit; digits < 8 && (digit = HexDigit(*p)) >= 0; ++p, ++digits)
            v = v << 4 | uint32_t(digit);
        if (!digits)
            return false;
        *value = v;
        *end = p;
        return true;
    }
    if (*p >= u'0' && *p <= u'9') {
        uint32_t v = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p)
            v = v * 10u + uint32_t(*p - u'0');
        // "1,337" yields 1 and the warning, and the parser goes on at ",337". Coordinates turn the
        // check off because a comma separates their two numbers.
        if (checkSeparators && (*p == u',' || *p == u'.'))
            CtlTextMlReport(U2, text);
        *value = v;
        *end = p;
        return true;
    }
    return false;
}

bool ConvertParamCoordinateFloat(const char16_t* text, float out[2], const char16_t** end) {
    out[0] = out[1] = 0.0f;
    const char16_t* p = text;
    if (*p != u'(') {
        CtlTextMlReport(C1, text);
        return false;
    }
    ++p;
    for (uint32_t dims = 0; dims < 2; ++dims) {
        while (IsBlank(*p))
            ++p;
        uint32_t v = 0;
        // The end, ")" and ">" are tested first so that a missing number is reported with the
        // count of those found; "(" followed by ")" reports none.
        if (!*p || *p == u')' || *p == u'>' || !ConvertParamUnsigned(p, &v, false, &p)) {
            CtlTextMlReport(C2, 2u, dims, text);
            return false;
        }
        out[dims] = float(v);
        while (IsBlank(*p))
            ++p;
        if (dims == 0) {
            if (*p != u',') {
                if (!*p || *p == u')' || *p == u'>')
                    CtlTextMlReport(C2, 2u, 1u, text);
                else
                    CtlTextMlReport(C4, text);
                return false;
            }
            ++p;
        }
    }
    // The closing parenthesis may be missing if the tag or the text ends here, so "size=(32,32>"
    // is accepted; anything else in its place fails.
    if (*p == u')')
        ++p;
    else if (*p && *p != u'>') {
        CtlTextMlReport(C3, 2u, 2u, text);
        return false;
    }
    *end = p;
    return true;
}

const char16_t* ConvertParamSeries(const char16_t* text, TagParams* params) {
    // A parameter that is not given reads as zero; TagImage relies on this for consumeV, which it
    // tests without Has.
    memset(params, 0, sizeof(*params));
    const char16_t* p = text;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p || *p == u'>')
            return p;
        uint32_t id = TAG_PARAMS;
        uint32_t length = 0;
        for (uint32_t i = 0; i < TAG_PARAMS; ++i) {
            if ((length = MatchPrefix(p, PARAMS[i].name)) != 0) {
                id = i;
                break;
            }
        }
        if (id == TAG_PARAMS) {
            CtlTextMlReport(S7, p);
            // The character here is neither blank nor ">", so the skip moves on by at least one
            // and the loop cannot stall.
            p = SkipToBlankOrClose(p);
            continue;
        }
        // The first value wins; a repeated parameter never overwrites it.
        if (params->Has(id)) {
            // Its value is then reported as a parameter name of its own and skipped.
            CtlTextMlReport(S1, text);
            p += length;
            continue;
        }
        if (id >= TAG_PARAMS)
            AssertFailed("tagParam < TAG_PARAMS", __FILE__, __LINE__);
        const char16_t* value = p + length;
        const char16_t* end = value;
        bool ok = false;
        const char16_t* failure = S5;
        switch (PARAMS[id].type) {
            case TYPE_ALIGNMENT:
                ok = ConvertAlignment(value, &params->halign, &end);
                failure = S2;
                break;
            case TYPE_COORDINATE: {
                float* target = id == PARAM_ART_SIZE   ? params->artSize
                                : id == PARAM_SIZE     ? params->size
                                : id == PARAM_VIEW_POS ? params->viewPos
                                                       : params->viewSize;
                ok = ConvertParamCoordinateFloat(value, target, &end);
                failure = S4;
                break;
            }
            case TYPE_UNSIGNED: {
                uint32_t* target = id == PARAM_CONSUME_V   ? &params->consumeV
                                   : id == PARAM_FILE_ID   ? &params->fileId
                                   : id == PARAM_TEXT_FLOW ? &params->textFlow
                                                           : &params->value;
                ok = ConvertParamUnsigned(value, target, true, &end);
                break;
            }
            case TYPE_COLOR:
                ok = ConvertParamUnsigned(value, id == PARAM_COLOR ? &params->color : &params->hoverColor,
                                          true, &end);
                failure = S3;
                break;
            case TYPE_TEXT:
                ok = ConvertText(value, params->text, &end);
                failure = S6;
                break;
        }
        // The bit is set only after a successful conversion, so Has is false for a malformed value
        // and the same parameter may be given again later in the tag.
        if (ok) {
            params->specified |= 1u << id;
            p = end;
        } else {
            CtlTextMlReport(failure, p);
            // Skips from the value and not from the name. After "size=(3 4)" fails, parsing
            // resumes at the blank, and "4)" is then reported as an invalid name.
            p = SkipToBlankOrClose(value);
        }
    }
}

void Markup(const MarkupArgs& args) {
    if (!args.text)
        AssertFailed("text", __FILE__, __LINE__);
    if (!args.runProc)
        AssertFailed("runProc", __FILE__, __LINE__);
    if (!args.baseStyle)
        AssertFailed("baseStyle", __FILE__, __LINE__);
    CMarkup markup(args);
    markup.Run();
}

HGrMaterial MaterialFromFile(const char16_t* path, uint32_t texArg) {
    const HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    const uint32_t op = TEXTURE_OP;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texArg, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    // The texture handle is closed whether or not a material was made. The material belongs to the
    // caller, and TagImage closes it after placing the image.
    GrTextureClose(texture);
    return material;
}

}  // namespace CtlTextMl

void CtlTextMlReport(const char16_t* format, ...) {
    if (!format)
        AssertFailed("format", __FILE__, __LINE__);
    char16_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, LOG_MAX_CHARS, format, args);
    va_end(args);
    // The context runs to the end of the decoded text, so the cut leaves only the tag at fault.
    // The write at p[1] stays inside the buffer, because p stands before the terminator.
    for (char16_t* p = text; *p; ++p) {
        if (*p == u'>') {
            p[1] = 0;
            break;
        }
    }
    // Logged through "%s" so that percent signs in the decoded text are not taken as format codes.
    LogMsgW(LOG_ERROR, u"%s", text);
}
