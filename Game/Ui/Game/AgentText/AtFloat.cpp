// Floating texts and numbers: a coded text that rises at a constant speed and fades by distance,
// and the model floats (numbers of digit cells, decoded texts) that grow, fade and rise along
// splines. Each removes its own frame when its time is up.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/AgentText/AtInt.h"
#include "Game/Ui/UiIcon.h"

#include <algorithm>
#include <cmath>
#include <string>

// Indexed by AtNumberMaterialIndex: 0 for positive values, 1 for kind 2, 2 for the other non-zero
// kinds, 3 and 4 for zero or negative values by their source. Reordering the files changes which
// art each case shows.
const uint32_t AT_NUMBER_FILES[5] = {265565, 265566, 265569, 265567, 265568};

namespace AgentText {
namespace {

// Distance is in interface units and speed in units per second; the two fade limits are fractions
// of the distance.
struct Motion {
    float distance, speed, fadeInEnd, fadeOutStart;
};
// Row 0 is the fast motion, 50 / 40 = 1.25 seconds, and row 1 the normal one, 50 / 25 = 2 seconds.
// The fast one is fully visible after 2.5 units and starts to fade at 25.
constexpr Motion FLOAT_MOTION[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

struct Curve {
    const AtCurveKey* keys;
    bool cubic;
    uint32_t count;
};
// The three curves stand in the order of AT_CURVE_SCALE, AT_CURVE_OPACITY and AT_CURVE_HEIGHT,
// which index them directly.
struct Spline {
    Curve curves[3];
};

// Key times are seconds since the float started. Spline 0 serves positive numbers, spline 1 zero
// and negative ones, spline 2 the model texts. A single key means a constant.
constexpr AtCurveKey S0_SCALE[] = {{0, 0.757401f}};
// The first opacity is just above zero because CAtModelFloat::Step removes a float whose opacity
// is 0: a first step of no time would otherwise end it at once.
constexpr AtCurveKey S0_OPACITY[] = {{0, 0.001f},    {0.200865f, 0.37137f}, {0.424039f, 1},
                                     {0.837391f, 1}, {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtCurveKey S0_HEIGHT[] = {{0, 42.102146f}, {1.25f, 150}};
// The number swells from 0.76 to 1.23 within 0.08 seconds and settles at 0.88.
constexpr AtCurveKey S1_SCALE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtCurveKey S1_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtCurveKey S1_HEIGHT[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtCurveKey S2_SCALE[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtCurveKey S2_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
// One key only, so model texts keep their height; their 1.25 seconds come from the opacity curve.
constexpr AtCurveKey S2_HEIGHT[] = {{0, 22.102146f}};

// Takes the key count from the array's type, so a table can gain or lose keys without a second
// place to change.
template <size_t N>
constexpr Curve C(const AtCurveKey (&keys)[N], bool cubic) {
    return {keys, cubic, uint32_t(N)};
}

const Spline FLOATER_SPLINES_TABLE[FLOATER_SPLINES] = {
    {{C(S0_SCALE, true), C(S0_OPACITY, true), C(S0_HEIGHT, false)}},
    {{C(S1_SCALE, true), C(S1_OPACITY, true), C(S1_HEIGHT, true)}},
    {{C(S2_SCALE, false), C(S2_OPACITY, false), C(S2_HEIGHT, false)}},
};

// Filled once by SplineStartup. CAtModelFloat::Step reads it directly, so start-up must have run
// before the first float moves.
float s_splineDuration[FLOATER_SPLINES];
bool s_splinesReady;

// The started floats, oldest first. The list owns nothing: the frames' destroy messages delete the
// objects, and ~CAtFloat takes them out.
TArray<class CAtFloat*> s_floatList{16};
// Turned over by each call of Spread, so that successive floats give way to alternate sides.
bool s_spreadLeft;

GrRect s_cells[FLOATER_CHARACTERS];
bool s_cellsReady;
// An entry stays null when its art file is missing, and the digits using it aren't drawn.
HGrMaterial s_numberMaterials[5];
HFrameImageList s_skillImages;

void SplineStartup() {
    if (s_splinesReady)
        return;
    for (uint32_t s = 0; s < FLOATER_SPLINES; ++s) {
        // The duration is the latest key time of any of the spline's curves; for each of the three
        // splines that is 1.25.
        float latest = 0;
        for (const Curve& c : FLOATER_SPLINES_TABLE[s].curves)
            for (uint32_t k = 0; k < c.count; ++k)
                latest = std::max(latest, c.keys[k].time);
        s_splineDuration[s] = latest;
    }
    s_splinesReady = true;
}

// ---- AtFloat ----

class CAtFloat : public CAtBase {
public:
    explicit CAtFloat(HFrame frame) : CAtBase(frame) {}
    ~CAtFloat() override {
        // Spread reads every listed float, so a deleted one must not stay in the list.
        for (uint32_t i = 0; i < s_floatList.Count(); ++i)
            if (s_floatList[i] == this) {
                s_floatList.DeleteOrdered(i);
                break;
            }
    }
    // False when the frame was destroyed.
    virtual bool Step(float seconds);
    void OnCreate(const AgentFloatRec& record);
    void Spread(float step);
    // From here on each render message reaches Step. It comes last in creation, when the rectangle
    // and the offsets are settled.
    void Enlist() {
        FrameRegisterMsg(m_frame, FRAME_MSG_RENDER);
        s_floatList.Add(this);
        FrameEnable(m_frame, false);
    }

    // Step rewrites the top byte, the alpha, and keeps the record's colour below it.
    GrColor m_colour = 0;
    uint32_t m_motion = 1;
};

void CAtFloat::OnCreate(const AgentFloatRec& record) {
    m_agent = record.agent;
    m_kind = record.kind;
    m_colour = record.colour;
    // The motion starts here: Step adds the same 15 back to get the distance travelled, so the two
    // numbers must stay equal.
    m_offset.y = -15;
    m_scale = 1.0f;
    m_motion = record.fast ? 0 : 1;
    // Child code 2 is how Step and the measure message find the text again.
    const HFrame text = FrameCreate(m_frame, 0x184280, 2, CtlTextProc, nullptr, nullptr);
    FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(record.colour)), nullptr);
    if (record.text)
        CtlTextSetCodedText(text, record.text);
    FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
    FrameSetTextStyle(text, record.textStyle);
    m_flags |= AT_FLAG_ANCHOR_HEAD;
    // Spread compares m_rect with the other floats, so the text must be laid out first. Its shift
    // also goes into m_offset, from which the next Update works. The frame then stays hidden until
    // the first step shows it.
    Update();
    SetPos();
    Spread(4);
    Hide();
    Enlist();
}

bool CAtFloat::Step(float seconds) {
    const Motion& row = FLOAT_MOTION[m_motion];
    m_offset.y += row.speed * seconds;
    const float travelled = m_offset.y + 15;
    // The destroy message deletes this object, so nothing may touch a member between FrameDestroy
    // and the return.
    if (travelled > row.distance) {
        FrameDestroy(m_frame);
        return false;
    }
    // The fade follows the distance and not the time. In the fast row p = 0.025 gives 0.025 * 255
    // / 0.05 = 127.5, rounded to 128; in the normal row p = 0.9 gives 0.1 * 255 / 0.25 = 102.
    const float p = travelled / row.distance;
    float alpha = 255;
    if (p < row.fadeInEnd)
        alpha = p * 255 / row.fadeInEnd;
    else if (p > row.fadeOutStart)
        alpha = (1 - p) * 255 / (1 - row.fadeOutStart);
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 255.0f)));
    m_colour = (m_colour & 0x00FFFFFF) | (a << 24);
    if (const HFrame text = FrameGetChild(m_frame, 2))
        FrameSendMsg(text, 89, &m_colour, nullptr);
    // The content layers take their alpha from the frame's opacity, which would cover the text
    // colour's: the fade goes there as well.
    FrameSetOpacity(m_frame, float(a) / 255.0f);
    // The new offset takes effect only through Update, which also follows the agent and hides the
    // text when it is off screen.
    Update();
    SetPos();
    return true;
}

// Moves this float sideways until it overlaps no listed one. The side is chosen once for the whole
// call, so the float can't bounce between two neighbours.
void CAtFloat::Spread(float step) {
    s_spreadLeft = !s_spreadLeft;
    const bool left = s_spreadLeft;
    bool moved = false;
    for (uint32_t i = 0; i < s_floatList.Count();) {
        const CAtFloat* q = s_floatList[i];
        if (q != this && AtRectsOverlap(m_rect, q->m_rect)) {
            // Moving left sets this float's right edge on the other's left edge: 100 .. 150
            // against 120 .. 180 gives d = -30 and 70 .. 120.
            float d = m_rect.x1 - q->m_rect.x0;
            if (left)
                d = -d;
            // The shift goes into m_offset because the next Update rebuilds m_rect and m_pos from
            // it. The rectangle is moved as well for the tests still to come in this loop.
            m_offset.x += d;
            m_rect.x0 += d;
            m_rect.x1 += d;
            m_pos.x += d;
            moved = true;
            // The move may have brought it onto a float already passed, so the search starts over.
            i = 0;
            continue;
        }
        ++i;
    }
    // The gap is added once, after the last move, and only to the offset; it shows at the next
    // layout.
    if (moved)
        m_offset.x += left ? -step : step;
}

// ---- AtModelFloat ----

class CAtModelFloat : public CAtFloat {
public:
    // Almost nothing, but not zero, until the first step sets the curve's scale.
    explicit CAtModelFloat(HFrame frame) : CAtFloat(frame) { m_scale = 0.0025f; }
    // Uses the base scale and not the animated one, so the rectangle keeps its size while the
    // drawing inside it swells or shrinks.
    void Update() override {
        if (Project())
            LayoutAtSize(m_size.x * m_baseScale, m_size.y * m_baseScale);
    }
    bool Step(float seconds) override;
    void Start();
    // While this is false Step does nothing and no time passes for the float.
    virtual bool HasModel() const = 0;
    virtual void Build(HFrame frame, const FrameContentParams& params) = 0;

