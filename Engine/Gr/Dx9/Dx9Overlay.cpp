// The performance overlay: one of the core's performance graphs at a time, paged with Tab, its
// toggles flipped with Alt and a digit or letter, laid out over the right and middle of the back
// buffer with a history of points per series; titles, value labels, legend and toggle names are
// drawn from text textures, one quad a line.
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsText.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace Dx9OverlayDetail {

// The graph table is sized in multiples of 64: a graph with id 64 needs 65 slots and gets 128.
constexpr uint32_t SLOT_GROWTH = 64;
constexpr uint32_t HISTORY_GROWTH = 12;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GRID = 0xFF7F7F7F;
constexpr uint32_t CLEAR_TOGGLE = 0xFFC0C0C0;
constexpr uint32_t TEXT_WIDTH = 128;
constexpr uint32_t LINE_HEIGHT = 16;
// Matches the 32 bits of the toggle word and the cap of 32 series in PerfGraph, so a legend always
// fits.
constexpr uint32_t MAX_TEXT_LINES = 32;

// Rounds up to a power of two: three lines are 48 rows and give 64, while four lines are exactly
// 64 and stay there.
constexpr uint32_t TextHeight(uint32_t lines) {
    return std::bit_ceil(LINE_HEIGHT * lines);
}
// The heights of the two texts every graph has, fixed at start-up as twice the largest power of
// two not above their rows: the heading's three lines and the ten value labels.
constexpr uint32_t HEADING_HEIGHT = 2 * std::bit_floor(48u);
constexpr uint32_t VALUES_HEIGHT = 2 * std::bit_floor(160u);
static_assert(HEADING_HEIGHT == 64 && HEADING_HEIGHT == TextHeight(3));
static_assert(VALUES_HEIGHT == 256 && VALUES_HEIGHT == TextHeight(10));

// The lines drawn white on black, then written as white texels whose alpha is the drawn
// intensity, so that a quad's vertex colour tints the text. Without a texture or a font the
// text is left out.
void MakeText(IDirect3DDevice9* device, Dx9OverlayText* text, const char16_t* const* lines, uint32_t count) {
    *text = Dx9OverlayText{};
    // The text stays zeroed here, and with no lines AddQuad adds nothing to it and DrawGraph skips
    // it.
    if (!device || !count)
        return;
    // Lines, height and quad storage are set before the texture is tried, so AddQuad still has
    // somewhere to write when the texture fails. The storage is one quad of six vertices per line.
    text->lines = count;
    text->height = TextHeight(count);
    text->quads = static_cast<Dx9OverlayTexVertex*>(
        MemAlloc(6 * count * sizeof(Dx9OverlayTexVertex), 0, __FILE__, __LINE__));
    // A managed texture keeps a system memory copy and so survives a device reset without being
    // made again.
    if (FAILED(device->CreateTexture(TEXT_WIDTH, text->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &text->texture, nullptr))) {
        text->texture = nullptr;
        return;
    }
    const uint32_t pitch = TEXT_WIDTH * 4;
    auto* dib = static_cast<uint8_t*>(MemAlloc(size_t(pitch) * text->height, 0, __FILE__, __LINE__));
    D3DLOCKED_RECT locked{};
    // The bitmap is drawn first, so a failure there leaves the texture unlocked and both failures
    // share the release below.
    if (OsTextDrawLines(lines, count, LINE_HEIGHT, dib, TEXT_WIDTH, text->height, pitch) &&
        !FAILED(text->texture->LockRect(0, &locked, nullptr, 0))) {
        for (uint32_t y = 0; y < text->height; ++y) {
            // The locked pitch belongs to the driver and may exceed the 512 bytes of a bitmap row,
            // so each row is addressed on its own instead of copying the block whole.
            auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch);
            for (uint32_t x = 0; x < TEXT_WIDTH; ++x) {
                // The third byte of each bitmap pixel becomes the alpha: an intensity of 0x80
                // gives the texel 0x80FFFFFF.
                const uint32_t texel = (uint32_t(dib[y * pitch + 4 * x + 2]) << 24) | 0x00FFFFFF;
                std::memcpy(row + 4 * x, &texel, 4);
            }
        }
        text->texture->UnlockRect(0);
    } else {
        // Only the texture goes. The line count stays set, which also keeps Dx9OverlayLayout from
        // making the value labels again.
        text->texture->Release();
        text->texture = nullptr;
    }
    MemFree(dib);
}

