/*
 * Shows a row of cards along a curved path in 3D and lets the user scroll, hover and pick them by
 * mouse, keys or gamepad. UiCardSelectProc routes frame messages to a CUiCardSelect, which keeps
 * its data in one State. OnSize fits the camera, the curve and the label scale to the frame.
 * OnPrepare then advances the springs and stores the place and axes of the cards on the curve, and
 * hit tests, navigation and OnRender3d read those stored values. Cards of all controls share one
 * back mesh and material, counted by s_cardCount.
 */
#include "Game/Ui/Controls/UiCardSelect.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Ui.h"

#include <cmath>
#include <utility>

void UiCardSelectLayout(const UiCardSelectParams& params, float aspect, float* rowWidth, float* fov) {
    const float b = 1.2f * params.cardHeight;
    if (2.0f / aspect > b) {
        *rowWidth = 2.0f;
        *fov = 1.308997f;
    } else {
        *rowWidth = aspect * b;
        *fov = 2.0f * std::atan(0.3836635f * aspect * b);
    }
}

// Gives a card's place on the curve, where 0 and 1 are the ends and 0.5 the middle. The row is
// centred before scroll is added: 3 cards with visibleCards 5 stand at 0.25, 0.5 and 0.75. Results
// outside 0..1 are normal and mean that the card is off the row. visibleCards must be at least 2,
// as visibleCards - 1 is the divisor.
float UiCardSelectCardT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll) {
    const float steps = float(visibleCards - 1);
    return 0.5f - float(count - 1) * 0.5f / steps + float(i) / steps + scroll;
}

// Gives the largest scroll either way, in the units of UiCardSelectCardT. With 10 cards and
// visibleCards 5 it is (4.5 - 0.5) / 4 = 1, which lets the first card travel from -0.625 to 0.375.
// The result can be negative for a short row, and a count of 0 wraps to a huge value, so OnPrepare
// tests more than the sign before it uses it.
float UiCardSelectScrollLimit(uint32_t count, uint32_t visibleCards) {
    return (float(count - 1) * 0.5f - (0.5f * float(visibleCards) - 2.0f)) / float(visibleCards - 1);
}

float UiCardSelectDealStart(uint32_t i, uint32_t count) {
    return count > 1 ? 0.5f * float(i) / float(count - 1) : 0.0f;
}

// The minus sign makes a positive wheel value lower the scroll, which moves the cards towards the
// curve's start.
float UiCardSelectWheelStep(uint32_t visibleCards) {
    return -0.013333334f / float(visibleCards);
}

// Brightness falls with the square of the distance from the centre: texel (16, 16) gives 200, (24,
// 16) is half way out and gives 50, and from the radius outwards the clamp gives 0 instead of
// letting the square rise again.
uint8_t UiCardSelectGlowTexel(uint32_t j, uint32_t i) {
    const float x = (float(j) / 32.0f - 0.5f) * 2.0f;
    const float y = (float(i) / 32.0f - 0.5f) * 2.0f;
    const float d = std::sqrt(x * x + y * y);
    const float f = 1.0f - d > 0.0f ? 1.0f - d : 0.0f;
    return uint8_t(std::floor(200.0f * f * f));
}

// ---- The card-back mesh ----
//
// A thin slab: the front and back faces as 7 x 7 grids (groups 0 and 1) joined by a wall around
// their edges, and behind them two glow sheets (groups 2 and 3, the upper and lower halves) of a
// 6 x 7 grid each with a tip fanned over one edge, so that the glow reaches past the card's ends.
// Vertices: position, group, normal, texture coordinates.
namespace UiCardSelectMesh {

constexpr float HALF = 0.5f;
constexpr float THICKNESS = 0.01f;
constexpr float GLOW_DEPTH = 0.012f;
constexpr float GLOW_HALF = 0.65f;

// Collects vertices and indices in fixed arrays whose sizes come from the header's constants.
// Nothing checks the bounds while the mesh grows, so a change to a grid's size must go together
// with a change to those constants.
struct Builder {
    uint32_t words[UI_CARD_BACK_VERTICES * UI_CARD_BACK_VERTEX_WORDS] = {};
    uint16_t indices[UI_CARD_BACK_INDICES] = {};
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;

    uint16_t Vertex(float x, float y, float z, uint32_t group, float nz, float u, float v) {
        // The fourth value only holds a place: the group is an integer and is written over it
        // below, as raw bits and not as a float.
        const float values[9] = {x, y, z, 0, 0, 0, nz, u, v};
        uint32_t* out = words + vertexCount * UI_CARD_BACK_VERTEX_WORDS;
        for (uint32_t i = 0; i < 9; ++i)
            __builtin_memcpy(out + i, values + i, 4);
        out[3] = group;
        return uint16_t(vertexCount++);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) {
        indices[indexCount++] = a;
        indices[indexCount++] = b;
        indices[indexCount++] = c;
    }
    // A grid of columns x rows over the rectangle; answers its first vertex.
    uint16_t Grid(uint32_t columns, uint32_t rows, float x0, float y0, float x1, float y1, float z,
                  uint32_t group, float nz) {
        // Vertices are stored row by row, so the vertex at row r and column c is first + r *
        // columns + c. EdgeLoop and the glow tips compute indices from this order.
        const uint16_t first = uint16_t(vertexCount);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const float u = float(c) / float(columns - 1);
                const float v = float(r) / float(rows - 1);
                Vertex(x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z, group, nz, u, 1.0f - v);
            }
        }
        for (uint32_t r = 0; r + 1 < rows; ++r) {
            for (uint32_t c = 0; c + 1 < columns; ++c) {
                const uint16_t a = uint16_t(first + r * columns + c);
                const uint16_t b = uint16_t(a + 1);
                const uint16_t d = uint16_t(a + columns);
                const uint16_t e = uint16_t(d + 1);
                // The sign of the normal picks the winding, so that a face looking towards -z and
                // one looking towards +z are wound in opposite ways.
                if (nz < 0) {
                    Triangle(a, d, b);
                    Triangle(b, d, e);
                } else {
                    Triangle(a, b, d);
                    Triangle(b, e, d);
                }
            }
        }
        return first;
    }
};

// The edge loop of a 7 x 7 grid, counter-clockwise from its first corner.
void EdgeLoop(uint16_t first, uint16_t (&loop)[24]) {
    // Each side leaves out its last corner because the next side starts with it. For first = 0 the
    // sides give 0..5, then 6, 13 up to 41, then 48 down to 43, then 42, 35 down to 7: 24 vertices
    // with no repeat.
    uint32_t n = 0;
    for (uint32_t c = 0; c < 6; ++c)
        loop[n++] = uint16_t(first + c);
    for (uint32_t r = 0; r < 6; ++r)
        loop[n++] = uint16_t(first + r * 7 + 6);
    for (uint32_t c = 6; c > 0; --c)
        loop[n++] = uint16_t(first + 6 * 7 + c);
    for (uint32_t r = 6; r > 0; --r)
        loop[n++] = uint16_t(first + r * 7);
}