    // The offset after the floats were spread. Step adds the height curve to it, never to the
    // current offset, so the heights don't pile up.
    Vec2 m_startOffset = {0, 0};
    // Unscaled; multiplied by m_baseScale for layout and for the measure message.
    Vec2 m_size = {0, 0};
    float m_opacity = 1;
    AgentId m_source = 0;
    uint32_t m_spline = 0;
    float m_elapsed = 0;
    float m_baseScale = 1.0f;
};

// Needs m_size, so numbers call it after building their model and model texts only once their text
// is decoded.
void CAtModelFloat::Start() {
    m_scale = 0.0025f;
    const AtAgentSource& src = AtGetAgentSource();
    // Stays negative when the agent is gone, which makes AtFloatBaseScale leave the distance out.
    float d2 = -1;
    if (src.validate(m_agent)) {
        Vec3 camera = {0, 0, 0}, p = {0, 0, 0};
        src.cameraPosition(&camera);
        src.position(m_agent, &p);
        d2 = (camera.x - p.x) * (camera.x - p.x) + (camera.y - p.y) * (camera.y - p.y) +
             (camera.z - p.z) * (camera.z - p.z);
    }
    // Worked out once per start: a float doesn't change its size when the camera moves later.
    m_baseScale = AtFloatBaseScale(FrameFontGetScale(), PrefGetValue(7), d2);
    m_flags |= AT_FLAG_ANCHOR_BODY;
    Update();
    SetPos();
    const uint32_t count = s_floatList.Count();
    if (count > 1) {
        Spread(10);
    } else if (count == 1) {
        // A single listed float whose rectangle is all zero has never been laid out, so an overlap
        // test against it would tell nothing. This one steps aside by its own scaled width plus 10
        // instead.
        const GrRect& r = s_floatList[0]->m_rect;
        if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0)
            m_offset.x += m_size.x * m_baseScale + 10;
        else
            Spread(10);
    }
    // Taken after the spreading, so that the sideways shift lasts for the whole animation.
    m_startOffset = m_offset;
    Hide();
    Enlist();
}

bool CAtModelFloat::Step(float seconds) {
    if (!HasModel())
        return true;
    if (m_spline >= FLOATER_SPLINES)
        AssertFailed("m_spline < FLOATER_SPLINES", __FILE__, __LINE__);
    m_elapsed += seconds;
    if (m_elapsed > s_splineDuration[m_spline]) {
        FrameDestroy(m_frame);
        return false;
    }
    // The curve multiplies the base scale: 0.884 at a base of 0.7 draws at about 0.62. A cubic
    // curve can swing past its keys, hence the clamp of the opacity and the floor of the scale.
    float scale = AtSplineEvaluate(m_spline, AT_CURVE_SCALE, m_elapsed) * m_baseScale;
    const float opacity = std::clamp(AtSplineEvaluate(m_spline, AT_CURVE_OPACITY, m_elapsed), 0.0f, 1.0f);
    if (scale < 0)
        scale = 0;
    m_offset.y = m_startOffset.y + AtSplineEvaluate(m_spline, AT_CURVE_HEIGHT, m_elapsed) * m_baseScale;
    // A float that can't be seen any more goes before its time is up. As above, the object is gone
    // after FrameDestroy.
    if (opacity == 0 || scale == 0) {
        FrameDestroy(m_frame);
        return false;
    }
    m_opacity = opacity;
    FrameSetOpacity(m_frame, opacity);
    // The layer is rebuilt only when the scale changed, because Build puts the scale into the
    // vertices. With a constant curve, as in spline 0, that happens once. Bit 8 is the layer Build
    // fills.
    if (scale != m_scale) {
        m_scale = scale;
        FrameInvalidateLayers(m_frame, 1u << 8);
    }
    Update();
    SetPos();
    return true;
}

// ---- AtModelNumber ----

class CAtModelNumber : public CAtModelFloat {
public:
    explicit CAtModelNumber(HFrame frame) : CAtModelFloat(frame) {}
    ~CAtModelNumber() override {
        // The list may already be closed by AtModelNumberShutdown when the last numbers go; the
        // cell is then not freed one by one.
        if (m_skillImage != uint32_t(-1) && s_skillImages)
            FrameImageListFree(s_skillImages, m_skillImage);
    }
    bool HasModel() const override { return m_hasModel; }
    void OnCreate(const AgentFloatRec& record);
    void BuildModel();
    void Build(HFrame frame, const FrameContentParams& params) override;