// Leaves the text empty rather than dangling, with a line count of zero.
void FreeText(Dx9OverlayText* text) {
    if (text->texture)
        text->texture->Release();
    MemFree(text->quads);
    *text = Dx9OverlayText{};
}

// Line `line` of a text as a 128 x 16 quad with its top left at (x, y).
void AddQuad(Dx9OverlayText* text, uint32_t line, float x, float y, uint32_t color) {
    // Callers may ask for lines the text does not have, such as the legend of a graph without
    // names. Returning here also avoids a division by a height of zero.
    if (line >= text->lines)
        return;
    const float v0 = float(LINE_HEIGHT * line) / float(text->height);
    const float v1 = float(LINE_HEIGHT * (line + 1)) / float(text->height);
    const float r = x + float(TEXT_WIDTH);
    const float b = y + float(LINE_HEIGHT);
    const Dx9OverlayTexVertex corners[6] = {
        {x, y, 0, 1, color, 0, v0}, {r, y, 0, 1, color, 1, v0}, {x, b, 0, 1, color, 0, v1},
        {r, y, 0, 1, color, 1, v0}, {r, b, 0, 1, color, 1, v1}, {x, b, 0, 1, color, 0, v1},
    };
    // Quads are appended without a bounds check. There is room for one per line, so a line may be
    // added only once between resets of quadVertices.
    std::memcpy(text->quads + text->quadVertices, corners, sizeof(corners));
    text->quadVertices += 6;
}

// Frees the graph itself as well, so the caller must clear or drop the table slot that pointed to
// it.
void FreeGraph(Dx9PerfGraph* g) {
    FreeText(&g->heading);
    FreeText(&g->values);
    FreeText(&g->legend);
    FreeText(&g->toggles);
    MemFree(g->histories);
    MemFree(g->lines);
    MemFree(g);
}

// Makes the table hold at least `slots` entries; it does not shrink. New entries are null, which
// means no graph under that id, and existing graphs keep their address because only the pointers
// move.
void Grow(Dx9PerfOverlay* o, uint32_t slots) {
    if (slots <= o->slotCount)
        return;
    const uint32_t count = (slots + SLOT_GROWTH - 1) / SLOT_GROWTH * SLOT_GROWTH;
    auto* graphs = static_cast<Dx9PerfGraph**>(
        MemAlloc(count * sizeof(Dx9PerfGraph*), MEM_FLAG_ZERO, __FILE__, __LINE__));
    if (o->graphs)
        std::memcpy(graphs, o->graphs, o->slotCount * sizeof(Dx9PerfGraph*));
    MemFree(o->graphs);
    o->graphs = graphs;
    o->slotCount = count;
}

// Advances `at` by two vertices, not by one line. The caller must have sized g->lines for it, as
// nothing is checked here.
void AddLine(Dx9PerfGraph* g, uint32_t* at, float x0, float y0, float x1, float y1, uint32_t color) {
    g->lines[(*at)++] = Dx9OverlayPoint{x0, y0, 0, 1, color};
    g->lines[(*at)++] = Dx9OverlayPoint{x1, y1, 0, 1, color};
}

void AddBox(Dx9PerfGraph* g, uint32_t* at, float l, float t, float r, float b) {
    AddLine(g, at, l, t, r, t, WHITE);
    AddLine(g, at, r, t, r, b, WHITE);
    AddLine(g, at, r, b, l, b, WHITE);
    AddLine(g, at, l, b, l, t, WHITE);
}