// Builds the mesh on the first call and keeps it for the life of the program. The pointers handed
// out by the two accessors below point into this one object and must not be freed.
const Builder& Mesh() {
    static const Builder* s_mesh = [] {
        static Builder b;
        const uint16_t front = b.Grid(7, 7, -HALF, -HALF, HALF, HALF, 0.0f, 0, -1.0f);
        const uint16_t back = b.Grid(7, 7, -HALF, -HALF, HALF, HALF, THICKNESS, 1, 1.0f);
        uint16_t frontLoop[24];
        uint16_t backLoop[24];
        EdgeLoop(front, frontLoop);
        EdgeLoop(back, backLoop);
        // Joins each edge segment of the front to the matching one of the back with two triangles.
        // The modulo closes the ring, joining segment 23 back to vertex 0. Both loops must be
        // listed in the same order, or the wall would cross itself.
        for (uint32_t i = 0; i < 24; ++i) {
            const uint32_t j = (i + 1) % 24;
            b.Triangle(frontLoop[i], backLoop[i], frontLoop[j]);
            b.Triangle(frontLoop[j], backLoop[i], backLoop[j]);
        }
        for (uint32_t group = 2; group < 4; ++group) {
            const float y0 = group == 2 ? 0.0f : -GLOW_HALF;
            const float y1 = group == 2 ? GLOW_HALF : 0.0f;
            const uint16_t first = b.Grid(7, 6, -GLOW_HALF, y0, GLOW_HALF, y1, GLOW_DEPTH, group, 1.0f);
            // The tip beyond the sheet's outer edge: 14 edge vertices fanned from one point.
            const bool upper = group == 2;
            const uint16_t tip = b.Vertex(0.0f, upper ? GLOW_HALF + 0.1f : -GLOW_HALF - 0.1f, GLOW_DEPTH,
                                          group, 1.0f, 0.5f, upper ? 0.0f : 1.0f);
            uint16_t edge[14];
            // The outer edge is the last row of the upper sheet but the first row of the lower
            // one. The fan's 14 vertices are that row from left to right and then the next row
            // inwards from right to left, which makes one continuous path of 13 triangles.
            const uint32_t row = upper ? 5 : 0;
            for (uint32_t c = 0; c < 7; ++c)
                edge[c] = uint16_t(first + row * 7 + c);
            const uint32_t side = upper ? 4 : 1;
            for (uint32_t c = 0; c < 7; ++c)
                edge[7 + c] = uint16_t(first + side * 7 + 6 - c);
            for (uint32_t i = 0; i + 1 < 14; ++i)
                b.Triangle(tip, edge[i], edge[i + 1]);
        }
        // The totals are 49 + 49 + 2 * 43 = 184 vertices, and 2 * 216 for the faces, 144 for the
        // wall and 2 * 219 for the glow sheets, 1014 indices in all.
        ASSERT(b.vertexCount == UI_CARD_BACK_VERTICES);
        ASSERT(b.indexCount == UI_CARD_BACK_INDICES);
        return &b;
    }();
    return *s_mesh;
}

}  // namespace UiCardSelectMesh

const uint32_t* UiCardSelectBackVertices() {
    return UiCardSelectMesh::Mesh().words;
}

const uint16_t* UiCardSelectBackIndices() {
    return UiCardSelectMesh::Mesh().indices;
}