    uint32_t m_skill = 0;
    // The cell this number holds in s_skillImages, or -1 for none.
    uint32_t m_skillImage = uint32_t(-1);
    int32_t m_skillDisplay = 0;
    bool m_hasModel = false;
    AtNumberModel m_model;
};

void CAtModelNumber::BuildModel() {
    // A second build would take another cell and lose the index of the first, which would then
    // never be freed.
    if (m_skillImage != uint32_t(-1))
        AssertFailed("m_skillImage == (unsigned)-1", __FILE__, __LINE__);
    AtBuildNumberModel(m_value, &m_model);
    // Must follow AtBuildNumberModel, which resets the material to 0.
    m_model.material = AtNumberMaterialIndex(m_kind, m_value, m_source);
    m_size = {m_model.width, m_model.height};
    if (m_skill && m_skillDisplay == 1 && s_skillImages) {
        m_skillImage = FrameImageListAllocIndex(s_skillImages);
        UiIconSetSkillImage(s_skillImages, m_skillImage, m_skill, 0);
        // For -25 the model has 3 cells, width 48 and x0 = -24, so the icon starts at 34. The 42
        // added to the width is this gap of 10 plus the icon's 32, giving 90.
        m_model.iconX = m_model.width + m_model.x0 + 10;
        m_size.x += 42;
        m_model.width = m_size.x;
    }
    m_hasModel = true;
}

void CAtModelNumber::OnCreate(const AgentFloatRec& record) {
    m_agent = record.agent;
    m_skill = record.skill;
    m_skillDisplay = record.skillDisplay;
    m_source = record.source;
    m_kind = record.kind;
    m_value = record.value;
    m_offset.y = -20;
    m_size = {0, 0};
    // Zero takes the motion of the negative numbers.
    m_spline = record.value > 0 ? 0 : 1;
    // Comes before the skill's name, which is centred on the size found here.
    BuildModel();
    if (m_skill && m_skillDisplay == 2) {
        const AtAgentSource& src = AtGetAgentSource();
        const GrColor colour =
            (src.validate(m_source) && src.allegiance(m_source) != 3) ? 0xffffff00 : 0xffff8080;
        const HFrame text = FrameCreate(m_frame, 0x184200, 2, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(colour)), nullptr);
        if (record.text)
            CtlTextSetCodedText(text, record.text);
        FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        FrameSetTextStyle(text, record.textStyle);
        const Vec2 s = FrameMeasure(text, {0, 0});
        // Centres the name on the digits: a name 100 wide over a model 48 wide starts at -26. The
        // size then grows to hold both.
        FrameSetRect(text, {-(s.x - m_size.x) / 2, -20}, s);
        m_size.x = std::max(m_size.x, s.x);
        m_size.y += s.y;
    }
    // Comes last, because the base scale, the layout and the spreading all work from the final
    // size.
    Start();
}