// Point height of a value: its share of the range, clamped; an empty range plots at the bottom.
float PlotY(const Dx9PerfGraph* g, float value) {
    // With a range of 0 to 50, top 100 and bottom 700, a value of 25 gives a share of 0.5 and a
    // height of 400.
    const float span = g->maximum - g->minimum;
    float d = span > 0 ? (value - g->minimum) / span : 0.0f;
    // Written as a negated test because a comparison with NaN is false, so NaN lands here too.
    if (!(d > 0))
        d = 0;  // below the minimum, NaN, or an empty range
    if (d > 1)
        d = 1;
    // Screen y grows downwards, so the share is turned round to put the maximum at the top.
    return float(g->top) + float(g->bottom - g->top) * (1.0f - d);
}

// Where each line of text goes: value labels centred on their grid lines, the heading above the
// plot, the legend and the toggle boxes; toggleTop is the top of the toggle box.
void LayOutTexts(Dx9PerfGraph* g, uint32_t w, int32_t toggleTop) {
    const float boxLeft = float(int32_t(w) - 124);
    // The quads are rebuilt in place; without the reset a second layout would append past the end
    // of their storage.
    for (Dx9OverlayText* text : {&g->heading, &g->values, &g->legend, &g->toggles})
        text->quadVertices = 0;
    for (uint32_t i = 0; i < 10; ++i)
        AddQuad(&g->values, 9 - i, float(g->right + 1),
                float(g->top + (g->bottom - g->top) * int32_t(i) / 10 - 8), WHITE);
    AddQuad(&g->heading, 0, float(g->left + 1), float(g->top - 16), WHITE);
    AddQuad(&g->heading, 1, boxLeft + 1, float(g->top - 16), WHITE);
    if (g->toggleCount)
        AddQuad(&g->heading, 2, boxLeft + 1, float(toggleTop - 16), WHITE);
    // The step of 16 must match the legend box height in Dx9OverlayLayout, and the texture is
    // white so that the series colour shows unchanged.
    for (uint32_t i = 0; i < g->seriesCount; ++i)
        AddQuad(&g->legend, i, boxLeft + 2, float(g->top + 16 * int32_t(i)), g->colors[i]);
    // The step of 20 matches the toggle boxes, and the offset of 20 clears a 16-wide box and its
    // margin of 2. The colour is fixed at layout, so a flipped toggle needs a new layout.
    for (uint32_t i = 0; i < g->toggleCount && i < MAX_TEXT_LINES; ++i)
        AddQuad(&g->toggles, i, boxLeft + 20, float(toggleTop + 2 + 20 * int32_t(i)),
                (g->toggleWord >> i) & 1 ? WHITE : CLEAR_TOGGLE);
}