// ---- The control ----
namespace UiCardSelectDetail {

constexpr float EYE_DISTANCE = 1.3032253f;
constexpr float FAR = 100.0f;
// The eye stands at negative z and a card's normal points away from it, so a negative offset along
// the normal is in front of the card. The face lies 0.005 in front, the label 0.006 and the
// selection frame 0.015, and this order must be kept for each to show over the one before.
constexpr float FACE_OFFSET = 0.005f;
constexpr float HIT_TOLERANCE = 0.01f;
constexpr float PI = 3.14159265358979f;
constexpr uint32_t CARD_DEALT = 0x1;
constexpr uint32_t CARD_ENABLED = 0x2;
constexpr uint32_t CARD_HOVERED = 0x4;
constexpr uint32_t CARD_SELECTED = 0x8;
constexpr uint32_t CARD_VERTICAL = 0x10;
constexpr uint32_t CARD_VISIBLE = 0x20;
constexpr uint32_t KEY_FLAGS = 4;
// Stands for no card. As the largest unsigned value it also fails every index < count test, so
// many checks need no separate case for it. Message returns it too, for an id it does not handle.
constexpr uint32_t NONE = ~0u;
constexpr uint32_t MOUSE_DRAG = 0x2;
constexpr uint32_t MOUSE_DOUBLE = 0x3;
constexpr float FRAME_BORDER = 0.0234375f;
constexpr float FRAME_DEPTH = -0.015f;
constexpr float LABEL_PLACEMENT = 0.46875f;
constexpr float LABEL_DEPTH = -0.006f;
constexpr GrColor LABEL_ENABLED = 0xFFFFFFFF;
constexpr GrColor LABEL_DISABLED = 0xFFA0A0A0;
// The interface's text language whose vertical labels stack their characters.
constexpr uint32_t LANGUAGE_STACKED = 7;
// Navigation takes cards well inside the row only.
constexpr float NAV_T_MIN = 0.1f;
constexpr float NAV_T_MAX = 0.9f;

// Counts the cards of all controls together, not of one control. The three handles below exist
// only while it is above zero.
uint32_t s_cardCount;
HGrGeoset s_backGeoset;
HGrMaterial s_backMaterial;
HGrTexture s_glow;

void Close(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

void PlayArtSound(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}

HGrTexture GlowTexture() {
    static uint8_t s_texels[32 * 32 * 4];
    // The same brightness goes to the three colour bytes and the fourth byte is opaque, so the
    // falloff lies in the colour and not in the alpha.
    for (uint32_t i = 0; i < 32; ++i) {
        for (uint32_t j = 0; j < 32; ++j) {
            uint8_t* t = s_texels + (i * 32 + j) * 4;
            t[0] = t[1] = t[2] = UiCardSelectGlowTexel(j, i);
            t[3] = 255;
        }
    }
    uint8_t* bits = s_texels;
    return GrTextureCreate(&bits, GR_FORMAT_ARGB_8888, Coord2u{32, 32}, 1, 0);
}

// The card back is shared by every card while any exists.
void AcquireBack() {
    // Only the step from 0 to 1 creates anything; later cards just add to the count. Each call
    // needs one ReleaseBack.
    if (s_cardCount++)
        return;
    const UiCardSelectMesh::Builder& mesh = UiCardSelectMesh::Mesh();
    // The mesh names four groups (the faces and the two glow sheets); the card moves as one piece,
    // so every group rides the model's one transform.
    static const uint32_t s_groupTransforms[UI_CARD_BACK_GROUPS] = {};
    s_backGeoset = GrGeosetCreateGroups(
        UI_CARD_BACK_VERTICES, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
        const_cast<uint32_t*>(mesh.words), UI_CARD_BACK_INDICES, const_cast<uint16_t*>(mesh.indices),
        UI_CARD_BACK_GROUPS, nullptr, UI_CARD_BACK_GROUPS, s_groupTransforms, 0);
    char16_t path[3];
    MakeArchiveFilePath(UI_CARD_SELECT_ART_BACK, path);
    HGrTexture textures[2] = {GrTextureCreateFromFile(path, 64), nullptr};
    s_glow = GlowTexture();
    textures[1] = s_glow;
    const uint32_t ops[2] = {7, 0};
    s_backMaterial =
        GrMaterialCreate(textures[0] ? 1 : 0, textures, ops, nullptr, nullptr, nullptr, 0x20003E0, 0);
    // ReleaseBack knows only the three shared handles, so this local one has to be released here.
    // If the picture failed to load, the material above was made with no texture.
    Close(textures[0]);
}

// Undoes one AcquireBack. The handles are cleared after the last card goes, and the next first
// card builds them again.
void ReleaseBack() {
    ASSERT(s_cardCount);
    if (--s_cardCount)
        return;
    Close(s_backGeoset);
    Close(s_backMaterial);
    Close(s_glow);
    s_backGeoset = nullptr;
    s_backMaterial = nullptr;
    s_glow = nullptr;
}

// One card with what it owns: RemoveCards closes its models and material and deletes its three
// arrays. The arrays stay null until a label needs them. labelFrame is not owned and may have gone
// by the time it is used, so BuildLabel tests it first.
struct Card {
    HGrModel back;
    HGrModel face;
    HGrMaterial material;
    uint32_t flags;
    GrRect faceRect;
    GrRect colorRect;
    Spring scale;
    float sheen;
    HGrModel frame;             // the sliding frame, drawn while the card is selected
    TArray<char16_t>* label;    // the coded text
    TArray<char16_t>* decoded;  // its display text, once decoded
    HFrame labelFrame;          // whose text style lays it out
    TArray<HGrModel>* glyphs;
    // Where the card stood this frame: centre, its axes and half sizes.
    Vec3 centre;
    // The axes are unit vectors without the card's scale, which each user applies itself.
    // OnPrepare writes them only for cards on the curve, so they may be read only while
    // CARD_VISIBLE is set.
    Vec3 xAxis;
    Vec3 yAxis;
    Vec3 normal;
};

struct State {
    UiCardSelectParams params;
    GrRect cardRect;
    GrRect innerRect;
    TArray<Card*> cards{64};
    // Runs parallel to cards, one spring for each at the same index. The two must grow and empty
    // together.
    TArray<Spring> fadeIn{16};
    // Holds the frame's width and height in pixels, not a ratio. Layout puts 1 in place of a size
    // that is not positive, so the quotient can be taken freely.
    float aspect[2] = {1, 1};
    float fov = 1.308997f;
    float rowWidth = 2.0f;
    // The last mouse position in view coordinates, where -1 and 1 are the frame's edges. Clicks
    // and hovering both use it.
    float hover[2] = {0, 0};
    uint32_t drag = 0;
    bool mouseIn = false;
    // Handles borrowed from the cards for one draw. OnRender3d empties and refills it each time,
    // and nothing here is closed through it.
    TArray<HGrModel> renderList{64};
    uint32_t selection = NONE;
    Spring scroll = {0.5f, 0, 0, 0};
    TArray<Vec3> points{8};
    // Counts the first two prepared frames after creation or a deal. The deal's clock stands still
    // until it reaches 2, and hover sounds are held back for those frames.
    uint32_t dealState = 0;
    float dealClock = 0;
    // A card's label area in pixels and the size of one pixel on the card.
    float labelSize[2] = {1, 1};
    float pixelToCard = 1;
    HGrGeoset frameStrips[2] = {};
    HGrMaterial frameMaterials[2] = {};
};

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Scale(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The field of view spans the frame's width: the row's width at the eye's distance is what the
// layout fits to the frame, so a wide frame (the character list's strip) shows cards as tall as the
// strip and not a row shrunk into its middle.
void SetRowCamera(const State& s) {
    // Overwrites the current projection and view, so callers that must keep them push both first
    // and pop them afterwards. fov and aspect have to be up to date, which is why Layout sets them
    // before it calls this.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, s.fov, FAR, s.aspect[0] / s.aspect[1],
                           GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const Vec3 eye = {0, 0, -EYE_DISTANCE};
    const Vec3 target = {0, 0, 0};
    const Vec3 up = {0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}

class CUiCardSelect : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnKey(void* data) override;
    void OnMouseButton(void* data) override;
    void OnMouseMove(void* data) override;
    void OnMouseOver(void* data) override;
    void OnMouseWheel(void* data) override;
    void OnPrepare(void* data) override;
    void OnRender3d(void* data) override;
    void OnSize(void* data) override;
    void OnGamepadNavigate(void* data, void* out) override;
    void OnTextDecoded(void* data) override;
    void OnUiScale(void* data) override;

    uint32_t Message(uint32_t msgId, void* data, void* out);
    void OnFlick(const FrameGamepadFlickMsg& flick, uint32_t* handled);
    State* m_state = nullptr;

private:
    float T(uint32_t i) const {
        const State& s = *m_state;
        return UiCardSelectCardT(i, s.cards.Count(), s.params.visibleCards, s.scroll.value);
    }
    void Layout(float w, float h);
    void Curve(float t, Vec3* position, Vec3* tangent) const;
    void Select(uint32_t index, bool activate);
    void ScrollIntoView();
    uint32_t CardUnder(float x, float y) const;
    void AddCard(const UiCardSelectAdd& add);
    void RemoveCards();
    void Deal();
    void BuildFrame();
    void DecodeLabel(uint32_t index);
    void BuildLabel(uint32_t index);
    void AddLabel(const Card& card, float k);
    uint32_t NavTarget(float x, float y, float dx, float dy, float point[2]) const;
};

// Copies the parameters, so the caller's block need not outlive the call. The rectangles are set
// first because BuildFrame reads cardRect and Layout reads innerRect.
void CUiCardSelect::OnCreate(void* createParam) {
    ASSERT(createParam);
    m_state = NEW(State);
    State& s = *m_state;
    s.params = *static_cast<const UiCardSelectParams*>(createParam);
    if (!(s.params.visibleCards >= 2))
        AssertFailed("m_params.visibleCards >= 2", __FILE__, __LINE__);
    const float w = s.params.cardWidth;
    const float h = s.params.cardHeight;
    s.cardRect = {-w / 2, -h / 2, w / 2, h / 2};
    s.innerRect = {-0.875f * w / 2, -0.875f * h / 2, 0.875f * w / 2, 0.875f * h / 2};
    BuildFrame();
    // A provisional layout for a 1 x 1 frame gives the curve its points, so that Curve has
    // something to work on before the first OnSize brings the real size.
    Layout(1, 1);
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    for (uint32_t key = 28; key <= 31; ++key)
        FrameRegisterKey(m_frameId, key, KEY_FLAGS);
    FrameSetGamepadFlags(m_frameId, 184, 0);
    FrameGamepadSetFrameValue(m_frameId, -40);
    FrameSetMouseFlags(m_frameId, 64, 0);
}

// RemoveCards still reads the state, so it must run before the state is deleted. Clearing m_state
// afterwards is what lets Select and OnPrepare notice that a notification ended the control.
void CUiCardSelect::OnDestroy() {
    if (!m_state)
        return;
    RemoveCards();
    for (uint32_t i = 0; i < 2; ++i) {
        Close(m_state->frameStrips[i]);
        Close(m_state->frameMaterials[i]);
    }
    DEL(m_state);
    m_state = nullptr;
}

// The selected card's frame: two strips, each from the middle of the top edge round one side to the
// middle of the bottom edge, the inner edge on the card and the outer one a border outside it, so
// that the art's sheen runs along each half. Both strips are drawn twice: plain and added on.
void CUiCardSelect::BuildFrame() {
    State& s = *m_state;
    const GrRect& r = s.cardRect;
    const float b = FRAME_BORDER;
    const float cx = 0.5f * (r.x0 + r.x1);
    const float cy = 0.5f * (r.y0 + r.y1);
    for (uint32_t strip = 0; strip < 2; ++strip) {
        const float side = strip ? r.x1 : r.x0;
        const float out = strip ? b : -b;
        const float inner[5][2] = {{cx, r.y1}, {side, r.y1}, {side, cy}, {side, r.y0}, {cx, r.y0}};
        const float outer[5][2] = {
            {cx, r.y1 + b}, {side + out, r.y1 + b}, {side + out, cy}, {side + out, r.y0 - b}, {cx, r.y0 - b}};
        float vertices[10][5];
        // Vertex 2k lies on the card's edge and 2k + 1 on the border's outer edge. u runs from 0
        // at the top middle to 1 at the bottom middle and v from 0 inside to 1 outside, so sliding
        // u moves the art along the border.
        for (uint32_t k = 0; k < 5; ++k) {
            const float u = 0.25f * float(k);
            const float in[5] = {inner[k][0], inner[k][1], FRAME_DEPTH, u, 0};
            const float ex[5] = {outer[k][0], outer[k][1], FRAME_DEPTH, u, 1};
            for (uint32_t w = 0; w < 5; ++w) {
                vertices[2 * k][w] = in[w];
                vertices[2 * k + 1][w] = ex[w];
            }
        }
        // The left strip is the right one mirrored: its triangles are wound the other way round, so
        // that both face the camera and neither half of the frame is culled.
        uint16_t indices[24];
        for (uint16_t k = 0; k < 4; ++k) {
            const uint16_t a = uint16_t(2 * k);
            const uint16_t list[6] = {
                a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)};
            const uint16_t mirrored[6] = {
                a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3), uint16_t(a + 1)};
            for (uint32_t i = 0; i < 6; ++i)
                indices[k * 6 + i] = strip ? list[i] : mirrored[i];
        }
        s.frameStrips[strip] =
            GrGeosetCreate(10, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 24, indices, 0);
    }
    char16_t path[3];
    MakeArchiveFilePath(UI_CARD_SELECT_ART_FRAME, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 64);
    // Without the art both frame materials stay null. AddCard tests for that and gives its cards
    // no frame model, and the rest of the control works as before.
    if (!texture)
        return;
    const uint32_t op = 7;
    const int32_t transform = 0;
    const uint32_t flags[2] = {0x300, 0x300 | 0x800};
    for (uint32_t i = 0; i < 2; ++i)
        s.frameMaterials[i] = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, &transform, flags[i], 0);
    Close(texture);
}