void CAtModelNumber::Build(HFrame frame, const FrameContentParams& params) {
    // The frame system places a layer's models by translation alone: the digits are laid out at the
    // current scale, centred across the frame.
    const float s = m_scale;
    // The frame has the base-scaled width. At 33.6 wide, with a model of 48 at scale 0.62, the
    // digits take 29.76 and start at 1.92; above the base scale the start is negative and they
    // stick out equally on both sides.
    const float left = (params.width - m_model.width * s) / 2;
    FrameModelGeometry g;
    for (const AtNumberVertex& v : m_model.vertices)
        g.vertices.Add({left + (v.x - m_model.x0) * s, v.y * s, 0, v.u, v.v});
    for (uint16_t i : m_model.indices)
        g.indices.Add(i);
    // One model: its quads draw in order, each character over the right half of the one before.
    if (const HGrMaterial material = s_numberMaterials[m_model.material]) {
        if (const HGrModel model = FrameModelCreate(g, material)) {
            FrameSetLayerModels(frame, 1, &model, 8);
            // The handle made here is closed once the layer has been given the model, otherwise
            // each rebuild would leave one behind.
            FrameGetModelOps().close(model);
        }
    }
    if (m_skillImage != uint32_t(-1)) {
        Vec2 texDims = {0, 0}, texPos = {0, 0};
        if (const HGrMaterial material =
                FrameImageListGetImage(s_skillImages, m_skillImage, &texDims, &texPos)) {
            const float x = left + (m_model.iconX - m_model.x0) * s;
            FrameModelGeometry icon;
            // The texture's lower row goes to the greater v, as with the digits, because y grows
            // upward.
            FrameGeometryRect({x, 0, x + 32 * s, 32 * s}, {texPos.x, texPos.y + texDims.y},
                              {texPos.x + texDims.x, texPos.y}, &icon);
            if (const HGrModel model = FrameModelCreate(icon, material)) {
                FrameSetLayerModels(frame, 1, &model, 8);
                FrameGetModelOps().close(model);
            }
            // FrameImageListGetImage hands out a material that must be closed here, unlike the
            // number materials, which the module keeps.
            HandleClose(reinterpret_cast<HandleRec*>(material));
        }
    }
}

