/*
 * Exercises the performance graph overlay of the Dx9 device, from a switched-on record down to the
 * pixels and triangles the device receives. A test makes an OverlayDevice, switches the overlay
 * on, creates graphs through the public Gr calls and flushes samples so that they reach the
 * overlay. It then calls Dx9OverlayPrepare for a screen size and reads the laid-out graph, or ends
 * the frame and reads the state the D3D device recorded. The order matters: a graph has to be sent
 * once before it can be prepared, and samples sent before the first layout are dropped.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Engine/Gr/Gr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

// Builds a complete 12-byte record of size, type and flag, and hands it straight to the overlay's
// handler instead of queueing it. The switch therefore takes effect at once, without a flush, and
// the handler's answer comes back to the test.
uint32_t Switch(Dx9Context* c, bool on) {
    uint8_t record[12];
    DdiWriteWord(record, 0, 12);
    DdiWriteWord(record, 4, DDI_CMD_DEBUG_OVERLAY);
    DdiWriteWord(record, 8, on ? 1 : 0);
    return Dx9OverlayRecord(c, DdiRecord{record, 12, DDI_CMD_DEBUG_OVERLAY});
}

// GrPerfGraphRender takes its values as 32-bit words, so the float's bit pattern is copied, not
// its rounded value: 1.0f becomes 0x3F800000, not 1.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Owns a windowed 800 by 600 device and the graphs made through Graph. The body of the destructor
// runs before the members are destroyed, so graphs close first, then the device, and the profile
// scope ends last.
class OverlayDevice {
public:
    // The scope is a member, so the "modern" profile is already in force when the body creates the
    // device.
    OverlayDevice() : m_scope(D3dFindProfile("modern")) {
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        EXPECT_NE(nullptr, device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        // Width and height are set before GrDeviceValidate, and they match the 800 and 600 that
        // the tests pass to Dx9OverlayPrepare.
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
        EXPECT_TRUE(GrDeviceValidate(device));
        GrDeviceSetCurrent(device);
        context = ContextOf(device);
    }
    ~OverlayDevice() {
        // Closes whatever is still in the vector, while the device exists. A test that closes a
        // graph itself must also erase it from the vector, or it would be closed a second time
        // here.
        for (HGrPerfGraph g : graphs)
            GrPerfGraphClose(g);
        CloseDevice(device);
    }
    // Makes a graph of two series, a in red and b in green. There are three toggle names, so
    // toggles may be at most 3. The vector keeps the handle for the destructor, and the caller
    // must not assume that it owns it.
    HGrPerfGraph Graph(const GrRange& range, uint32_t toggles = 0) {
        static const char16_t* const names[] = {u"a", u"b"};
        static const GrColor colors[] = {0xFFFF0000, 0xFF00FF00};
        static const char16_t* const toggleNames[] = {u"t0", u"t1", u"t2"};
        graphs.push_back(GrPerfGraphCreate(u"Frame", 2, names, colors, range, toggles, toggleNames));
        return graphs.back();
    }
    // Sends one sample, a value for each of the two series, and flushes so that the overlay has
    // handled it before the test looks at the graph.
    void Send(HGrPerfGraph g, float a, float b) {
        const uint32_t values[2] = {Bits(a), Bits(b)};
        GrPerfGraphRender(g, values);
        GrDeviceFlush(device);
    }

    HGrDevice device = nullptr;
    Dx9Context* context = nullptr;
    std::vector<HGrPerfGraph> graphs;

private:
    CProfileScope m_scope;
};

// The first "on" creates the overlay object. "Off" hides it but keeps it, which is why the second
// "on" must give back the same pointer.
TEST(Dx9Overlay, SwitchingMakesItOnceAndALostDeviceAnswersTwo) {
    OverlayDevice d;
    EXPECT_EQ(0u, Switch(d.context, false));
    EXPECT_EQ(nullptr, d.context->overlay);  // off before any on does nothing
    EXPECT_EQ(0u, Switch(d.context, true));
    Dx9PerfOverlay* made = d.context->overlay;
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0u, Switch(d.context, false));
    EXPECT_FALSE(made->visible);
    // A hidden overlay has nothing to prepare, so the caller gets nullptr and must be ready for
    // it.
    EXPECT_EQ(nullptr, Dx9OverlayPrepare(d.context, 800, 600));
    EXPECT_EQ(0u, Switch(d.context, true));
    EXPECT_EQ(made, d.context->overlay);
    // The flag is set by hand, so this checks the handler's answer alone, without a real loss. It
    // is put back before the destructor closes the device.
    d.context->devLost = true;
    EXPECT_EQ(DDI_ERR_DEVICE_LOST, Switch(d.context, false));
    d.context->devLost = false;
}

// At 800 by 600 the plot runs from y 120 to 480, 360 pixels high. For the range 0 to 100 a value v
// lands at 480 - 3.6 * v, so 100 is at the top edge and 0 at the bottom edge.
TEST(Dx9Overlay, LayoutPlotsGridLabelsAndClampedValues) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph percent = d.Graph(GrRange{0, 100});
    d.Send(percent, 50, 50);  // before the first layout: dropped
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    // The sample above made the graph object but left no point in the history, since there was no
    // plot yet to place it in.
    EXPECT_EQ(0u, g->writePos);
    EXPECT_EQ(4, g->left);
    EXPECT_EQ(612, g->right);
    EXPECT_EQ(120, g->top);
    EXPECT_EQ(480, g->bottom);
    // The points are two pixels apart, at x 4, 6, 8 and so on. Point 303, the last of a series, is
    // therefore at 4 + 2 * 303 = 610, inside the right edge at 612.
    ASSERT_EQ(304u, g->historyPoints);
    EXPECT_EQ(4.0f, g->histories[0].x);
    EXPECT_EQ(6.0f, g->histories[1].x);
    // A point that has no sample yet rests on the bottom edge, so the strip is complete from the
    // first frame.
    EXPECT_EQ(480.0f, g->histories[303].y);
    // Both series share one array. The first holds indices 0 to 303 and the second starts at 304,
    // so sample i of the second series is at 304 + i.
    EXPECT_EQ(0xFF00FF00u, g->histories[304].color);
    uint32_t grid = 0;
    // Two vertices make one line, so a step of two visits each line's first vertex. The grey
    // colour tells grid lines from the outline.
    for (uint32_t i = 0; i < g->lineCount; i += 2)
        if (g->lines[i].color == 0xFF7F7F7F) {
            EXPECT_EQ(5.0f, g->lines[i].x);
            // A tenth of the plot height is 36, so the grid lines lie at 156, 192 and on to 444.
            // The top and bottom edges are not among them, which leaves nine.
            EXPECT_EQ(float(120 + 36 * (grid + 1)), g->lines[i].y);
            ++grid;
        }
    EXPECT_EQ(9u, grid);
    const char* whole[] = {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(whole[i], g->labels[i]);

    // Drawn at the end of the frame: the grid and outline as lines, each history as a strip, then
    // two triangles for each line of text: ten value labels, the title and "Legend", two names.
    const D3dDeviceState* state = D3dGetDeviceState(d.context->device);
    // The device's counters keep running, so the totals before the frame end are saved and the
    // check looks at the difference. The state pointer itself shows the new values afterwards.
    const uint32_t drawn = state->primitives;
    const size_t draws = state->draws.size();
    GrDeviceEndFrame(d.device);
    // A strip of 304 points makes 303 lines, for two series. The 14 lines of text add 28
    // triangles. A heading line for the toggles is not counted, as this graph has none.
    EXPECT_EQ(drawn + g->lineCount / 2 + 2 * 303 + 2 * (10 + 2 + 2), state->primitives);
    EXPECT_EQ(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, state->fvf);
    // Looks at just the draws added by the frame end, starting from the count saved before it.
    for (size_t i = draws; i < state->draws.size(); ++i)
        EXPECT_EQ(nullptr, state->draws[i].refused) << i;
    EXPECT_FALSE(d.context->states.vertexFormatSet);             // the draws set theirs again
    EXPECT_EQ(1u, state->renderStates[D3DRS_ALPHABLENDENABLE]);  // blended over the frame
    EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), state->renderStates[D3DRS_DESTBLEND]);

    // 150 would land at 480 - 540 = -60 and -20 at 552, both outside the plot, so they are held at
    // the edges 120 and 480.
    d.Send(percent, 150, -20);  // above the top, below the bottom
    // 25 is in range and lands at 480 - 90 = 390. NaN fails every ordered comparison, so a plain
    // clamp might let it through; here it must end up on the bottom edge.
    d.Send(percent, 25, NAN);
    EXPECT_EQ(120.0f, g->histories[0].y);
    EXPECT_EQ(480.0f, g->histories[304].y);
    EXPECT_EQ(390.0f, g->histories[1].y);
    EXPECT_EQ(480.0f, g->histories[305].y);
    // The write position counts samples, not values: two sends of two values each move it by two.
    EXPECT_EQ(2u, g->writePos);
}

// With the range 0 to 1 the labels are a tenth apart, and whole numbers would print most of them
// alike, so two decimals are expected.
TEST(Dx9Overlay, FractionRangesGetDecimalsAndAnEmptyRangePlotsAtTheBottom) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph unit = d.Graph(GrRange{0, 1});
    d.Send(unit, 0, 0);  // makes the graph object
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    EXPECT_STREQ("1.00", g->labels[0]);
    EXPECT_STREQ("0.10", g->labels[9]);
    // Sets both limits on the graph object directly, which makes the span zero. Scaling by it
    // would be 0 / 0 for the sample 5 and 2 / 0 for the sample 7, yet both points must come out on
    // the bottom edge.
    g->maximum = g->minimum = 5;
    d.Send(unit, 5, 7);
    EXPECT_EQ(480.0f, g->histories[0].y);
    EXPECT_EQ(480.0f, g->histories[304].y);
    EXPECT_FALSE(std::isnan(g->histories[0].y));
}

// In the Tab calls the last argument gives the direction, 0 forwards and 1 backwards. In the Alt
// calls it is the character, which selects a bit of the toggle word.
TEST(Dx9Overlay, TabPagesAndAltLettersFlipTogglesKeepingTheHistoryUntilAResize) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph first = d.Graph(GrRange{0, 100}, 3);
    d.Send(first, 1, 1);
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    // current is an index into the overlay's graph slots, not a handle, so slots can be compared
    // before and after paging.
    const uint32_t firstSlot = d.context->overlay->current;
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 0);
    EXPECT_EQ(firstSlot, d.context->overlay->current);  // one graph stays current

    // This sample comes after the layout and is kept, which gives the history something to lose in
    // the checks below.
    d.Send(first, 1, 1);
    const uint32_t before = g->toggleWord;
    // 'x' and '1' both select bit 1, so the second key undoes the first. '!' selects no bit and
    // must leave the word alone.
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, 'x');
    EXPECT_EQ(before ^ 2u, g->toggleWord);
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '1');
    EXPECT_EQ(before, g->toggleWord);
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '!');
    EXPECT_EQ(before, g->toggleWord);
    // A flip marks the graph as changed. The next prepare lays it out again and clears the mark,
    // even though the screen size is the same.
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '0');
    EXPECT_TRUE(g->changed);
    EXPECT_EQ(g, Dx9OverlayPrepare(d.context, 800, 600));
    EXPECT_FALSE(g->changed);
    EXPECT_EQ(1u, g->writePos);  // a toggle keeps the history
    EXPECT_EQ(g, Dx9OverlayPrepare(d.context, 640, 480));
    EXPECT_EQ(0u, g->writePos);  // a resize clears it
    EXPECT_EQ(224u, g->historyPoints);

    HGrPerfGraph second = d.Graph(GrRange{0, 10});
    // The second graph has to be sent once before the Tab below, or there would be no second slot
    // to page to.
    d.Send(second, 1, 1);
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 1);  // back from the first wraps to the last graph
    EXPECT_NE(firstSlot, d.context->overlay->current);
    // Slots can be empty, so paging has to stop on one that holds a graph.
    EXPECT_NE(nullptr, d.context->overlay->graphs[d.context->overlay->current]);
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 0);
    EXPECT_EQ(firstSlot, d.context->overlay->current);
}

// Alpha of a text texture's texel; every texel is white.
struct TextPixels {
    // Kept row by row without padding, so the texel at x, y is entry y * 128 + x.
    std::vector<uint8_t> alpha;
    uint32_t height = 0;
    bool white = true;
    // Checks the texture's format on the way and copies its top level out while it is locked. The
    // managed pool is what allows a plain texture to be locked like this, and also what lets it
    // survive a device reset.
    explicit TextPixels(IDirect3DTexture9* texture) {
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
        EXPECT_EQ(128u, desc.Width);
        EXPECT_EQ(uint32_t(D3DFMT_A8R8G8B8), desc.Format);
        EXPECT_EQ(uint32_t(D3DPOOL_MANAGED), desc.Pool);
        height = desc.Height;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                uint32_t texel;
                // Rows are stepped by the pitch the lock returned, because it may be larger than
                // the 512 bytes that 128 texels need.
                std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
                // Masks the alpha off, so white stays true just as long as red, green and blue are
                // full in each texel read so far.
                white = white && (texel & 0xFFFFFF) == 0xFFFFFF;
                alpha.push_back(uint8_t(texel >> 24));
            }
        }
        texture->UnlockRect(0);
    }
    // The strongest coverage in the 16 rows of a line.
    uint8_t LineInk(uint32_t line) const {
        uint8_t most = 0;
        for (uint32_t i = line * 16 * 128; i < (line + 1) * 16 * 128 && i < alpha.size(); ++i)
            most = std::max(most, alpha[i]);
        return most;
    }
};

TEST(Dx9Overlay, TextsAreWhiteTexturesWithTheGlyphsAsAlphaOneQuadALine) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph graph = d.Graph(GrRange{0, 100}, 3);
    d.Send(graph, 1, 1);
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    // The heights follow from 16 rows a line: 3 lines need 48 rows and get 64, 10 need 160 and get
    // 256, 2 need exactly 32.
    struct Case {
        const Dx9OverlayText* text;
        uint32_t lines;
        uint32_t height;  // 16 rows a line, rounded up to a power of two
    } cases[] = {{&g->heading, 3, 64}, {&g->values, 10, 256}, {&g->legend, 2, 32}, {&g->toggles, 3, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_NE(nullptr, c.text->texture);
        EXPECT_EQ(c.lines, c.text->lines);
        EXPECT_EQ(c.height, c.text->height);
        TextPixels pixels(c.text->texture);
        EXPECT_TRUE(pixels.white);
        EXPECT_EQ(c.height, pixels.height);
        // Every line is drawn within its own rows, and nothing below the last.
        for (uint32_t line = 0; line < c.lines; ++line)
            EXPECT_GE(pixels.LineInk(line), 200) << "line " << line;
        for (uint32_t line = c.lines; line < c.height / 16; ++line)
            EXPECT_EQ(0, pixels.LineInk(line)) << "line " << line;
        // A quad is two triangles of three vertices each, with no vertices shared.
        EXPECT_EQ(6 * c.lines, c.text->quadVertices);  // with toggles every heading line shows
    }
    // Quads: the title above the plot, the top value label centred on the plot's top edge showing
    // the highest value, a legend name in its series colour, a clear toggle in grey.
    auto corner = [](const Dx9OverlayText& text, uint32_t quad) { return text.quads[6 * quad]; };
    EXPECT_EQ(5.0f, corner(g->heading, 0).x);
    // One text line is 16 high, so a title that ends on the plot's top edge at 120 begins at 104.
    EXPECT_EQ(104.0f, corner(g->heading, 0).y);
    EXPECT_EQ(0.0f, corner(g->heading, 0).v);
    EXPECT_EQ(156.0f, corner(g->heading, 2).y);  // "Toggles" 16 above the toggle box at 172
    EXPECT_EQ(613.0f, corner(g->values, 0).x);
    // Centring a 16-high line on the edge at 120 puts its top at 112.
    EXPECT_EQ(112.0f, corner(g->values, 0).y);
    EXPECT_EQ(144.0f / 256.0f, corner(g->values, 0).v);  // line 9: the label "100"
    EXPECT_EQ(148.0f, corner(g->values, 1).y);           // the first grid line at 156: "90"
    EXPECT_EQ(128.0f / 256.0f, corner(g->values, 1).v);
    EXPECT_EQ(678.0f, corner(g->legend, 1).x);
    EXPECT_EQ(136.0f, corner(g->legend, 1).y);
    EXPECT_EQ(0xFF00FF00u, corner(g->legend, 1).color);
    // A set toggle's name is white, a clear one's grey; a flip lays the names out again.
    auto tint = [&](uint32_t bit) { return (g->toggleWord >> bit) & 1 ? 0xFFFFFFFFu : 0xFFC0C0C0u; };
    EXPECT_EQ(tint(0), corner(g->toggles, 0).color);
    EXPECT_EQ(696.0f, corner(g->toggles, 2).x);
    EXPECT_EQ(214.0f, corner(g->toggles, 2).y);
    // Saved because the check against tint alone would also pass if the key had changed neither
    // the word nor the quads.
    const uint32_t before = corner(g->toggles, 0).color;
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '0');
    Dx9OverlayPrepare(d.context, 800, 600);
    EXPECT_EQ(tint(0), corner(g->toggles, 0).color);
    EXPECT_NE(before, corner(g->toggles, 0).color);

    // A text whose texture the device refuses is left out; the rest still draws.
    D3dFailCall("CreateTexture", 1, E_OUTOFMEMORY);
    HGrPerfGraph second = d.Graph(GrRange{0, 1});
    d.Send(second, 0, 0);
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 0);
    Dx9PerfGraph* refused = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(g, refused);
    EXPECT_EQ(nullptr, refused->heading.texture);
    EXPECT_NE(nullptr, refused->legend.texture);
    const D3dDeviceState* state = D3dGetDeviceState(d.context->device);
    const uint32_t drawn = state->primitives;
    GrDeviceEndFrame(d.device);
    // The title and "Legend" are missing, so 12 lines of text remain, 24 triangles instead of 28.
    // The lines and strips do not depend on the textures.
    EXPECT_EQ(drawn + refused->lineCount / 2 + 2 * 303 + 2 * (10 + 2), state->primitives);
}

// The second graph has three toggles, so its texts differ in number from the first one's, and the
// last count shows which graph was drawn.
TEST(Dx9Overlay, ClosingTheCurrentGraphPagesOnAndTheOverlayOutlivesAReset) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph first = d.Graph(GrRange{0, 100});
    HGrPerfGraph second = d.Graph(GrRange{0, 1}, 3);
    d.Send(first, 1, 1);
    d.Send(second, 1, 1);
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    const uint32_t firstSlot = d.context->overlay->current;
    GrPerfGraphClose(first);
    // The handle is closed already, so it must leave the vector before the destructor walks it.
    // The flush then carries the close to the overlay, which empties the slot.
    d.graphs.erase(d.graphs.begin());
    GrDeviceFlush(d.device);
    EXPECT_EQ(nullptr, d.context->overlay->graphs[firstSlot]);
    EXPECT_NE(firstSlot, d.context->overlay->current);
    // The old pointer belonged to the closed graph and must not be used again, so the graph is
    // fetched anew from the slot that became current.
    g = d.context->overlay->graphs[d.context->overlay->current];
    ASSERT_NE(nullptr, g);

    // Lost: nothing of the overlay is drawn; after the reset it draws again, texts included.
    const D3dDeviceState* state = D3dGetDeviceState(d.context->device);
    D3dLoseDevice(d.context->device);
    // The loss is noticed at this frame end, which sets devLost. The count is taken after it, so
    // the next frame end has to add nothing at all.
    GrDeviceEndFrame(d.device);
    ASSERT_TRUE(d.context->devLost);
    const uint32_t lost = state->primitives;
    GrDeviceEndFrame(d.device);
    EXPECT_EQ(lost, state->primitives);
    // The clear and the flush bring the device back, which the ASSERT on devLost confirms before
    // anything is drawn.
    GrDeviceClear(d.device, 1, 0);
    ASSERT_TRUE(GrDeviceFlush(d.device));
    ASSERT_FALSE(d.context->devLost);
    const uint32_t drawn = state->primitives;
    GrDeviceEndFrame(d.device);
    // Ten value labels, three heading lines, two legend names and three toggles make 18 lines of
    // text, 36 triangles. No prepare was called here for this graph, so the frame end has laid it
    // out itself.
    EXPECT_EQ(drawn + g->lineCount / 2 + 2 * 303 + 2 * (10 + 3 + 2 + 3), state->primitives);
}

// A frame that ends while a texture is drawn into: the overlay still goes to the back buffer, and
// the texture is the target again afterwards.
TEST(Dx9Overlay, DrawsOnTheBackBufferWhileATextureIsTheTarget) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph graph = d.Graph(GrRange{0, 100});
    d.Send(graph, 1, 1);
    const D3dDeviceState* state = D3dGetDeviceState(d.context->device);
    // Noted before the target changes, as the surface that the overlay's draws must name.
    IDirect3DSurface9* back = state->renderTarget;
    HGrTexture texture = GrTextureCreateRenderTarget({64, 64}, true);
    ASSERT_NE(nullptr, texture);
    GrDeviceSetRenderTarget(d.device, texture, true, nullptr);
    // The switch of target is queued, so it has to be flushed before the device's renderTarget
    // shows it.
    ASSERT_TRUE(GrDeviceFlush(d.device));
    IDirect3DSurface9* drawnInto = state->renderTarget;
    ASSERT_NE(back, drawnInto);
    const size_t draws = state->draws.size();
    GrDeviceEndFrame(d.device);
    // Without at least one new draw the loop below would check nothing and still pass.
    ASSERT_GT(state->draws.size(), draws);
    for (size_t i = draws; i < state->draws.size(); ++i) {
        EXPECT_EQ(nullptr, state->draws[i].refused) << i;
        EXPECT_EQ(back, state->draws[i].target) << i;
    }
    EXPECT_EQ(drawnInto, state->renderTarget);
    // The texture stops being the target, and that change is flushed, before the texture is
    // closed.
    GrDeviceSetRenderTarget(d.device, nullptr, true, nullptr);
    GrDeviceFlush(d.device);
    GrTextureClose(texture);
}

}  // namespace