// Recomputes everything that depends on the frame's size. The order matters: the camera and the
// curve's points must be set before the middle card is measured, and the label size before the
// labels are rebuilt.
void CUiCardSelect::Layout(float w, float h) {
    State& s = *m_state;
    s.aspect[0] = w > 0 ? w : 1;
    s.aspect[1] = h > 0 ? h : 1;
    UiCardSelectLayout(s.params, s.aspect[0] / s.aspect[1], &s.rowWidth, &s.fov);
    const uint32_t n = s.params.visibleCards - 1;
    // The curve reaches half a card beyond the row on each side, so a card's centre at t = 0 or 1
    // lies outside the row's width. With visibleCards 5 there are four points, at angles 0, 60,
    // 120 and 180 degrees, so x is -r, -r/2, r/2 and r, while the sine bends the middle points
    // from endDepth towards middleDepth.
    const float r = 0.5f * s.params.cardWidth + 0.5f * s.rowWidth;
    const float g = (s.params.middleDepth - s.params.endDepth) * r;
    s.points.Clear();
    for (uint32_t i = 0; i < n; ++i) {
        // With two visible cards the row has a single point, and its angle is 0.
        const float angle = n > 1 ? float(i) / float(n - 1) * PI : 0.0f;
        s.points.Add({-r * std::cos(angle), 0, s.params.endDepth + g * std::sin(angle)});
    }
    // A label is laid out in pixels of the card's inner area where the row's middle card stands,
    // then shrunk onto the card, so that it reads there at its font's size: the divisor makes the
    // text larger against the card.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetRowCamera(s);
    Vec3 middle, tangent;
    Curve(0.5f, &middle, &tangent);
    const Vec3 corners[2] = {{middle.x + s.innerRect.x0, middle.y + s.innerRect.y0, middle.z},
                             {middle.x + s.innerRect.x1, middle.y + s.innerRect.y1, middle.z}};
    float projected[2][2];
    for (uint32_t i = 0; i < 2; ++i)
        GrTransformProjectPoint(projected[i], &corners[i]);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    const float divisor = s.params.labelScale > 0 ? s.params.labelScale : 1.0f;
    // Projected coordinates span 2 across the frame, hence the half. A span of 0.25 in a frame 800
    // wide is 100 pixels; a labelScale of 2 makes it 50, so each pixel covers twice as much of the
    // card.
    s.labelSize[0] = std::fabs(projected[1][0] - projected[0][0]) * 0.5f * s.aspect[0] / divisor;
    s.labelSize[1] = std::fabs(projected[1][1] - projected[0][1]) * 0.5f * s.aspect[1] / divisor;
    // Written as a negation so that a NaN is caught as well as zero. The width is the divisor in
    // the next step.
    if (!(s.labelSize[0] > 0))
        s.labelSize[0] = s.labelSize[1] = 1;
    s.pixelToCard = (s.innerRect.x1 - s.innerRect.x0) / s.labelSize[0];
    for (uint32_t i = 0; i < s.cards.Count(); ++i)
        BuildLabel(i);
}

void CUiCardSelect::DecodeLabel(uint32_t index) {
    const Card& card = *m_state->cards[index];
    // The stored text includes its terminator, so a count of 1 is an empty text. The index goes
    // along as the key, and OnTextDecoded uses it to find the card again.
    if (card.label && card.label->Count() > 1)
        FrameTextDecode(m_frameId, card.label->Ptr(), index);
}

// White on an enabled card, grey on a disabled one; a vertical label stacks its characters for the
// language that writes so, else it is laid out along the card's height and turned.
void CUiCardSelect::BuildLabel(uint32_t index) {
    // The old glyph models are closed first, since the whole label is laid out anew. Called
    // whenever the decoded text, the enabled state or the layout changes, because all three show
    // in the glyphs.
    State& s = *m_state;
    Card& card = *s.cards[index];
    if (card.glyphs) {
        for (HGrModel glyph : *card.glyphs)
            Close(glyph);
        card.glyphs->Clear();
    }
    if (!card.decoded || card.decoded->Count() < 2)
        return;
    if (!card.glyphs)
        card.glyphs = NEW(TArray<HGrModel>);
    const bool vertical = (card.flags & CARD_VERTICAL) != 0;
    const bool stacked = vertical && TextGetLanguage() == LANGUAGE_STACKED;
    TArray<char16_t> text;
    // Skips the stored terminator and adds a new one at the end. A stacked label gets a line break
    // before each character but the first, so "AB" becomes "A", a break, "B".
    for (uint32_t i = 0; i + 1 < card.decoded->Count(); ++i) {
        if (stacked && i)
            text.Add(u'\n');
        text.Add((*card.decoded)[i]);
    }
    text.Add(0);
    float w = s.labelSize[0];
    float h = s.labelSize[1];
    // A turned label runs along the card's height, so its layout area swaps width and height here
    // and AddLabel turns the result back onto the card.
    if (vertical && !stacked)
        std::swap(w, h);
    const GrRect rect = {-LABEL_PLACEMENT * w, -LABEL_PLACEMENT * h, LABEL_PLACEMENT * w,
                         LABEL_PLACEMENT * h};
    const HFrame styleFrame = FrameIsValid(card.labelFrame) ? card.labelFrame : m_frameId;
    // Against the y0 edge: the label sits on the card's lower half (or, turned, along its left side).
    FrameTextLayout(
        styleFrame, text.Ptr(), -1, rect,
        FRAME_TEXT_CENTER_X | (stacked ? uint32_t(FRAME_TEXT_CENTER_Y) : uint32_t(FRAME_TEXT_TOP)),
        FRAME_TEXT_STYLE_DEFAULT, 0, (card.flags & CARD_ENABLED) ? LABEL_ENABLED : LABEL_DISABLED, nullptr,
        card.glyphs);
}