// ---- AtModelText ----

class CAtModelText : public CAtModelFloat {
public:
    explicit CAtModelText(HFrame frame) : CAtModelFloat(frame) {}
    bool HasModel() const override { return m_newest >= 0; }
    void OnCreate(const AgentFloatRec& record);
    void OnTextDecoded(const char16_t* text);
    void Build(HFrame frame, const FrameContentParams& params) override;
    bool Step(float seconds) override {
        // Checked before the base step, which would do nothing for a float without a model.
        if (m_empty) {
            FrameDestroy(m_frame);
            return false;
        }
        return CAtModelFloat::Step(seconds);
    }

    bool m_empty = false;
    GrColor m_textColour = 0;
    TArray<char16_t> m_text{128};
    // Where the latest text begins in m_text, or -1 for none. An index and not a pointer, because
    // the array may move as it grows.
    int32_t m_newest = -1;
    int32_t m_style = FRAME_TEXT_STYLE_DEFAULT;
};

void CAtModelText::OnCreate(const AgentFloatRec& record) {
    m_agent = record.agent;
    m_textColour = record.colour;
    m_source = record.source;
    m_style = record.textStyle;
    m_kind = record.kind;
    m_value = 0;
    m_spline = 2;
    m_elapsed = 0;
    FrameSetTextStyle(m_frame, record.textStyle);
    // The answer may come during this call and go straight into OnTextDecoded and Start, so every
    // member they read must be set before.
    if (record.text)
        FrameTextDecode(m_frame, record.text, 0);
}