// The first record for an id builds its graph from what the core's callback reports; later ones
// add one point per series. Records are accepted and dropped while there is no overlay.
uint32_t PerfGraph(Dx9Context* c, const DdiRecord& r) {
    Dx9PerfOverlay* o = c->overlay;
    if (!o)
        return DDI_OK;
    const uint32_t id = r.Word(8);
    Grow(o, id + 1);
    Dx9PerfGraph* g = o->graphs[id];
    if (!g) {
        const char16_t* title = nullptr;
        uint32_t series = 0;
        const char16_t* const* names = nullptr;
        const uint32_t* colors = nullptr;
        const float* range = nullptr;
        uint32_t toggleCount = 0;
        const char16_t* const* toggleNames = nullptr;
        uint32_t toggles = 0;
        auto read = Dx9Callback<decltype(&GrPerfGraphRead)>(GR_CORE_PERF_GRAPH_READ);
        if (read)
            read(id, &title, &series, &names, &colors, &range, &toggleCount, &toggleNames, &toggles);
        // The count also stays zero when the callback is absent. Nothing is stored, so the next
        // record for this id asks again.
        if (!series)
            return DDI_OK;
        // The zeroed size differs from any real back buffer, which makes the first
        // Dx9OverlayPrepare lay the graph out.
        g = static_cast<Dx9PerfGraph*>(MemAlloc(sizeof(Dx9PerfGraph), MEM_FLAG_ZERO, __FILE__, __LINE__));
        g->id = id;
        g->seriesCount = series < 32 ? series : 32;
        for (uint32_t i = 0; i < g->seriesCount; ++i)
            g->colors[i] = colors ? colors[i] : WHITE;
        g->minimum = range ? range[0] : 0;
        g->maximum = range ? range[1] : 1;
        g->toggleCount = toggleCount;
        g->toggleWord = toggles;
        // The order is fixed: LayOutTexts places these by index 0, 1 and 2.
        const char16_t* heading[3] = {title ? title : u"", u"Legend", u"Toggles"};
        MakeText(c->device, &g->heading, heading, 3);
        if (names)
            MakeText(c->device, &g->legend, names, g->seriesCount);
        if (toggleNames)
            MakeText(c->device, &g->toggles, toggleNames,
                     toggleCount < MAX_TEXT_LINES ? toggleCount : MAX_TEXT_LINES);
        o->graphs[id] = g;
        if (auto mark = Dx9Callback<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
            mark(c->index, DDI_ID_PERF_GRAPH, id);
    }
    if (!g->historyPoints)
        return DDI_OK;  // values before the first layout have nowhere to go
    const float* values = DdiResolve<const float>(r.data, 12);
    // Each series owns a run of historyPoints vertices: with 400 points, series 2 at write
    // position 5 is vertex 805. Only y changes, since x and colour were set at layout.
    for (uint32_t i = 0; i < g->seriesCount; ++i)
        g->histories[i * g->historyPoints + g->writePos].y = PlotY(g, values[i]);
    // The position wraps and the oldest points are overwritten, so the trace sweeps across the
    // plot instead of scrolling.
    if (++g->writePos == g->historyPoints)
        g->writePos = 0;
    return DDI_OK;
}

// Lines and histories, then the texts, over the back buffer in a scene of their own.
void DrawGraph(Dx9Context* c);

}  // namespace Dx9OverlayDetail

uint32_t Dx9OverlayRecord(Dx9Context* c, const DdiRecord& r) {
    using namespace Dx9OverlayDetail;
    // Values are handled before the device checks, so they are still recorded while the device is
    // lost.
    if (r.type == DDI_CMD_PERF_GRAPH)
        return PerfGraph(c, r);
    ASSERT(c->device);
    if (c->devLost)
        return DDI_ERR_DEVICE_LOST;
    // A nonzero word shows the overlay and creates it on first use. Zero only hides it: graphs
    // stay and go on collecting values.
    if (r.Word(8)) {
        if (!c->overlay) {
            c->overlay = static_cast<Dx9PerfOverlay*>(
                MemAlloc(sizeof(Dx9PerfOverlay), MEM_FLAG_ZERO, __FILE__, __LINE__));
            // Gives the table its first 64 slots at once, because Dx9OverlayPage divides by the
            // slot count.
            Grow(c->overlay, 1);
        }
        c->overlay->visible = true;
    } else if (c->overlay) {
        c->overlay->visible = false;
    }
    return DDI_OK;
}

void Dx9OverlayDestroyGraph(Dx9Context* c, uint32_t id) {
    Dx9PerfOverlay* o = c->overlay;
    if (!o || id >= o->slotCount || !o->graphs[id])
        return;
    Dx9OverlayDetail::FreeGraph(o->graphs[id]);
    // The slot is cleared before paging so that the search cannot settle on the freed graph. If no
    // other graph exists, `current` stays on the empty slot and nothing is drawn.
    o->graphs[id] = nullptr;
    if (o->current == id)
        Dx9OverlayPage(o, false);
}

void Dx9OverlayDestroy(Dx9Context* c) {
    Dx9PerfOverlay* o = c->overlay;
    if (!o)
        return;
    for (uint32_t i = 0; i < o->slotCount; ++i)
        if (o->graphs[i])
            Dx9OverlayDetail::FreeGraph(o->graphs[i]);
    MemFree(o->graphs);
    MemFree(o);
    // With the pointer cleared, a second call does nothing and a later show record starts afresh.
    c->overlay = nullptr;
}