// The label's layout (y up, as the card's) onto the card, a little in front of its face; a turned
// label is rotated a quarter turn, never mirrored.
void CUiCardSelect::AddLabel(const Card& card, float k) {
    State& s = *m_state;
    if (!card.glyphs || !card.glyphs->Count())
        return;
    // Turning sends the layout's x axis down the card and its y axis to the card's right: (1, 0)
    // becomes (0, -p) and (0, 1) becomes (p, 0). The determinant of the two is p * p, above zero,
    // which makes it a rotation and not a mirror image.
    const float p = s.pixelToCard;
    const bool turned = (card.flags & CARD_VERTICAL) && TextGetLanguage() != LANGUAGE_STACKED;
    // Card-plane directions of the layout's x and y axes.
    const float a[2] = {turned ? 0.0f : p, turned ? -p : 0.0f};
    const float b[2] = {turned ? p : 0.0f, turned ? 0.0f : p};
    const Vec3 colA = Scale(Add(Scale(card.xAxis, a[0]), Scale(card.yAxis, a[1])), k);
    const Vec3 colB = Scale(Add(Scale(card.xAxis, b[0]), Scale(card.yAxis, b[1])), k);
    const Vec3 colC = Scale(card.normal, k);
    const Vec3 t = Add(card.centre, Scale(card.normal, k * LABEL_DEPTH));
    const float rows[3][4] = {
        {colA.x, colB.x, colC.x, t.x}, {colA.y, colB.y, colC.y, t.y}, {colA.z, colB.z, colC.z, t.z}};
    // The call comes while the card's own world transform is in force. Pushing and popping here
    // leaves that transform intact for the frame and back models that OnRender3d sets next.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    for (HGrModel glyph : *card.glyphs) {
        GrModelSetTransform(glyph, 0);
        s.renderList.Add(glyph);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CUiCardSelect::OnTextDecoded(void* data) {
    State& s = *m_state;
    const auto& decoded = *static_cast<const FrameTextDecoded*>(data);
    // The key is the card's index at the time of the request. One beyond the present row is
    // ignored.
    if (decoded.key >= s.cards.Count())
        return;
    Card& card = *s.cards[decoded.key];
    if (!card.decoded)
        card.decoded = NEW(TArray<char16_t>);
    card.decoded->Clear();
    for (const char16_t* c = decoded.text; c && *c; ++c)
        card.decoded->Add(*c);
    card.decoded->Add(0);
    BuildLabel(decoded.key);
}

// Asks for each label to be decoded again instead of laying out the old text; OnTextDecoded then
// rebuilds the glyphs.
void CUiCardSelect::OnUiScale(void*) {
    for (uint32_t i = 0; i < m_state->cards.Count(); ++i)
        DecodeLabel(i);
}

// The card nearest to a point (view coordinates) among those well inside the row; with a direction,
// only cards that lie that way. Gives the card's centre as seen.
uint32_t CUiCardSelect::NavTarget(float x, float y, float dx, float dy, float point[2]) const {
    // A direction of (0, 0) turns the direction test off and gives the plain nearest card. point
    // is written only when a card is found, so callers must look at the result before they use it.
    const State& s = *m_state;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetRowCamera(s);
    uint32_t best = NONE;
    float nearest = 1e30f;
    for (uint32_t i = 0; i < s.cards.Count(); ++i) {
        const float t = T(i);
        // The visible flag is tested because centre is current only for cards that carry it.
        if (!(s.cards[i]->flags & CARD_VISIBLE) || t < NAV_T_MIN || t > NAV_T_MAX)
            continue;
        float seen[2];
        GrTransformProjectPoint(seen, &s.cards[i]->centre);
        const float ox = seen[0] - x;
        const float oy = seen[1] - y;
        // The offset must have a positive part along the direction. The small margin also drops a
        // card lying at the starting point itself, which would otherwise win with distance 0 and
        // keep the cursor where it is.
        if ((dx != 0 || dy != 0) && ox * dx + oy * dy <= 1e-4f)
            continue;
        const float d = ox * ox + oy * oy;
        if (d < nearest) {
            nearest = d;
            best = i;
            point[0] = seen[0];
            point[1] = seen[1];
        }
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    return best;
}

void CUiCardSelect::OnFlick(const FrameGamepadFlickMsg& flick, uint32_t* handled) {
    float point[2];
    if (NavTarget(flick.x, flick.y, flick.dx, flick.dy, point) == NONE)
        return;  // nothing further that way: the cursor leaves the row
    const Rect r = FrameGetClientScreenRect(m_frameId);
    // Turns view coordinates into screen pixels: 0 in a frame from 100 to 500 gives 100 + 0.5 *
    // 400 = 300.
    FrameGamepadSetPoint(r.x0 + (point[0] + 1.0f) * 0.5f * (r.x1 - r.x0),
                         r.y0 + (point[1] + 1.0f) * 0.5f * (r.y1 - r.y0));
    if (handled)
        *handled = 1;
}

void CUiCardSelect::Curve(float t, Vec3* position, Vec3* tangent) const {
    // Evaluates a Catmull-Rom spline, which passes through its points, with t spread evenly over
    // the segments. With four points, t = 0.5 gives segment 1 and u = 0.5, so the weights are
    // -0.0625, 0.5625, 0.5625 and -0.0625. The tangent is the derivative in u and is not of unit
    // length.
    ASSERT(t >= 0.0f && t <= 1.0f);
    const TArray<Vec3>& p = m_state->points;
    const uint32_t count = p.Count();
    if (count < 2) {
        *position = count ? p[0] : Vec3{0, 0, 0};
        *tangent = {1, 0, 0};
        return;
    }
    const float b = t * float(count - 1);
    uint32_t i1 = uint32_t(std::floor(b));
    // At t = 1 the floor lands on the last point, which starts no segment. Stepping back one makes
    // u equal to 1, which gives exactly that point. The neighbours before the first and after the
    // last point are the end points themselves, used twice.
    if (i1 >= count - 1)
        i1 = count - 2;
    const uint32_t i2 = i1 + 1;
    const float u = b - float(i1);
    const Vec3 p0 = p[i1 > 0 ? i1 - 1 : 0];
    const Vec3 p1 = p[i1];
    const Vec3 p2 = p[i2];
    const Vec3 p3 = p[i2 + 1 < count ? i2 + 1 : count - 1];
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float a0 = -0.5f * u3 + u2 - 0.5f * u;
    const float a1 = 1.5f * u3 - 2.5f * u2 + 1.0f;
    const float a2 = -1.5f * u3 + 2.0f * u2 + 0.5f * u;
    const float a3 = 0.5f * u3 - 0.5f * u2;
    *position = Add(Add(Scale(p0, a0), Scale(p1, a1)), Add(Scale(p2, a2), Scale(p3, a3)));
    const float d0 = -1.5f * u2 + 2.0f * u - 0.5f;
    const float d1 = 4.5f * u2 - 5.0f * u;
    const float d2 = -4.5f * u2 + 4.0f * u + 0.5f;
    const float d3 = 1.5f * u2 - u;
    *tangent = Add(Add(Scale(p0, d0), Scale(p1, d1)), Add(Scale(p2, d2), Scale(p3, d3)));
}

// The face quad, a little in front of the card, showing the face rectangle of its picture: the
// rectangle's top edge (y0, pictures run top-down) along the card's top.
HGrGeoset FaceQuad(const GrRect& card, const GrRect& face) {
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 32, "the builder's vertex layout");
    // Card y runs up and picture y runs down, so the card's lower edge takes face.y1 and its upper
    // edge face.y0.
    Vertex v[4] = {{card.x0, card.y0, -FACE_OFFSET, 0, 0, -1, face.x0, face.y1},
                   {card.x0, card.y1, -FACE_OFFSET, 0, 0, -1, face.x0, face.y0},
                   {card.x1, card.y0, -FACE_OFFSET, 0, 0, -1, face.x1, face.y1},
                   {card.x1, card.y1, -FACE_OFFSET, 0, 0, -1, face.x1, face.y0}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_BUILDER_FVF, v, 6, indices, 0);
}

// The shared back must be acquired before its handles are tested and used below. Each card added
// takes one count, which RemoveCards gives back.
void CUiCardSelect::AddCard(const UiCardSelectAdd& add) {
    State& s = *m_state;
    AcquireBack();
    Card* card = NEW(Card);
    *card = {};
    card->flags = add.enabled ? CARD_ENABLED : 0;
    card->faceRect = add.face;
    card->colorRect = add.color;
    card->scale = {0.1f, 1, 1, 0};
    card->material = add.material;
    // The card keeps a reference of its own, so the sender may close its handle after the message.
    // A card added with no material gets no face model.
    if (card->material)
        card->material =
            reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(card->material)));
    if (s_backGeoset && s_backMaterial)
        card->back = GrModelCreate(1, &s_backGeoset, &s_backMaterial, nullptr, nullptr);
    if (s.frameStrips[0] && s.frameStrips[1] && s.frameMaterials[0] && s.frameMaterials[1]) {
        // Both strips come first with the plain material and then again with the second one,
        // matching the materials array entry by entry.
        const HGrGeoset strips[4] = {s.frameStrips[0], s.frameStrips[1], s.frameStrips[0], s.frameStrips[1]};
        const HGrMaterial materials[4] = {s.frameMaterials[0], s.frameMaterials[0], s.frameMaterials[1],
                                          s.frameMaterials[1]};
        card->frame = GrModelCreate(4, strips, materials, nullptr, nullptr);
    }
    if (card->material) {
        HGrGeoset quad = FaceQuad(s.cardRect, card->faceRect);
        card->face = GrModelCreate(1, &quad, &card->material, nullptr, nullptr);
        Close(quad);
    }
    s.cards.Add(card);
    s.fadeIn.Add({0.2f, 0, 1, 0});
}