void CAtModelText::OnTextDecoded(const char16_t* text) {
    if (!text) {
        // Drops the latest text. HasModel is then false, and the float waits without ageing until
        // another text arrives.
        if (m_newest >= 0)
            m_text.SetCountFewer(uint32_t(m_newest));
        m_newest = -1;
        return;
    }
    const uint32_t n = uint32_t(std::char_traits<char16_t>::length(text));
    if (!n) {
        // A text that decodes to nothing has nothing to draw: the float goes quietly on its next
        // step (the decode may answer while the frame is still being made).
        if (!m_empty && m_newest < 0) {
            m_empty = true;
            // Start hasn't run, so nothing else has asked for render messages, and without one the
            // step that removes the frame would never come.
            FrameRegisterMsg(m_frame, FRAME_MSG_RENDER);
        }
        return;
    }
    if (m_empty) {
        m_empty = false;
        // Takes back the registration made for the empty text, since Start registers through
        // Enlist.
        FrameUnregisterMsg(m_frame, FRAME_MSG_RENDER);
    }
    m_newest = int32_t(m_text.Count());
    // Runs to n inclusive to copy the terminating zero as well: a text of 3 characters takes 4
    // places.
    for (uint32_t i = 0; i <= n; ++i)
        m_text.Add(text[i]);
    // The room offered is 32 units per character in one row of 32, so 3 characters may take up to
    // 96.
    const Vec2 size = FrameGetTextExtent(m_frame, m_text.Ptr() + m_newest, int32_t(n), {0, 0, 32.0f * n, 32},
                                         1, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    m_size = size;
    Start();
}

void CAtModelText::Build(HFrame frame, const FrameContentParams& params) {
    if (m_newest < 0)
        return;
    // Centres the text when the frame is wider or narrower than the measured text.
    const float left = (params.width - m_size.x) / 2;
    FrameSetText(frame, m_text.Ptr() + m_newest, -1, {left, 0, left + m_size.x, m_size.y}, 1,
                 FRAME_TEXT_STYLE_DEFAULT, 0, m_textColour, nullptr, nullptr, 8);
}

float RenderSeconds(void* data) {
    // A render message without data counts as no time passed: the float is placed again but
    // doesn't advance.
    return data ? static_cast<const FrameRenderMsg*>(data)->smoothed : 0.0f;
}

}  // namespace

void AtFloatListStartup() {
    // Each start-up of a float kind checks that no float of an earlier game view is still alive.
    if (s_floatList.Count())
        AssertFailed("!Head()", __FILE__, __LINE__);
}

void AtModelNumberStartup() {
    AtFloatListStartup();
    SplineStartup();
    if (!s_cellsReady) {
        for (uint32_t i = 0; i < FLOATER_CHARACTERS; ++i) {
            const float u0 = float(i % 4) * 0.25f, v0 = float(i / 4) * 0.25f;
            s_cells[i] = {u0, v0, u0 + 0.25f, v0 + 0.25f};
        }
        s_cellsReady = true;
    }
    // The first material stands for the whole set: when it exists, the art and the skill images
    // were loaded already and aren't made twice.
    if (s_numberMaterials[0])
        return;
    s_skillImages = UiIconCreateImageList(1, 1);
    for (uint32_t m = 0; m < 5; ++m) {
        const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(AT_NUMBER_FILES[m]), 0x20);
        // One missing file costs only its own material; the others are still loaded.
        if (!texture) {
            LogMsg(2, "Floating number art %u is missing\n", AT_NUMBER_FILES[m]);
            continue;
        }
        const uint32_t op = 7, arg = 18;
        s_numberMaterials[m] = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003e0, 11);
        // The material has been made from the texture, so the handle opened here is given back at
        // once.
        GrTextureClose(texture);
    }
}

void AtModelTextStartup() {
    AtFloatListStartup();
    SplineStartup();
}

void AtModelNumberShutdown() {
    for (HGrMaterial& m : s_numberMaterials) {
        if (m)
            HandleClose(reinterpret_cast<HandleRec*>(m));
        // Cleared so that the next AtModelNumberStartup loads again. The null image list also
        // tells ~CAtModelNumber that there is no cell left to free.
        m = nullptr;
    }
    if (s_skillImages)
        FrameImageListClose(s_skillImages);
    s_skillImages = nullptr;
}

}  // namespace AgentText

using namespace AgentText;

// ---- Rules ----