// Steps through the slots with wrap-around to the next one in use: backward from 0 in a table of
// 64 goes to 63. The start is tested last, so a lone graph pages to itself, and with no graph
// `current` is unchanged. The start must lie within the table or the loop might not end.
void Dx9OverlayPage(Dx9PerfOverlay* o, bool backward) {
    const uint32_t start = o->current;
    uint32_t index = start;
    do {
        index = backward ? (index ? index - 1 : o->slotCount - 1) : (index + 1) % o->slotCount;
        if (o->graphs[index]) {
            o->current = index;
            return;
        }
    } while (index != start);
}

// The meaning of `a` depends on the event: for Tab, nonzero pages backward; for a system character
// it is the character code.
void Dx9OverlayKey(Dx9Context* c, uint32_t event, int32_t a) {
    Dx9PerfOverlay* o = c->overlay;
    if (!o)
        return;
    if (event == GR_WINDOW_TAB) {
        Dx9OverlayPage(o, a != 0);
        return;
    }
    Dx9PerfGraph* g = o->current < o->slotCount ? o->graphs[o->current] : nullptr;
    if (event != GR_WINDOW_SYSCHAR || !g)
        return;
    uint32_t bit;
    // Digits give bits 0 to 9 and lower-case letters go on from 10, so 'v' is bit 31. The
    // remainder wraps 'w' to 'z' onto bits 0 to 3.
    if (a >= '0' && a <= '9')
        bit = uint32_t(a - '0');
    else if (a >= 'a' && a <= 'z')
        bit = uint32_t(a - 'a' + 10) % 32;
    else
        return;
    g->toggleWord ^= 1u << bit;
    // Asks for a new layout at the next draw, so that the marks and name colours follow the word.
    g->changed = true;
    if (auto set = Dx9Callback<decltype(&GrPerfGraphSetToggles)>(GR_CORE_PERF_GRAPH_SET_TOGGLES))
        set(g->id, g->toggleWord);
}

