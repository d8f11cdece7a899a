// The frame system's text layout beside Pango's wrapped layout in the same DejaVu face, and a
// steady frame of 2,000 frames with three layers each beside Dear ImGui building the draw lists of
// 2,000 buttons.
#include "BenchRatio.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <pango/pangoft2.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t PARAGRAPH_CHARS = 2000;
constexpr float WRAP_WIDTH = 400.0f;
constexpr uint32_t FRAMES = 2000;

// Walks the 15 words in steps of 7, so each is used once before the order repeats: "the", "lines",
// "spaces.", "in" and so on. Both layout benchmarks use this same text.
std::string Paragraph() {
    static const char* const words[] = {"the",  "frame",      "system",   "lays", "out",
                                        "text", "in",         "lines",    "that", "fit",
                                        "its",  "rectangle,", "breaking", "at",   "spaces."};
    std::string text;
    for (uint32_t i = 0; text.size() < PARAGRAPH_CHARS; ++i) {
        text += words[(i * 7) % std::size(words)];
        text += ' ';
    }
    // The loop stops only after a whole word and its space, so it can overshoot; the cut gives the
    // exact length and may split the last word.
    text.resize(PARAGRAPH_CHARS);
    return text;
}

// Pango in DejaVu Sans at 14 pixels; our layout measures with the same face's advances.
struct PangoSide {
    PangoSide() {
        fontMap = pango_ft2_font_map_new();
        context = pango_font_map_create_context(fontMap);
        PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 14px");
        pango_context_set_font_description(context, desc);
        pango_font_description_free(desc);
        // Each character is laid out on its own, so the table holds no kerning between pairs.
        // Codes below 32 keep an advance of 0.
        for (uint32_t c = 32; c < 128; ++c) {
            PangoLayout* layout = pango_layout_new(context);
            const char ch = char(c);
            // The explicit length of 1 is needed because ch is a single character with no
            // terminator.
            pango_layout_set_text(layout, &ch, 1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            // Pango reports extents in units of 1/PANGO_SCALE pixel; the division gives pixels.
            advances[c] = float(logical.width) / PANGO_SCALE;
            g_object_unref(layout);
        }
    }
    ~PangoSide() {
        g_object_unref(context);
        g_object_unref(fontMap);
    }
    PangoFontMap* fontMap;
    PangoContext* context;
    float advances[128] = {};
};
// The measuring callback takes no user pointer, so it reaches the advances through this global. It
// must point to a live PangoSide whenever the callback can run.
PangoSide* s_pango;

// Adds up advances until the next character would pass maxWidth, or the text ends at its length or
// a null. With 395 of 400 pixels used, an advance of 8 stops the line, while one of exactly 5
// still fits. The count is 0 when even the first character is too wide.
void MeasureWithAdvances(uint32_t, const char16_t* text, uint32_t length, float maxWidth, float, uint32_t,
                         uint32_t* outChars, float* outWidth) {
    float width = 0.0f;
    uint32_t n = 0;
    for (; n < length && text[n]; ++n) {
        // Characters outside the 128-entry table are measured as 'M', which also keeps the index
        // in range.
        const float advance = text[n] < 128 ? s_pango->advances[text[n]] : s_pango->advances[uint32_t('M')];
        if (width + advance > maxWidth)
            break;
        width += advance;
    }
    if (outChars)
        *outChars = n;
    if (outWidth)
        *outWidth = width;
}
HGrModel NoTextModel(uint32_t, const char16_t*, uint32_t, float, const float*, const GrRect*, const GrColor*,
                     uint32_t) {
    return nullptr;
}
const FrameTextRenderer PANGO_ADVANCES = {MeasureWithAdvances, NoTextModel};

void StartFrames() {
    FrameIdTableReset();
    FrameCreateRoot();
    FrameComputeUiScale(1280, 1024, 1.0f);
}
void EndFrames() {
    FrameDestroyRoot();
    FrameReleaseDeadIds();
}

void BM_Layout_Ours(benchmark::State& state) {
    PangoSide pango;
    s_pango = &pango;
    StartFrames();
    FrameSetTextRenderer(&PANGO_ADVANCES);
    const std::string narrow = Paragraph();
    // Widening byte by byte is correct here because the words are plain ASCII.
    const std::u16string text(narrow.begin(), narrow.end());
    GrRect bounds = {};
    for (auto _ : state) {
        TextParams params = {TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr};
        FrameTextLayout(0, text.c_str(), int32_t(text.size()), {0, 0, WRAP_WIDTH, 100000}, FRAME_TEXT_TOP, 0,
                        0, 0, &params, nullptr);
        benchmark::DoNotOptimize(bounds);
    }
    // Both layout benchmarks report their height, so a difference in how they wrap the paragraph
    // shows beside the times.
    state.counters["height"] = bounds.y1 - bounds.y0;
    // The renderer is removed before pango goes out of scope, since its measuring function reads
    // that object.
    FrameSetTextRenderer(nullptr);
    EndFrames();
}
BENCHMARK(BM_Layout_Ours)->Unit(benchmark::kMicrosecond);

void BM_Layout_Peer(benchmark::State& state) {
    PangoSide pango;
    const std::string text = Paragraph();
    PangoRectangle logical = {};
    for (auto _ : state) {
        // A new layout is made in each iteration because a PangoLayout keeps its computed lines;
        // reusing one would time a cached result.
        PangoLayout* layout = pango_layout_new(pango.context);
        // The width is also in Pango units: 400 pixels become 409,600 at a scale of 1024.
        pango_layout_set_width(layout, int(WRAP_WIDTH * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        // Pango lays text out lazily, so asking for the extents is what makes it do the wrapping.
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical);
        g_object_unref(layout);
    }
    state.counters["height"] = logical.height;
}
BENCHMARK(BM_Layout_Peer)->Unit(benchmark::kMicrosecond);

// Models stand as handles: a steady frame only walks the command list the cache keeps.
void NoAlpha(HGrModel, uint32_t) {}
void NoVisible(HGrModel, bool) {}
HGrModel SameModel(HGrModel model) {
    return model;
}
void NoClose(HGrModel) {}
void NoPlace(HGrModel, const Rect&) {}
HGrModel NoDim(const Rect&) {
    return nullptr;
}
uint64_t s_drawn;
void CountRender(const HGrModel*, uint32_t count) {
    s_drawn += count;
}
void NoViewport(const GrRect&) {}
// The entries are matched by position, so their order must follow the fields of FrameModelOps.
// NoClose fills three of the slots.
const FrameModelOps HANDLE_OPS = {NoAlpha, NoVisible, SameModel, NoClose,     NoPlace,
                                  NoDim,   NoClose,   NoClose,   CountRender, NoViewport};

// Answers a content request by adding one model for each of layers 0, 1 and 6 whose bit is set in
// the mask; layer 6 is tested with 64. Each message, this one included, then goes on to
// FrameDefProc.
uint32_t ThreeLayers(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        for (uint32_t layer : {0u, 1u, 6u}) {
            if (params->layers & (1u << layer)) {
                // The handle is only a number and must not be dereferenced. Frame 3, layer 6 gives
                // 3 * 16 + 6 + 1 = 55. Adding 1 keeps frame 0, layer 0 from being null, and layer
                // + 1 stays below 16, so neighbouring frames cannot share a handle.
                const HGrModel model = reinterpret_cast<HGrModel>(uintptr_t(hdr.frameId * 16 + layer + 1));
                FrameContentAddModels(hdr.frameId, 1, &model, layer, true);
            }
        }
    }
    return FrameDefProc(hdr, data, out);
}

void BM_SteadyFrame_Ours(benchmark::State& state) {
    StartFrames();
    FrameSetModelOps(&HANDLE_OPS);
    FrameDrawInstallParts(true);
    for (uint32_t i = 0; i < FRAMES; ++i) {
        const HFrame frame = FrameCreate(0, 0, i + 1, ThreeLayers, nullptr, nullptr);
        // Places the frames in 40 columns and 50 rows, 30 by 20 pixels apart. The last, i = 1999,
        // starts at (1170, 980) and ends at (1198, 998), inside the 1280 by 1024 screen.
        FrameSetRect(frame, {float(i % 40) * 30, float(i / 40) * 20}, {28, 18});
    }
    // One untimed pass takes the cost of the first layout and content build, leaving the loop to
    // measure frames in which nothing changes.
    FrameLayoutRun();
    FrameContentTick(0.016f);
    FrameCacheRender(0.016f);
    // Drops the models counted in the untimed pass, so the average below covers timed iterations
    // only.
    s_drawn = 0;
    for (auto _ : state) {
        FrameLayoutRun();
        FrameContentTick(0.016f);
        FrameCacheRender(0.016f);
    }
    state.counters["models"] = double(s_drawn) / double(state.iterations());
    // Frames are torn down while HANDLE_OPS is still installed, so model calls made during
    // teardown still get functions that accept the made-up handles.
    EndFrames();
    FrameDrawInstallParts(false);
    FrameSetModelOps(nullptr);
}
BENCHMARK(BM_SteadyFrame_Ours)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrame_Peer(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 1024);
    // A null name stops ImGui from reading or writing its settings file.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The pixels are not used; the call builds the font atlas, which must exist before the first
    // NewFrame.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // ImGui derives a button's identity from its label, so each one needs its own text. The
    // longest, "b1999", takes 6 of the 8 bytes with its terminator.
    char labels[FRAMES][8];
    for (uint32_t i = 0; i < FRAMES; ++i)
        snprintf(labels[i], sizeof(labels[i]), "b%u", i);
    uint64_t vertices = 0;
    for (auto _ : state) {
        io.DeltaTime = 0.016f;
        ImGui::NewFrame();
        // Position and size apply to the next window begun, so both calls must come before Begin.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 1024));
        ImGui::Begin("frames", nullptr, ImGuiWindowFlags_NoDecoration);
        for (uint32_t i = 0; i < FRAMES; ++i) {
            // Uses the same grid and button size as the frames in the other benchmark.
            ImGui::SetCursorPos(ImVec2(float(i % 40) * 30, float(i / 40) * 20));
            ImGui::Button(labels[i], ImVec2(28, 18));
        }
        ImGui::End();
        // Render finishes the draw lists; the vertex total is read only after it.
        ImGui::Render();
        vertices += uint64_t(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = double(vertices) / double(state.iterations());
    ImGui::DestroyContext();
}
BENCHMARK(BM_SteadyFrame_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