// Each card's models are closed before ReleaseBack, which frees the shared mesh once the last card
// of any control has gone.
void CUiCardSelect::RemoveCards() {
    State& s = *m_state;
    for (Card* card : s.cards) {
        Close(card->back);
        Close(card->face);
        Close(card->material);
        Close(card->frame);
        if (card->glyphs) {
            for (HGrModel glyph : *card->glyphs)
                Close(glyph);
            DEL(card->glyphs);
        }
        if (card->label)
            DEL(card->label);
        if (card->decoded)
            DEL(card->decoded);
        DEL(card);
        ReleaseBack();
    }
    s.cards.Clear();
    s.fadeIn.Clear();
    s.selection = NONE;
    // Decode requests carry a card's index, so one still pending could reach a different card
    // added later at the same place.
    FrameTextCancelDecodes(m_frameId);
}

// Starts the fade-ins over. Clearing CARD_DEALT makes the deal sound play again when a card's turn
// comes.
void CUiCardSelect::Deal() {
    State& s = *m_state;
    s.dealState = 0;
    s.dealClock = 0;
    for (uint32_t i = 0; i < s.cards.Count(); ++i) {
        s.fadeIn[i].value = 0;
        s.fadeIn[i].target = 1;
        s.cards[i]->flags &= ~CARD_DEALT;
    }
}

void CUiCardSelect::ScrollIntoView() {
    State& s = *m_state;
    if (s.selection >= s.cards.Count())
        return;
    // Looks for the first card now within the row, which serves as the base for where the
    // selection should land; index 0 stands in when there is none.
    uint32_t first = NONE;
    for (uint32_t i = 0; i < s.cards.Count() && first == NONE; ++i) {
        const float t = T(i);
        if (t >= 0.0f && t <= 1.0f)
            first = i;
    }
    if (first == NONE)
        first = 0;
    const float t = T(s.selection);
    const uint32_t count = s.cards.Count();
    const uint32_t visible = s.params.visibleCards;
    const float scroll = s.scroll.value;
    auto at = [&](uint32_t i) { return UiCardSelectCardT(i, count, visible, scroll); };
    // Adding to scroll shifts all cards alike, so the difference of two places is the scroll
    // needed. With 10 cards, visibleCards 5 and scroll 0, card 3 is the first in view at 0.125.
    // Selecting card 7 at 1.125 aims for card 5's place, 0.625, and so lowers the target by 0.5.
    // OnPrepare clamps the target later.
    if (t > 0.9f)
        s.scroll.target += at(first + visible - 3) - t;
    else if (t < 0.1f)
        s.scroll.target += at(first + 1) - t;
}