float AtCurveEvaluate(const AtCurveKey* k, uint32_t n, bool cubic, float x) {
    if (!n)
        return 0;
    // A binary search for the first key at or after x. In spline 1's scale curve x = 0.1 finds key
    // 2 (0.249), so the value lies between keys 1 and 2.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (k[mid].time >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    const uint32_t i = lo;
    // Past the last key the curve holds its last value, and a single key is a constant. Below this
    // point there are at least two keys and j + 1 is a valid index.
    if (i == n || n == 1)
        return k[n - 1].value;
    const uint32_t j = i ? i - 1 : 0;
    // Before the first key the curve holds its first value.
    if (x < k[j].time)
        return k[j].value;
    const float span = k[j + 1].time - k[j].time;
    // Two keys at the same time would divide by zero; the earlier one's value is used.
    const float f = span == 0 ? 0 : (x - k[j].time) / span;
    if (!cubic)
        return k[j].value + f * (k[j + 1].value - k[j].value);
    // At either end the missing neighbour is replaced by the end key itself.
    const float p0 = k[j ? j - 1 : 0].value, p1 = k[j].value, p2 = k[j + 1].value;
    const float p3 = j + 2 >= n ? k[j + 1].value : k[j + 2].value;
    // Gives p1 at f = 0 and p2 at f = 1, so the curve passes through every key, though it may
    // swing beyond them in between. For 0, 0, 1, 1 at f = 0.5 the terms are 0.25 + 0.375 - 0.125 =
    // 0.5.
    return p1 + f * ((p2 - p0) / 2) + f * f * (p0 + 2 * p2 - (p3 + 5 * p1) / 2) +
           f * f * f * ((p3 + 3 * p1 - p0 - 3 * p2) / 2);
}

float AtSplineEvaluate(uint32_t spline, uint32_t curve, float t) {
    // Neither index is checked here: spline must be below FLOATER_SPLINES and curve one of the
    // AT_CURVE values.
    const Curve& c = FLOATER_SPLINES_TABLE[spline].curves[curve];
    return AtCurveEvaluate(c.keys, c.count, c.cubic, t);
}

float AtSplineDuration(uint32_t spline) {
    // Fills the table on first use, so the duration can be asked before the module has started.
    SplineStartup();
    return s_splineDuration[spline];
}

uint32_t AtNumberCells(int32_t value, uint32_t cells[6]) {
    // Zero is a lone digit without a sign.
    if (value == 0) {
        cells[0] = 0;
        return 1;
    }
    // The magnitude as unsigned, so that the most negative value has one.
    const uint32_t m = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // Counts the sign along with the digits, so c is at most 6, the size of the caller's array.
    const uint32_t c = m < 10 ? 2 : m < 100 ? 3 : m < 1000 ? 4 : m < 10000 ? 5 : 6;
    cells[0] = value < 0 ? 10 : 11;
    uint32_t rest = m;
    // Fills the digits from the right: -25 has c = 3 and gives the cells 10, 2, 5. Cell 0 already
    // holds the sign.
    for (uint32_t i = c - 1; i >= 1; --i) {
        cells[i] = rest % 10;
        rest /= 10;
    }
    return c;
}

uint32_t AtNumberMaterialIndex(int32_t kind, int32_t value, AgentId source) {
    // The kind decides before the sign does: kind 2 gives 1 and any other non-zero kind gives 2,
    // whatever the value.
    if (kind == 2)
        return 1;
    if (kind != 0)
        return 2;
    if (value > 0)
        return 0;
    const AtAgentSource& src = AtGetAgentSource();
    // Reached for zero and negative values. An absent or vanished source counts the same as one of
    // allegiance 3, and the agent is validated before its allegiance is read.
    return (source && src.validate(source) && src.allegiance(source) != 3) ? 4 : 3;
}

void AtBuildNumberModel(int32_t value, AtNumberModel* out) {
    // Emptied first, so the same model can be built again for another number.
    out->vertices.Clear();
    out->indices.Clear();
    uint32_t cells[6];
    const uint32_t c = AtNumberCells(value, cells);
    out->cells = c;
    // Each cell advances by 16 while its quad is 32 wide, so neighbours overlap by half. For 3
    // cells the quads start at -24, -8 and 8, and the last one ends at 40, beyond the counted
    // width of 48.
    out->width = 16.0f * c;
    out->height = 52;
    out->x0 = -8.0f * c;
    out->iconX = 0;
    out->material = 0;
    for (uint32_t i = 0; i < c; ++i) {
        if (cells[i] >= FLOATER_CHARACTERS)
            AssertFailed("floaterIndex < FLOATER_CHARACTERS", __FILE__, __LINE__);
        // The art is a grid with four cells to a row: cell 10, the minus, lies at column 2, row 2,
        // hence u = v = 0.5.
        const float u0 = float(cells[i] % 4) * 0.25f, v0 = float(cells[i] / 4) * 0.25f;
        const float u1 = u0 + 0.25f, v1 = v0 + 0.25f;
        const float x = out->x0 + 16.0f * float(i);
        // The index of this quad's first vertex. Six cells need 24 vertices and 36 indices, well
        // within 16 bits.
        const auto b = uint16_t(out->vertices.Count());
        out->vertices.Add({x, 0, u0, v1});
        out->vertices.Add({x + 32, 0, u1, v1});
        out->vertices.Add({x, 32, u0, v0});
        out->vertices.Add({x + 32, 32, u1, v0});
        // Two triangles that share the edge from b + 1 to b + 2.
        for (uint16_t idx :
             {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)})
            out->indices.Add(idx);
    }
}