// Rebuilds the graph's geometry for a back buffer of w by h. Lines and text quads are redone on
// each call, histories only when the size changed, so flipping a toggle keeps the recorded points.
void Dx9OverlayLayout(IDirect3DDevice9* device, Dx9PerfGraph* g, uint32_t w, uint32_t h) {
    using namespace Dx9OverlayDetail;
    const bool resized = w != g->width || h != g->height;
    g->width = w;
    g->height = h;
    // The plot takes 60 percent of the height, centred: 1080 rows give a height of 648, a top of
    // 216 and a bottom of 864.
    const int32_t height = int32_t(h * 60 / 100);
    g->left = 4;
    g->right = int32_t(w) - 188;
    g->top = (int32_t(h) - height) / 2;
    g->bottom = g->top + height;
    if (resized) {
        MemFree(g->histories);
        // One point every two pixels: a width of 1920 gives 864 points, the last at x 1730, just
        // inside the right edge at 1732. The test keeps the unsigned subtraction from wrapping on
        // narrow buffers, where values are then dropped.
        const uint32_t points = w > 192 ? (w - 192) / 2 : 0;
        g->historyPoints = points;
        g->writePos = 0;
        // Storage grows in steps, as the point count of most sizes shares a step with its neighbours.
        const uint32_t stored = (points + HISTORY_GROWTH - 1) / HISTORY_GROWTH * HISTORY_GROWTH;
        // Rounding affects only the allocation, so 100 points reserve 108 per series. The runs are
        // still packed at historyPoints apart, the spacing PerfGraph and DrawGraph use.
        g->histories =
            stored ? static_cast<Dx9OverlayPoint*>(MemAlloc(
                         size_t(g->seriesCount) * stored * sizeof(Dx9OverlayPoint), 0, __FILE__, __LINE__))
                   : nullptr;
        // Old points hold pixel positions of the former size and cannot be kept. Each series
        // restarts as a flat line along the bottom edge.
        for (uint32_t s = 0; s < g->seriesCount; ++s)
            for (uint32_t i = 0; i < points; ++i)
                g->histories[s * points + i] =
                    Dx9OverlayPoint{float(4 + 2 * i), float(g->bottom), 0, 1, g->colors[s]};
    }
    // Outline 4 lines, grid 9, legend box 4, toggle box 4 and per toggle a box of 4 and a mark of 2.
    MemFree(g->lines);
    // Counted in lines, with two vertices each: three toggles give 39 lines and 78 vertices. A
    // line added to the drawing below must be counted here too.
    const uint32_t maxLines = 4 + 9 + 4 + 4 + 6 * g->toggleCount;
    g->lines = static_cast<Dx9OverlayPoint*>(
        MemAlloc(2 * maxLines * sizeof(Dx9OverlayPoint), 0, __FILE__, __LINE__));
    uint32_t at = 0;
    AddBox(g, &at, float(g->left), float(g->top), float(g->right), float(g->bottom));
    for (int32_t i = 1; i <= 9; ++i) {
        const float y = float(g->top + (g->bottom - g->top) * i / 10);
        AddLine(g, &at, 5, y, float(g->right), y, GRID);
    }
    const float boxLeft = float(int32_t(w) - 124);
    const float boxRight = float(int32_t(w) - 4);
    // The toggle box starts 20 below this, and LayOutTexts gets the same sum, so that names and
    // boxes line up.
    const int32_t legendBottom = g->top + 16 * int32_t(g->seriesCount);
    AddBox(g, &at, boxLeft, float(g->top), boxRight, float(legendBottom));
    if (g->toggleCount) {
        const int32_t boxTop = legendBottom + 20;
        AddBox(g, &at, boxLeft, float(boxTop), boxRight, float(boxTop + 20 * int32_t(g->toggleCount)));
        for (uint32_t i = 0; i < g->toggleCount; ++i) {
            const float l = boxLeft + 2;
            const float t = float(boxTop + 2 + 20 * int32_t(i));
            AddBox(g, &at, l, t, l + 16, t + 16);
            // Toggles past the 32nd have no bit, and shifting a 32-bit word that far is undefined.
            if (i < 32 && (g->toggleWord >> i) & 1) {
                // The mark is a tick: a short stroke down to the right, then a long one up to the
                // far corner.
                AddLine(g, &at, l + 1, t + 8, l + 16.0f / 3, t + 14, WHITE);
                AddLine(g, &at, l + 16.0f / 3, t + 14, l + 15, t + 1, WHITE);
            }
        }
    }
    // This is a count of vertices, which DrawGraph halves to get lines.
    g->lineCount = at;
    // Whole numbers when the range splits into whole tenths.
    const float span = g->maximum - g->minimum;
    // A span of 100 leaves no remainder and prints whole numbers; a span of 25 leaves 5 and prints
    // two decimals.
    const bool whole = std::fmod(double(span), 10.0) < 0.01;
    for (uint32_t i = 0; i < 10; ++i) {
        // Labels run from the maximum down to a tenth of the span above the minimum: 0 to 50 gives
        // 50, 45 and so on to 5.
        const double value = double(g->minimum) + double(10 - i) / 10.0 * double(span);
        StrPrintfA(g->labels[i], sizeof(g->labels[i]), whole ? "%0.0f" : "%0.2f", value);
    }
    // The range is set once when the graph is created, so one label texture serves later layouts.
    if (!g->values.lines) {
        char16_t wide[10][16];
        const char16_t* lines[10];
        for (uint32_t k = 0; k < 10; ++k) {
            const char* label = g->labels[9 - k];  // lowest value first
            uint32_t n = 0;
            // Stops at 15 characters to leave room for the terminator. The cast through uint8_t
            // keeps bytes above 127 from being sign-extended.
            for (; label[n] && n < 15; ++n)
                wide[k][n] = char16_t(uint8_t(label[n]));
            wide[k][n] = 0;
            lines[k] = wide[k];
        }
        MakeText(device, &g->values, lines, 10);
    }
    LayOutTexts(g, w, legendBottom + 20);
    g->changed = false;
}