// Handles a pick by the user: sound, new selection, notification, then the marks on the cards. The
// selection is stored first, so a listener that asks for it already gets the new index.
void CUiCardSelect::Select(uint32_t index, bool activate) {
    State& s = *m_state;
    PlayArtSound(UI_CARD_SELECT_SOUND_SELECT);
    s.selection = index;
    UiCardSelectPick pick = {activate ? 1u : 0u, index};
    FrameNotify(m_frameId, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    // The notified listener may have destroyed the control, hence the test before the state is
    // used again. An activating pick also stops here and leaves marks and scroll as they were.
    if (activate || !FrameIsValid(m_frameId) || !m_state)
        return;
    for (uint32_t i = 0; i < s.cards.Count(); ++i) {
        if (i == index)
            s.cards[i]->flags |= CARD_SELECTED;
        else
            s.cards[i]->flags &= ~CARD_SELECTED;
    }
    ScrollIntoView();
}

// Intersects the mouse ray with each visible card's plane and keeps the nearest hit. It works with
// the positions stored by the latest OnPrepare.
uint32_t CUiCardSelect::CardUnder(float x, float y) const {
    const State& s = *m_state;
    SetRowCamera(s);
    Vec3 origin;
    Vec3 ray;
    GrTransformScreenToWorld(&origin, x, y, false);
    GrTransformScreenToRay(&ray, x, y);
    uint32_t best = NONE;
    float nearest = 1e30f;
    for (uint32_t i = 0; i < s.cards.Count(); ++i) {
        const Card& card = *s.cards[i];
        if (!(card.flags & CARD_VISIBLE))
            continue;
        const float denom = Dot(ray, card.normal);
        // A card seen edge-on, as at the start of its fade-in, is nearly parallel to the ray, and
        // the division would blow up.
        if (std::fabs(denom) < 1e-6f)
            continue;
        const float d = Dot(Sub(card.centre, origin), card.normal) / denom;
        if (d < 0 || d >= nearest)
            continue;
        const Vec3 hit = Sub(Add(origin, Scale(ray, d)), card.centre);
        const float scale = card.scale.value;
        // The axes carry no scale, so the hit is divided by it and compared with the unscaled
        // rectangle: a hit 0.48 from the centre of a card scaled by 1.2 counts as 0.4.
        const float u = Dot(hit, card.xAxis) / scale;
        const float v = Dot(hit, card.yAxis) / scale;
        if (u >= s.cardRect.x0 - HIT_TOLERANCE && u <= s.cardRect.x1 + HIT_TOLERANCE &&
            v >= s.cardRect.y0 - HIT_TOLERANCE && v <= s.cardRect.y1 + HIT_TOLERANCE) {
            best = i;
            nearest = d;
        }
    }
    return best;
}

void CUiCardSelect::OnSize(void*) {
    // The initial value of 1 x 1 is a usable size should the geometry call leave it unchanged.
    Vec2 size = {1, 1};
    FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
    Layout(size.x, size.y);
}

void CUiCardSelect::OnKey(void* data) {
    State& s = *m_state;
    const uint32_t key = *static_cast<const uint32_t*>(data);
    if (key < 28 || key > 31 || !s.cards.Count())
        return;
    // Keys 28 and 29 step back, 30 and 31 forwards. Without a selection the search begins at the
    // matching end of the row.
    const bool forwards = key >= 30;
    const uint32_t count = s.cards.Count();
    uint32_t index = s.selection;
    // Looks at no more than count cards, so a row with every card disabled ends without a pick.
    // Adding count before the subtraction keeps the unsigned step back from wrapping: from index 0
    // of 5 it gives 4.
    for (uint32_t tries = 0; tries < count; ++tries) {
        if (index >= count)
            index = forwards ? 0 : count - 1;
        else
            index = forwards ? (index + 1) % count : (index + count - 1) % count;
        if (s.cards[index]->flags & CARD_ENABLED) {
            Select(index, false);
            return;
        }
    }
}

void CUiCardSelect::OnMouseButton(void* data) {
    const auto& mouse = *static_cast<const FrameMouseMsg*>(data);
    // The card is found from the position OnMouseMove stored last, not from this message.
    const uint32_t index = CardUnder(m_state->hover[0], m_state->hover[1]);
    if (index == NONE)
        return;
    if (m_state->cards[index]->flags & CARD_ENABLED)
        Select(index, (mouse.flags & MOUSE_DOUBLE) != 0);
    else
        FrameNotify(m_frameId, UI_CARD_SELECT_NOTIFY_DISABLED, reinterpret_cast<void*>(uintptr_t(index)),
                    nullptr);
}

void CUiCardSelect::OnMouseMove(void* data) {
    const auto& mouse = *static_cast<const FrameMouseMsg*>(data);
    m_state->hover[0] = mouse.x;
    m_state->hover[1] = mouse.y;
    m_state->drag = (mouse.flags & MOUSE_DRAG) ? 1 : 0;
    m_state->mouseIn = true;
}

// A null data means that the mouse has left. Edge scrolling, the wheel and mouse hovering all stop
// until it is set again.
void CUiCardSelect::OnMouseOver(void* data) {
    m_state->mouseIn = data != nullptr;
}

void CUiCardSelect::OnMouseWheel(void* data) {
    State& s = *m_state;
    const float wheel = static_cast<const FrameMouseMsg*>(data)->wheel;
    // The wheel is ignored while the scroll spring is still travelling, since setting the value
    // and target together would cut that movement short.
    if (!s.mouseIn || std::fabs(s.scroll.value - s.scroll.target) >= 0.001f)
        return;
    s.scroll.value += wheel * UiCardSelectWheelStep(s.params.visibleCards);
    s.scroll.target = s.scroll.value;
}

// Advances one frame by dt. The scroll must be moved and clamped before the loop over the cards,
// because T reads it. The hovered card is found before that loop too, so it is judged by the
// positions of the frame before.
void CUiCardSelect::OnPrepare(void* data) {
    State& s = *m_state;
    const float dt = *static_cast<const float*>(data);
    const uint32_t count = s.cards.Count();
    const bool firstFrame = s.dealState < 2;
    if (s.dealState < 2)
        ++s.dealState;
    else
        s.dealClock += dt;
    for (uint32_t i = 0; i < count; ++i) {
        // The clock has to pass a card's start, so at clock 0 not even the first of several cards
        // begins. A single card begins as soon as dealState reaches 2.
        if (s.dealClock - UiCardSelectDealStart(i, count) > 0 || (count == 1 && s.dealState == 2)) {
            if (!(s.cards[i]->flags & CARD_DEALT)) {
                s.cards[i]->flags |= CARD_DEALT;
                PlayArtSound(UI_CARD_SELECT_SOUND_DEAL);
            }
            MathSpringUpdate(&s.fadeIn[i], dt);
        }
    }
    MathSpringUpdate(&s.scroll, dt);
    // Near either side the row scrolls by itself, faster towards the edge: at x = -0.875 f is 0.5
    // and the speed a quarter of that at -1. This waits until the spring has settled, so it does
    // not fight a scroll to a selected card.
    if (std::fabs(s.scroll.value - s.scroll.target) < 0.001f && s.mouseIn) {
        const float x = s.hover[0];
        float step = 0;
        if (x < -0.75f) {
            const float f = (-0.75f - x) * 4;
            step = f * f * (8.0f / float(s.params.visibleCards)) * dt;
        } else if (x > 0.75f) {
            const float f = (x - 0.75f) * 4;
            step = -f * f * (8.0f / float(s.params.visibleCards)) * dt;
        }
        s.scroll.value += step;
        s.scroll.target = s.scroll.value;
    }
    const float e = UiCardSelectScrollLimit(count, s.params.visibleCards);
    // Rows of at most visibleCards - 2 cards are held centred. With visibleCards 5, three cards
    // stay at scroll 0, while four may move by 0.25 either way. The second test also covers an
    // empty row, where the limit from a wrapped count is meaningless.
    if (e >= 0 && s.params.visibleCards - 2 < count) {
        s.scroll.value = std::fmin(std::fmax(s.scroll.value, -e), e);
        s.scroll.target = std::fmin(std::fmax(s.scroll.target, -e), e);
    } else {
        s.scroll.value = s.scroll.target = 0;
    }
    const uint32_t hovered = s.mouseIn ? CardUnder(s.hover[0], s.hover[1]) : NONE;
    for (uint32_t i = 0; i < count; ++i) {
        Card& card = *s.cards[i];
        const float t = T(i);
        card.flags &= ~CARD_VISIBLE;
        // Cards outside the curve are left out before Curve is called, as it asserts that t lies
        // in 0..1. Their springs and axes stay as they were.
        if (t < 0.0f || t > 1.0f)
            continue;
        if (s.fadeIn[i].value > 0)
            card.flags |= CARD_VISIBLE;
        card.scale.target = (card.flags & CARD_SELECTED) ? 1.2f : (card.flags & CARD_HOVERED) ? 1.1f : 1.0f;
        MathSpringUpdate(&card.scale, dt);
        // Advances half a turn per second and keeps only the fraction, so the frame's art passes
        // round once every two seconds.
        card.sheen += 0.5f * dt;
        card.sheen -= std::floor(card.sheen);
        Vec3 position;
        Vec3 tangent;
        Curve(t, &position, &tangent);
        const float length2 = Dot(tangent, tangent);
        // The stored axes have to be of unit length for hit tests and scaling. A tangent of zero
        // length falls back to the x axis instead of dividing by zero.
        Vec3 x = length2 > 0 ? Scale(tangent, 1.0f / std::sqrt(length2)) : Vec3{1, 0, 0};
        if (Dot(x, x) < 1e-8f)
            x = {1, 0, 0};
        // Edge-on when its fade-in starts, upright when it ends.
        const float angle = s.fadeIn[i].value * PI / 2 - PI / 2;
        const Vec3 up0 = {0, 1, 0};
        const Vec3 n0 = Cross(x, up0);
        card.xAxis = x;
        card.yAxis = Add(Scale(up0, std::cos(angle)), Scale(n0, std::sin(angle)));
        card.normal = Cross(card.xAxis, card.yAxis);
        card.centre = position;
        // With the mouse away, the selected card counts as the hovered one. Listeners hear only of
        // changes, because the result is compared with the stored flag.
        const bool isHovered = i == hovered || (!s.mouseIn && (card.flags & CARD_SELECTED));
        if (isHovered != ((card.flags & CARD_HOVERED) != 0)) {
            card.flags ^= CARD_HOVERED;
            UiCardSelectHover hover = {i, isHovered ? 1u : 0u};
            FrameNotify(m_frameId, UI_CARD_SELECT_NOTIFY_HOVER, &hover, nullptr);
            // The listener may have destroyed the control, in which case OnDestroy has cleared
            // m_state and neither s nor card may be touched.
            if (!m_state)
                return;
            if (!firstFrame)
                PlayArtSound(UI_CARD_SELECT_SOUND_HOVER);
            // Dragging across the row selects each enabled card the mouse comes upon, without
            // activating it.
            if (isHovered && s.drag && i != s.selection && (card.flags & CARD_ENABLED))
                Select(i, false);
        }
    }
}

// Gives each visible card's models their transforms, gathers them in one list and draws them in a
// single call.
void CUiCardSelect::OnRender3d(void*) {
    State& s = *m_state;
    s.renderList.Clear();
    for (Card* card : s.cards) {
        if (!(card->flags & CARD_VISIBLE))
            continue;
        const float k = card->scale.value;
        const Vec3& x = card->xAxis;
        const Vec3& y = card->yAxis;
        const Vec3& z = card->normal;
        const Vec3& p = card->centre;
        // The first three columns are the card's axes times its scale and the last is its centre,
        // so a point in card space lands in the world.
        const float rows[3][4] = {{x.x * k, y.x * k, z.x * k, p.x},
                                  {x.y * k, y.y * k, z.y * k, p.y},
                                  {x.z * k, y.z * k, z.z * k, p.z}};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
        if (card->face) {
            // The world transform is popped before anything is drawn, so each model has to be
            // given its transform here, while the card's matrix is the current one.
            GrModelSetTransform(card->face, 0);
            s.renderList.Add(card->face);
        }
        AddLabel(*card, k);
        if (card->frame && (card->flags & CARD_SELECTED)) {
            GrModelSetTransform(card->frame, 0);
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Shifts the texture along u by the sheen's fraction, which moves the art along both
            // halves of the border together.
            const Vec3 slide = {card->sheen, 0, 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &slide);
            GrModelSetTextureTransform(card->frame, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
            s.renderList.Add(card->frame);
        }
        if (card->back) {
            GrModelSetTransform(card->back, 0);
            s.renderList.Add(card->back);
        }
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetRowCamera(s);
    if (s.renderList.Count() && GrDeviceIsCreated()) {
        GrModelSetFrustum(s.renderList.Count(), s.renderList.Ptr());
        GrDeviceClear(nullptr, 2, GrColor(0));
        GrDeviceRender(nullptr, s.renderList.Count(), s.renderList.Ptr(), 0);
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void CUiCardSelect::OnGamepadNavigate(void* data, void* out) {
    if (!data || !out)
        return;
    const auto& asked = *static_cast<const FrameGamepadPoint*>(data);
    // When no card qualifies, the query is left as it came in.
    float point[2];
    if (NavTarget(asked.x, asked.y, 0, 0, point) == NONE)
        return;
    auto& query = *static_cast<FrameGamepadQuery*>(out);
    query.x = point[0];
    query.y = point[1];
}

// Returns 0 for a handled message and NONE for an unknown id, which UiCardSelectProc then passes
// on.
uint32_t CUiCardSelect::Message(uint32_t msgId, void* data, void* out) {
    State& s = *m_state;
    // Only some messages carry an index in data; for the others it is a pointer and this value is
    // not used.
    const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (msgId) {
        case UI_CARD_SELECT_MSG_ADD:
            AddCard(*static_cast<const UiCardSelectAdd*>(data));
            return 0;
        case UI_CARD_SELECT_MSG_CLEAR:
            RemoveCards();
            return 0;
        case UI_CARD_SELECT_MSG_DISABLE: {
            if (index >= s.cards.Count())
                return 0;
            s.cards[index]->flags &= ~CARD_ENABLED;
            BuildLabel(index);
            if (s.selection != index)
                return 0;
            // When the selected card is disabled the selection moves to the next enabled one,
            // wrapping at the end, and listeners are told through Select. If no other card is
            // enabled, it stays where it is.
            const uint32_t count = s.cards.Count();
            for (uint32_t step = 1; step < count; ++step) {
                const uint32_t next = (index + step) % count;
                if (s.cards[next]->flags & CARD_ENABLED) {
                    Select(next, false);
                    break;
                }
            }
            return 0;
        }
        case UI_CARD_SELECT_MSG_ENABLE:
            if (index < s.cards.Count()) {
                s.cards[index]->flags |= CARD_ENABLED;
                BuildLabel(index);
            }
            return 0;
        case UI_CARD_SELECT_MSG_GET_SELECTED:
            if (out)
                *static_cast<uint32_t*>(out) = s.selection;
            return 0;
        case UI_CARD_SELECT_MSG_IS_IN_VIEW:
            if (out) {
                const float t = index < s.cards.Count() ? T(index) : -1.0f;
                *static_cast<uint32_t*>(out) = t >= 0.0f && t <= 1.0f ? 1 : 0;
            }
            return 0;
        case UI_CARD_SELECT_MSG_DEAL:
            Deal();
            return 0;
        case UI_CARD_SELECT_MSG_SELECT:
            // Selecting by message plays no sound and sends no pick notification, unlike Select.
            // An index outside the row clears the selection.
            s.selection = index < s.cards.Count() ? index : NONE;
            for (uint32_t i = 0; i < s.cards.Count(); ++i) {
                if (i == s.selection)
                    s.cards[i]->flags |= CARD_SELECTED;
                else
                    s.cards[i]->flags &= ~CARD_SELECTED;
            }
            ScrollIntoView();
            return 0;
        case UI_CARD_SELECT_MSG_SET_MATERIAL: {
            const auto* msg = static_cast<const UiCardSelectMaterial*>(data);
            ASSERT(msg->index < s.cards.Count());
            Card& card = *s.cards[msg->index];
            Close(card.material);
            card.material = msg->material ? reinterpret_cast<HGrMaterial>(
                                                HandleDuplicate(reinterpret_cast<HandleRec*>(msg->material)))
                                          : nullptr;
            if (card.face && card.material)
                GrModelSetMaterial(card.face, card.material);
            return 0;
        }
        case UI_CARD_SELECT_MSG_SET_LABEL: {
            const auto* msg = static_cast<const UiCardSelectLabel*>(data);
            ASSERT(msg->index < s.cards.Count());
            Card& card = *s.cards[msg->index];
            // The orientation is stored before the decode is asked for, because BuildLabel reads
            // it when the text comes back.
            card.flags = (card.flags & ~CARD_VERTICAL) |
                         ((msg->flags & UI_CARD_SELECT_LABEL_VERTICAL) ? CARD_VERTICAL : 0);
            if (!card.label)
                card.label = NEW(TArray<char16_t>);
            // The text is copied together with its terminator, so the sender's buffer is not
            // needed after the message and OnUiScale can decode it again.
            card.label->Clear();
            for (const char16_t* c = msg->text; c && *c; ++c)
                card.label->Add(*c);
            card.label->Add(0);
            card.labelFrame = msg->frame;
            DecodeLabel(msg->index);
            return 0;
        }
        default:
            return NONE;
    }
}

}  // namespace UiCardSelectDetail

uint32_t UiCardSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCardSelectDetail;
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
        return FrameDefProc(hdr, data, out);
    }
    // The second navigation query, a flick, is the procedure's own: the same search with a direction.
    if (hdr.msgId == FRAME_MSG_GAMEPAD_FLICK && data && hdr.param && *hdr.param) {
        auto* instance = UiCtlInstanceGet<CUiCardSelect>(hdr);
        if (instance->m_state)
            instance->OnFlick(*static_cast<const FrameGamepadFlickMsg*>(data), static_cast<uint32_t*>(out));
        return 0;
    }
    // The range test relies on the control's message ids being consecutive from ADD to SET_LABEL.
    // An id added outside that span would not reach Message.
    if (hdr.msgId >= UI_CARD_SELECT_MSG_ADD && hdr.msgId <= UI_CARD_SELECT_MSG_SET_LABEL && hdr.param &&
        *hdr.param) {
        auto* instance = UiCtlInstanceGet<CUiCardSelect>(hdr);
        if (instance->m_state && instance->Message(hdr.msgId, data, out) != NONE)
            return 0;
    }
    return UiCtlInstance<CUiCardSelect>(hdr, data, out);
}