float AtFloatBaseScale(float fontScale, uint32_t sizePercent, float distanceSquared) {
    // A font scale of 2 halves the float, one below 1 leaves it as it is, and zero or less counts
    // as 1.
    float s = std::min(1.0f, fontScale > 0 ? 1.0f / fontScale : 1.0f);
    // The percentage maps 0 to 0.7, 50 to 1.1 and 100 to 1.5.
    s *= 0.7f + 0.8f * float(sizePercent) / 100.0f;
    if (distanceSquared >= 0)
        s *= 1.1f - 0.3f * distanceSquared / 3000000.0f;
    // Keeps far floats readable, and keeps the scale above zero however great the distance.
    return std::max(s, 0.5f);
}

// ---- Procedures ----

namespace {

uint32_t AtFloatDefault(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* text = AtObject<CAtFloat>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            // Deletes the object, so the message skips AtBaseProc, which would look it up again.
            AtDelete(hdr);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const HFrame child = FrameGetChild(hdr.frameId, 2);
            *msg->result = child ? FrameMeasure(child, {msg->width, msg->height}) : Vec2{0, 0};
            return 0;
        }
        case FRAME_MSG_RENDER:
            if (text)
                text->Step(RenderSeconds(data));
            return 0;
        default:
            break;
    }
    return AtBaseProc(hdr, data, out);
}

uint32_t AtModelFloatDefault(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* text = AtObject<CAtModelFloat>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            // Only layer 8 is built here; the message still goes on to AtBaseProc, which handles
            // the background's layer 0.
            if (text && text->HasModel() && (params->layers & (1u << 8)))
                text->Build(hdr.frameId, *params);
            return AtBaseProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            // Answers from the model's size at the base scale, so the frame doesn't change its
            // size with each step of the animation.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = text ? Vec2{text->m_size.x * text->m_baseScale, text->m_size.y * text->m_baseScale}
                                : Vec2{0, 0};
            return 0;
        }
        default:
            break;
    }
    return AtFloatDefault(hdr, data, out);
}

// The reference points at the creator's record, which is good only while the create message runs.
const AgentFloatRec& RequireRecord(void* data) {
    const auto* record = static_cast<const AgentFloatRec*>(AtCreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    return *record;
}

}  // namespace

uint32_t AtFloatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const AgentFloatRec& record = RequireRecord(data);
        // The object is stored in the frame's parameter before OnCreate, because OnCreate measures
        // and places the frame and so sends messages back to this procedure.
        auto* text = NEW(CAtFloat, hdr.frameId);
        *hdr.param = text;
        text->OnCreate(record);
        return 0;
    }
    return AtFloatDefault(hdr, data, out);
}

uint32_t AtModelNumberProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const AgentFloatRec& record = RequireRecord(data);
        auto* number = NEW(CAtModelNumber, hdr.frameId);
        *hdr.param = number;
        number->OnCreate(record);
        return 0;
    }
    return AtModelFloatDefault(hdr, data, out);
}

uint32_t AtModelTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AgentFloatRec& record = RequireRecord(data);
            // As with the other floats the object is stored first; here the decoded text may
            // arrive during OnCreate and would otherwise find no object.
            auto* text = NEW(CAtModelText, hdr.frameId);
            *hdr.param = text;
            text->OnCreate(record);
            return 0;
        }
        case FRAME_MSG_TEXT_DECODED:
            if (auto* text = AtObject<CAtModelText>(hdr))
                text->OnTextDecoded(static_cast<const FrameTextDecoded*>(data)->text);
            return 0;
        default:
            break;
    }
    return AtModelFloatDefault(hdr, data, out);
}

uint32_t AtFloatCount() {
    // A model text is counted only once its text has been decoded, since Start is what lists it.
    return s_floatList.Count();
}