Dx9PerfGraph* Dx9OverlayPrepare(Dx9Context* c, uint32_t w, uint32_t h) {
    Dx9PerfOverlay* o = c->overlay;
    if (!o || !o->visible)
        return nullptr;
    // Zero stands for no graph chosen yet, so the first one in use after slot 0 is picked. A graph
    // in slot 0 itself is not shown.
    if (!o->current)
        Dx9OverlayPage(o, false);
    Dx9PerfGraph* g = o->current ? o->graphs[o->current] : nullptr;
    if (g && (g->width != w || g->height != h || g->changed))
        Dx9OverlayLayout(c->device, g, w, h);
    return g;
}

void Dx9OverlayDraw(Dx9Context* c) {
    if (!c->overlay || !c->overlay->visible || c->devLost)
        return;
    // The overlay belongs on the back buffer, whatever the frame ended drawing into: a texture
    // render target still bound must not get it. The targets go back as they were.
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    if (FAILED(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return;
    if (FAILED(c->device->GetRenderTarget(0, &target)))
        target = nullptr;
    // When the back buffer is already bound, neither target is touched.
    const bool moved = target && target != back;
    if (moved) {
        // The call also fails when no depth surface is bound; null then puts that same state back
        // afterwards.
        if (FAILED(c->device->GetDepthStencilSurface(&depth)))
            depth = nullptr;
        DxCheckResult(c->device->SetRenderTarget(0, back));
        // Direct3D 9 wants a depth surface at least as large as the render target, which one made
        // for a smaller texture would not be.
        DxCheckResult(c->device->SetDepthStencilSurface(nullptr));
    }
    Dx9ShaderOverlayStates(c);
    // The overlay's textures go through sampler 0 behind the draws' record of it.
    DxTextureUnbindAll(c);
    Dx9OverlayDetail::DrawGraph(c);
    // DrawGraph sets its own vertex format on the device, so the recorded one no longer holds and
    // the next draw must set it again.
    c->states.vertexFormatSet = false;
    if (moved) {
        DxCheckResult(c->device->SetRenderTarget(0, target));
        DxCheckResult(c->device->SetDepthStencilSurface(depth));
    }
    // Each getter added a reference. `back` and `target` may be the same surface, which then holds
    // two and is released twice; a leaked one would make a device reset fail.
    for (IDirect3DSurface9* held : {back, target, depth})
        if (held)
            held->Release();
}

namespace Dx9OverlayDetail {

void DrawGraph(Dx9Context* c) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    // The layout is brought up to date before the scene opens, so having nothing to show leaves no
    // scene to close.
    Dx9PerfGraph* g = Dx9OverlayPrepare(c, desc.Width, desc.Height);
    if (!g || FAILED(c->device->BeginScene()))
        return;
    static_assert(sizeof(Dx9OverlayPoint) == 20, "pretransformed vertices are 20 bytes");
    // These positions are already in screen space, so no transform applies to them.
    DxCheckResult(c->device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    if (g->lineCount)
        c->device->DrawPrimitiveUP(D3DPT_LINELIST, g->lineCount / 2, g->lines, sizeof(Dx9OverlayPoint));
    // A strip of n points has n - 1 segments, so one point draws nothing. Points go in storage
    // order, not by age, so a jump can show at the write position where new meets old.
    if (g->historyPoints > 1)
        for (uint32_t s = 0; s < g->seriesCount; ++s)
            c->device->DrawPrimitiveUP(D3DPT_LINESTRIP, g->historyPoints - 1,
                                       g->histories + s * g->historyPoints, sizeof(Dx9OverlayPoint));
    static_assert(sizeof(Dx9OverlayTexVertex) == 28, "textured pretransformed vertices are 28 bytes");
    DxCheckResult(c->device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    bool textured = false;
    for (const Dx9OverlayText* text : {&g->values, &g->heading, &g->legend, &g->toggles}) {
        if (!text->texture || !text->quadVertices)
            continue;
        DxCheckResult(c->device->SetTexture(0, text->texture));
        textured = true;
        c->device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, text->quadVertices / 3, text->quads,
                                   sizeof(Dx9OverlayTexVertex));
    }
    // Leaves sampler 0 empty again, as it was before the texts were drawn.
    if (textured)
        DxCheckResult(c->device->SetTexture(0, nullptr));
    c->device->EndScene();
}

}  // namespace Dx9OverlayDetail
