// The four campaign chapter scenes, one table row each: their models and what each model is for,
// their sun, fog, haze and post-processing, their character lights and water.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Pregame/PreChapterInt.h"
#include "Game/Ui/Pregame/PreEnvironment.h"
#include "Game/Ui/Pregame/UiCharModel.h"

#include <cmath>

namespace PreChapterDetail {

// A row's position is also the model's index in m_models, and ModelWith returns the first row with
// a role, so order matters when two rows share one. A table must not have more than
// PRE_CHAPTER_MODELS rows, because OnLoad fills m_models by the row count. Rows without ROLE_LAND
// are loaded but not drawn by the main loop: here they fly the camera, give the placement, lead
// the birds or become the sky.
constexpr ChapterModel CHAPTER1_MODELS[] = {
    {386733, ROLE_LAND},  {386736, ROLE_FLOCK}, {386737, ROLE_CAMERA_PATH},
    {386738, ROLE_PLACE}, {386743, ROLE_SKY},
};
constexpr ChapterModel CHAPTER2_MODELS[] = {
    {386797, ROLE_LAND | ROLE_PLACE},
    {164374, ROLE_LAND | ROLE_AT_PLACE},
    {386747, ROLE_LAND | ROLE_AT_PLACE | ROLE_MARKER},
    {164367, ROLE_FLOCK},
    {386815, ROLE_SKY},
};
// No row has ROLE_SKY, so DrawSky returns at once for this chapter.
constexpr ChapterModel CHAPTER3_MODELS[] = {
    {164364, ROLE_LAND | ROLE_PLACE},
    {229377, ROLE_LAND},
    {164374, ROLE_LAND | ROLE_AT_PLACE},
    {229360, ROLE_LAND | ROLE_REFLECTING},
    {229361, ROLE_LAND | ROLE_REFLECTING},
    {164377, ROLE_LAND | ROLE_AT_PLACE | ROLE_MARKER},
    {164367, ROLE_FLOCK},
    {301044, ROLE_LAND},
    {229431, ROLE_LAND},
};
// No row has ROLE_FLOCK, so no birds are made. The marker lacks ROLE_AT_PLACE and therefore stays
// at the origin where it was created. Of the plain and the rich variant, DrawsModel lets one
// through.
constexpr ChapterModel CHAPTER4_MODELS[] = {
    {301007, ROLE_LAND | ROLE_PLACE},
    {301072, ROLE_LAND | ROLE_AT_CHARACTER},
    {300852, ROLE_LAND | ROLE_VARIANT_PLAIN},
    {300851, ROLE_LAND | ROLE_VARIANT_RICH},
    {229360, ROLE_LAND | ROLE_REFLECTING},
    {164377, ROLE_LAND | ROLE_MARKER},
    {301069, ROLE_SKY},
    {301016, ROLE_LAND},
    {301026, ROLE_LAND},
};

// The values are positional and must follow the field order of ChapterDef. Row i holds chapter i +
// 1, and the number in the row picks the chapter's special cases in FindPlacement, OnLoad,
// OnSelect and OnDraw. The character lights at the end are read for LIGHTS_OWN alone, so the
// chapters with shared lights leave them empty.
constexpr ChapterDef CHAPTER_DEFS[4] = {
    {1,
     CHAPTER1_MODELS,
     arrsize(CHAPTER1_MODELS),
     5.480334f,
     0.1396263f,
     {0x86, 0xA4, 0xD1},
     0.347f,
     {0x70, 0x62, 0x62},
     1.0f,
     0xFF242A2A,
     0,
     26000,
     0.337f,
     false,
     true,
     LIGHTS_SHARED_ON_APPLY,
     1,
     0,
     false,
     0.05f,
     {}},
    {2,
     CHAPTER2_MODELS,
     arrsize(CHAPTER2_MODELS),
     2.0636041f,
     0.103212f,
     {0x86, 0xA4, 0xD1},
     0.347f,
     {0x70, 0x62, 0x62},
     1.0f,
     0xFF242A2A,
     0,
     26000,
     0.48f,
     false,
     true,
     LIGHTS_SHARED_ON_LOAD,
     0,
     0,
     true,
     1.0f,
     {}},
    {3,
     CHAPTER3_MODELS,
     arrsize(CHAPTER3_MODELS),
     1.0f,
     0.278309f,
     {0xD2, 0xDC, 0xF5},
     0.8f,
     {0x58, 0x34, 0x62},
     0.3f,
     0xFF0E162B,
     1190,
     13503,
     0.5f,
     false,
     false,
     LIGHTS_OWN,
     0,
     1,
     true,
     1.0f,
     {{{0x86, 0xA4, 0xD1}, 0.25f, true, {0x50, 0x50, 0x50}, 0.79f, false, {0.155885f, -0.935601f, 0.316783f}},
      {{0xD2, 0xDC, 0xF5}, 0.4f, false, {}, 0, true, {}}}},
    {4,
     CHAPTER4_MODELS,
     arrsize(CHAPTER4_MODELS),
     1.0f,
     0.278309f,
     {0x46, 0x49, 0x50},
     0.8f,
     {0x63, 0x4D, 0x34},
     0.35f,
     0xFF111523,
     1190,
     13503,
     0.5f,
     true,
     false,
     LIGHTS_OWN,
     0,
     1,
     false,
     1.0f,
     {{{0x57, 0x92, 0xB7},
       0.553554f,
       true,
       {0x8B, 0x55, 0x2B},
       0.503504f,
       false,
       {-0.263263f, -0.801802f, -0.177177f}},
      {{0x46, 0x49, 0x50}, 0.618218f, false, {}, 0, true, {}}}},
};

constexpr uint32_t SEQ_BIRD = 0x9D32401F;
constexpr uint32_t SEQ_FLOCK = 0x3049478F;
constexpr uint32_t SEQ_CAMERA_PATH = 0x300016BD;
constexpr uint32_t SEQ_PLACEMENT = 0x3001B0A7;
constexpr uint32_t LINK_BIRDS_A = 0x5F84D798;
constexpr uint32_t LINK_BIRDS_B = 0x23EDD3;
// The same id as LINK_BIRDS_A, but asked of another model: the placement path here, the flock
// there.
constexpr uint32_t LINK_PLACEMENT_1 = 0x5F84D798;
constexpr uint32_t LINK_PLACEMENT = 0x8EBF;
constexpr uint32_t LINK_CHARACTER_PROP = 39456;
constexpr uint32_t WATER_PATTERN_FILE = 154525;
constexpr uint32_t WATER_PERTURBATION_FILE = 157020;
constexpr uint32_t REFLECTION_SURFACE = 6;
constexpr uint32_t REFLECTION_STAGE = 5;
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t METRIC_SHADER_LEVEL = 9;
constexpr uint32_t CAP_RICH_VARIANT = 0x10000;
// Up is negative z, so a greater height is a smaller z. The fallback place in OnSelect and the
// mirrored eye in OnDraw depend on this sign.
constexpr Vec3 UP = {0, 0, -1};

// OnUnload also passes null here, for the character lights and the zone of a chapter that uses the
// shared ones.
void Close(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

// Without a device nothing is drawn, and models take no frustum.
void SetFrustum(TArray<HGrModel>* list, uint32_t first = 0) {
    // Models before first keep the frustum they already have. With 12 models and first at 10, the
    // last two are set.
    if (list->Count() > first && GrDeviceIsCreated())
        GrModelSetFrustum(list->Count() - first, list->Ptr() + first);
}

// A vector without length gives zero instead of a division by zero, so a result is either a unit
// vector or zero.
Vec3 Normalised(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.0f)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Drops the height and normalises the rest, so that what faces this way stays upright: (3, 4, 12)
// becomes (0.6, 0.8, 0). A vertical direction becomes zero.
Vec3 Flattened(Vec3 v) {
    v.z = 0;
    return Normalised(v);
}

// The model starts at the origin; FindPlacement, OnSelect or PlaceBirds moves the ones that belong
// elsewhere. The handle is the scene's to close, which OnUnload does.
HModel CreateModel(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return ModelCreate(path, Vec3{0, 0, 0}, flags);
}

// A chapter scene as its table row describes it.
class CPreChapter : public CPreEnvironment {
public:
    explicit CPreChapter(const ChapterDef& def) : m_def(def) {
        m_renderList.SetChunk(64);
        m_postList.SetChunk(64);
        m_positions.SetChunk(21);
        m_directions.SetChunk(21);
    }

    // Null tells the caller that this chapter has no zone of its own. With LIGHTS_OWN it is null
    // as well until OnLoad has made the zone.
    HGrLightZone GetLightZone() override { return m_def.lights == LIGHTS_OWN ? m_zone : nullptr; }
    // Either pointer may be null when the caller wants just the other value. Both values come from
    // FindPlacement and are zero until it has found a link point.
    void GetSlotPlacement(Vec3* position, Vec3* facing) override {
        if (position)
            *position = m_placement;
        if (facing)
            *facing = m_facing;
    }
    uint32_t HasCameraPath() override { return m_def.cameraPath; }
    uint32_t WantsHighQualityMaterials() override { return m_def.highQuality; }

    // Copies the handles without taking ownership, so they are good until OnUnload closes them.
    // OnUnload leaves the model count as it was: a state taken afterwards lists that many null
    // models.
    PreChapterState State() const {
        PreChapterState state = {};
        state.chapter = m_def.number;
        state.modelCount = m_modelCount;
        for (uint32_t i = 0; i < m_modelCount; ++i)
            state.models[i] = m_models[i];
        state.birds = m_birdCount;
        for (uint32_t i = 0; i < m_birdCount; ++i) {
            state.birdScale[i] = m_birdScale[i];
            state.birdPhase[i] = m_birdPhase[i];
        }
        state.sun = m_sun;
        state.zone = m_zone;
        state.water = m_water;
        state.placement = m_placement;
        state.facing = m_facing;
        state.sharedLightsHeld = m_sharedHeld;
        return state;
    }
    bool DrawsModel(uint32_t roles) const;

protected:
    void OnLoad() override;
    void OnUnload() override;
    void OnApplyEnvironment() override;
    void OnDraw(float seconds, const Vec3& eye, const Vec3& lookAt) override;
    void OnSelect(UiChModel* model) override;
    uint32_t OnGetCamera(float seconds, Vec3* eye, Vec3* lookAt, float* fov) override;

private:
    // Returns the first model whose row has any of the given bits, or null when no row has one.
    // Before OnLoad the count is zero, so the answer is null.
    HModel ModelWith(uint32_t role) const {
        for (uint32_t i = 0; i < m_modelCount; ++i) {
            if (m_def.models[i].roles & role)
                return m_models[i];
        }
        return nullptr;
    }
    // Turns the two angles, in radians, into a unit vector: azimuth 0 and elevation 0.5 give about
    // (0.88, 0, 0.48). Up is negative z, so a positive elevation gives a vector pointing down, the
    // way the sunlight travels.
    Vec3 SunDirection() const {
        const float a = m_def.sunAzimuth;
        const float e = m_def.sunElevation;
        return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
    }
    // The flag pairs one acquire with the one release in OnUnload, however often the environment
    // is applied.
    void AcquireShared() {
        if (m_sharedHeld)
            return;
        UiCharModelAcquireLights();
        m_sharedHeld = true;
    }
    void SetFog() const {
        if (!GrDeviceIsCreated())
            return;
        GrDeviceSetFog(nullptr, m_def.fogColor, m_def.fogStart, m_def.fogEnd);
        GrDeviceSetHazeRange(nullptr, 4999, 5000);
    }
    // Needs the light made by OnLoad. The values are those OnLoad gave it, so a change to how the
    // sun is set up belongs in both places.
    void SetSun() const {
        GrLightSetDirection(m_sun, SunDirection(), false);
        GrLightSetDualColor(m_sun, m_def.sunSecond, m_def.sunSecondIntensity);
        GrLightSetColor(m_sun, m_def.sunColor, m_def.sunIntensity);
    }
    void MakeBirds(HModel flock, uint32_t flockFile);
    void FindPlacement();
    void PlaceBirds(float seconds);
    void DrawSky(float seconds, const Vec3& eye, const Vec3& lookAt, TArray<HGrModel>* list);

    // A reference into CHAPTER_DEFS, which has static storage and so outlives the scene.
    const ChapterDef& m_def;
    HModel m_models[PRE_CHAPTER_MODELS] = {};
    uint32_t m_modelCount = 0;
    HModel m_birds[BIRD_MODELS] = {};
    float m_birdScale[BIRD_MODELS] = {};
    float m_birdPhase[BIRD_MODELS] = {};
    uint32_t m_birdCount = 0;
    // Keeps a flock with the wrong number of points from writing the same error on each frame.
    bool m_birdsLogged = false;
    HGrLight m_sun = nullptr;
    HGrLightZone m_zone = nullptr;
    HGrLight m_charLights[2] = {};
    CMapWater* m_water = nullptr;
    bool m_sharedHeld = false;
    // The surface last given to the reflecting models, compared in OnDraw to notice a change.
    HGrTexture m_reflectionSurface = nullptr;
    Vec3 m_placement = {0, 0, 0};
    Vec3 m_facing = {0, 0, 0};
    // The models of the frame being drawn. PlaceBirds appends to it directly, which the reflection
    // pass in OnDraw has to undo.
    TArray<HGrModel> m_renderList;
    TArray<HGrModel> m_postList;
    // Scratch lists shared by the link point lookups; position i and direction i belong together.
    // They are cleared before each lookup because the contents of the last one are still there.
    TArray<Vec3> m_positions;
    TArray<Vec3> m_directions;
};

// Gives each bird a model of its own from the flock's file, with a random size and a random start
// in the wing sequence, so that they do not beat in step.
void CPreChapter::MakeBirds(HModel flock, uint32_t flockFile) {
    float duration = 0.0f;
    uint32_t count = 0;
    uint32_t start = 0;
    ModelGetSequenceRange(flock, SEQ_BIRD, &count, &start);
    ModelSequenceData data = {};
    // Without the sequence, or when the query fails, the duration stays 0 and all birds start at
    // the same phase.
    if (count && ModelQuerySequence(flock, start, &data) >= 0)
        duration = data.duration;
    const float u = duration * 0.01f;
    m_birdCount = BIRD_MODELS;
    for (uint32_t i = 0; i < BIRD_MODELS; ++i) {
        m_birds[i] = CreateModel(flockFile, 2);
        ModelPlaySequence(m_birds[i], SEQ_BIRD, 0);
        // The remainder is 0 to 50, so the scale runs from 0.75 to 1.25.
        m_birdScale[i] = 0.75f + float(RandomUnsigned() % 51) / 100.0f;
        // A phase of 0 to 49 hundredths of the sequence. With a sequence of 2 seconds u is 0.02,
        // and a remainder of 30 starts the bird at 0.6 seconds.
        m_birdPhase[i] = float(RandomUnsigned() % 50) * u;
        ModelSetScale(m_birds[i], m_birdScale[i]);
        // Moves the bird on to its phase. No list is passed, so nothing is queued for drawing.
        ModelAnimate(m_birds[i], m_birdPhase[i], nullptr, 0);
    }
}

// Finds where the characters stand and which way they face from the link points of the ROLE_PLACE
// model. Chapter 1 reads them from an animated path, the others from a model in its resting pose.
// Without enough points the earlier values stay, which on a first load is the origin.
void CPreChapter::FindPlacement() {
    m_positions.Clear();
    m_directions.Clear();
    if (m_def.number == 1) {
        HModel place = ModelWith(ROLE_PLACE);
        ModelPlaySequence(place, SEQ_PLACEMENT, 6);
        ModelAnimate(place, 0, nullptr, 0);
        ModelGetLinkPoints(place, LINK_PLACEMENT_1, &m_positions, &m_directions);
        m_positions.Clear();
        m_directions.Clear();
        // Runs the path 100 seconds on before its points are read again; the placement comes from
        // this second reading.
        ModelAnimate(place, 100, nullptr, 0);
        ModelGetLinkPoints(place, LINK_PLACEMENT_1, &m_positions, &m_directions);
        // The path carries four points; a model still loading has none, and the characters then
        // stand at the origin until the scene is loaded again.
        if (m_positions.Count() >= 4) {
            m_placement = m_positions[3];
            m_facing = Flattened(m_directions[3]);
        }
    } else {
        HModel place = ModelWith(ROLE_PLACE);
        // A step of zero poses the model without advancing it, so the link points can be read.
        ModelAnimate(place, 0, nullptr, 0);
        ModelGetLinkPoints(place, LINK_PLACEMENT, &m_positions, &m_directions);
        if (m_positions.Count()) {
            m_placement = m_positions[0];
            // The slope of the direction is kept here, while chapter 1 flattens it.
            m_facing = Normalised(m_directions[0]);
        }
        // Runs with or without a link point, so the models tied to the place share the position
        // the characters get.
        for (uint32_t i = 0; i < m_modelCount; ++i) {
            if (m_def.models[i].roles & ROLE_AT_PLACE)
                ModelSetPosition(m_models[i], m_placement, m_facing);
        }
    }
}

// Order matters: the models come first because the birds, the camera path and the placement look
// them up, the zone comes before the lights made in it, and FindPlacement is last since it reads
// and moves loaded models.
void CPreChapter::OnLoad() {
    if (m_def.water) {
        m_water = MapWaterCreate();
        char16_t pattern[3];
        char16_t perturbation[3];
        MakeArchiveFilePath(WATER_PATTERN_FILE, pattern);
        MakeArchiveFilePath(WATER_PERTURBATION_FILE, perturbation);
        MapWaterSetPatternFile(m_water, pattern);
        MapWaterSetPerturbationFile(m_water, perturbation);
    }
    m_modelCount = m_def.modelCount;
    for (uint32_t i = 0; i < m_modelCount; ++i)
        m_models[i] = CreateModel(m_def.models[i].fileId, 0xA2);
    for (uint32_t i = 0; i < m_modelCount; ++i) {
        if (!(m_def.models[i].roles & ROLE_FLOCK))
            continue;
        MakeBirds(m_models[i], m_def.models[i].fileId);
        // Restarts nothing in the birds: this sequence moves the flock model, whose link points
        // carry them, while each bird plays its own wing sequence.
        ModelPlaySequence(m_models[i], SEQ_FLOCK, m_def.number == 1 ? 0 : 2);
    }
    if (HModel path = ModelWith(ROLE_CAMERA_PATH))
        ModelPlaySequence(path, SEQ_CAMERA_PATH, 0);
    m_sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, m_def.sunColor, m_def.sunIntensity);
    GrLightSetDirection(m_sun, SunDirection(), false);
    GrLightSetDualColor(m_sun, m_def.sunSecond, m_def.sunSecondIntensity);
    // The other shared mode waits for OnApplyEnvironment.
    if (m_def.lights == LIGHTS_SHARED_ON_LOAD)
        AcquireShared();
    PostProcSetDefault(m_def.postDefault, 1);
    if (m_def.tint)
        PostProcSetColorBase(0.0f, 0xFF439CF7, 1.0f);
    SetFog();
    if (m_def.lights == LIGHTS_OWN) {
        m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
        for (uint32_t i = 0; i < 2; ++i) {
            const CharLightDef& light = m_def.charLights[i];
            m_charLights[i] = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, light.color, light.intensity);
            if (light.hasSecond)
                GrLightSetDualColor(m_charLights[i], light.second, light.secondIntensity);
            // A light that follows the sun ignores its own direction; in chapters 3 and 4 that is
            // the second light, whose direction is left empty.
            GrLightSetDirection(m_charLights[i], light.sunDirection ? SunDirection() : light.direction,
                                false);
        }
    }
    FindPlacement();
}

// Gives back what OnLoad and AcquireShared took and nulls each handle, so a second call finds no
// model, light or water to release twice. The lights go before the zone they were made in.
void CPreChapter::OnUnload() {
    for (uint32_t i = 0; i < m_modelCount; ++i) {
        Close(m_models[i]);
        m_models[i] = nullptr;
    }
    for (uint32_t i = 0; i < m_birdCount; ++i) {
        Close(m_birds[i]);
        m_birds[i] = nullptr;
    }
    m_birdCount = 0;
    Close(m_sun);
    m_sun = nullptr;
    for (HGrLight& light : m_charLights) {
        Close(light);
        light = nullptr;
    }
    Close(m_zone);
    m_zone = nullptr;
    if (m_water) {
        MapWaterFree(m_water);
        m_water = nullptr;
    }
    if (m_sharedHeld) {
        UiCharModelReleaseLights();
        m_sharedHeld = false;
    }
}

// Relies on OnLoad, since SetSun writes to the light made there. LIGHTS_SHARED_ON_APPLY takes the
// shared lights here; the guard in AcquireShared makes later calls harmless to the count.
void CPreChapter::OnApplyEnvironment() {
    SetFog();
    SetSun();
    if (m_def.lights == LIGHTS_SHARED_ON_APPLY)
        AcquireShared();
}

// Fits the scene to the newly presented character. Chapters 2 and 3 scale the marker to it,
// chapter 4 hangs its prop on it, and chapter 1 has nothing to adjust. For an empty slot
// everything stays as it was, and DrawsModel hides the prop.
void CPreChapter::OnSelect(UiChModel* model) {
    if (!model)
        return;
    if (m_def.number == 2 || m_def.number == 3) {
        if (HModel marker = ModelWith(ROLE_MARKER))
            ModelSetScale(marker, UiChModelGetScale(model));
    } else if (m_def.number == 4) {
        m_positions.Clear();
        m_directions.Clear();
        UiChModelGetLinkPoints(model, LINK_CHARACTER_PROP, &m_positions, &m_directions);
        // Without a link point the prop goes 60 units above the origin, as up is negative z, and
        // faces along positive y.
        const Vec3 at = m_positions.Count() ? m_positions[0] : Vec3{0, 0, -60};
        const Vec3 facing = m_directions.Count() ? Flattened(m_directions[0]) : Vec3{0, 1, 0};
        if (HModel prop = ModelWith(ROLE_AT_CHARACTER))
            ModelSetPosition(prop, at, facing);
    }
}

// Returns 1 with the eye, target and field of view filled in, or 0 with all three untouched.
uint32_t CPreChapter::OnGetCamera(float seconds, Vec3* eye, Vec3* lookAt, float* fov) {
    // A path still loading (or missing from the archive) flies nothing: the orbit camera shows the
    // scene meanwhile.
    HModel path = ModelWith(ROLE_CAMERA_PATH);
    if (!path || !ModelIsLoaded(path))
        return 0;
    ModelAnimate(path, seconds, nullptr, 0);
    Vec3 position;
    float orientation[4];
    // The eye is the camera's position with each sign turned, and the target lies one unit from it
    // along negative y. A position of (10, 20, 5) gives the eye (-10, -20, -5) and the target
    // (-10, -21, -5), so the view keeps one heading along the whole flight.
    ModelGetCamera(path, 0, &position, orientation, fov);
    *eye = {-position.x, -position.y, -position.z};
    *lookAt = {eye->x, eye->y - 1.0f, eye->z};
    return 1;
}

// Decides whether the land loops in OnDraw draw a row. Sky and birds have their own paths through
// DrawSky and PlaceBirds, so a row without ROLE_LAND is refused first.
bool CPreChapter::DrawsModel(uint32_t roles) const {
    if (!(roles & ROLE_LAND))
        return false;
    // The prop is worn by the presented character: with an empty slot presented it would hang
    // in the air where the last character stood.
    if ((roles & ROLE_AT_CHARACTER) && !m_selected)
        return false;
    if (roles & (ROLE_VARIANT_PLAIN | ROLE_VARIANT_RICH)) {
        bool rich = false;
        if (GrDeviceIsCreated()) {
            // The rich variant needs both the capability bit and a shader level above 1. A device
            // with the bit at level 1 gets the plain one, as does a client without a device.
            rich = (GrDeviceGetMetric(nullptr, METRIC_CAPS) & CAP_RICH_VARIANT) &&
                   GrDeviceGetMetric(nullptr, METRIC_SHADER_LEVEL) > 1;
        }
        // The two variants get opposite answers, so one of the pair is drawn and never both.
        return (roles & ROLE_VARIANT_RICH) ? rich : !rich;
    }
    return true;
}

// Advances the flock, then puts bird i on link point i and appends it to m_renderList. A caller
// that wants the birds elsewhere has to move them out of that list.
void CPreChapter::PlaceBirds(float seconds) {
    HModel flock = ModelWith(ROLE_FLOCK);
    if (!flock || !m_birdCount)
        return;
    ModelAnimate(flock, seconds, nullptr, 0);
    m_positions.Clear();
    m_directions.Clear();
    ModelGetLinkPoints(flock, LINK_BIRDS_A, &m_positions, &m_directions);
    // Adds to the points of the first lookup: the two sets together are to make up BIRD_MODELS.
    ModelGetLinkPoints(flock, LINK_BIRDS_B, &m_positions, &m_directions);
    // A flock from the archive may carry another number of points, and one still loading carries
    // none: the birds that have a point fly, the rest wait.
    if (m_positions.Count() != BIRD_MODELS && !m_birdsLogged) {
        LogMsg(LOG_ERROR, "Pre-game flock has %u bird points, %u birds", m_positions.Count(), BIRD_MODELS);
        m_birdsLogged = true;
    }
    // The smaller of the two counts, so neither the points nor the birds are indexed past their
    // end.
    const uint32_t placed = m_positions.Count() < BIRD_MODELS ? m_positions.Count() : BIRD_MODELS;
    for (uint32_t i = 0; i < placed; ++i) {
        ModelSetPosition(m_birds[i], m_positions[i], Flattened(m_directions[i]));
        ModelAnimate(m_birds[i], seconds, &m_renderList, 0);
    }
}

// Draws the sky under a view of its own and then restores the normal one. Models already in the
// list must have their frustum set before this call, since the view changes here; the frustum set
// inside covers just the sky's models.
void CPreChapter::DrawSky(float seconds, const Vec3& eye, const Vec3& lookAt, TArray<HGrModel>* list) {
    HModel sky = ModelWith(ROLE_SKY);
    if (!sky)
        return;
    const uint32_t first = list->Count();
    PreSceneSetView(eye, lookAt, UP, false, true);
    ModelAnimate(sky, seconds * m_def.skySpeed, list, 0);
    SetFrustum(list, first);
    PreSceneSetView(eye, lookAt, UP, false, false);
}

// Builds the frame's list in order: character, land, water, birds, sky, then hands it to the
// post-processing. When the water wants a reflection, a mirrored list is built and rendered first.
void CPreChapter::OnDraw(float seconds, const Vec3& eye, const Vec3& lookAt) {
    m_renderList.Clear();
    if (m_selected) {
        UiChModelGetRenderModels(m_selected, &m_renderList);
        // Done while the list holds nothing but the character's models, so the land and the birds
        // do not get the character light zone.
        if (m_def.lights != LIGHTS_OWN && m_renderList.Count() && m_sharedHeld)
            UiCharModelSetLightZone(m_renderList.Count(), m_renderList.Ptr());
    }
    const Vec3 dir = Normalised({lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z});
    ModelSetView(eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
    PreSceneUpdateWind(this, seconds);

    float mainSeconds = seconds;
    if (m_water && GrDeviceIsCreated()) {
        const uint8_t sunColor[3] = {m_def.sunColor.b, m_def.sunColor.g, m_def.sunColor.r};
        // Stays 0 unless the water asks for a reflection, in which case the mirrored pass below
        // runs.
        uint32_t reflect = 0;
        MapWaterUpdate(m_water, seconds, eye, SunDirection(), sunColor, MapWaterGetDefaultParams(), &reflect);
        if (reflect) {
            TArray<HGrModel> mirrored(64);
            // The mirrored view has to be set before the models are animated into the list and
            // given their frustum.
            PreSceneSetView(eye, lookAt, UP, true, false);
            for (uint32_t i = 0; i < m_modelCount; ++i) {
                if (DrawsModel(m_def.models[i].roles))
                    ModelAnimate(m_models[i], seconds, &mirrored, 0);
            }
            mirrored.Append(m_renderList.Ptr(), m_renderList.Count());
            // PlaceBirds writes to m_renderList, so its birds are copied over and then cut off
            // again. With 3 character models and 8 birds, entries 3 to 10 move to the mirrored
            // list and the count returns to 3; otherwise the main pass would draw the birds twice.
            const uint32_t before = m_renderList.Count();
            PlaceBirds(seconds);
            mirrored.Append(m_renderList.Ptr() + before, m_renderList.Count() - before);
            m_renderList.SetCountFewer(before);
            SetFrustum(&mirrored);
            // The sky sets its own view without the mirror flag, so the eye and the target are
            // mirrored by hand through their z.
            DrawSky(seconds, Vec3{eye.x, eye.y, -eye.z}, Vec3{lookAt.x, lookAt.y, -lookAt.z}, &mirrored);
            MapWaterRenderReflection(m_water, &mirrored);
            // Back to the real eye: DrawSky left the view at the mirrored one, and the main pass
            // follows.
            PreSceneSetView(eye, lookAt, UP, false, false);
            // Every model advances once per frame: the main pass only poses them again.
            mainSeconds = 0.0f;
        }
    }

    if (m_def.reflectionStage && GrDeviceIsCreated()) {
        HGrTexture surface = PostProcGetSurface(REFLECTION_SURFACE);
        // The surface is asked for on each frame, but the models are touched just when it is a
        // different one.
        if (surface != m_reflectionSurface) {
            m_reflectionSurface = surface;
            for (uint32_t i = 0; i < m_modelCount; ++i) {
                if (m_def.models[i].roles & ROLE_REFLECTING)
                    ModelSetTexture(m_models[i], REFLECTION_STAGE, surface);
            }
        }
    }
    // Chapter 4's marker follows the character's scale on each frame, where chapters 2 and 3 set
    // it at selection.
    if (m_def.number == 4 && m_selected) {
        if (HModel marker = ModelWith(ROLE_MARKER))
            ModelSetScale(marker, UiChModelGetScale(m_selected));
    }
    for (uint32_t i = 0; i < m_modelCount; ++i) {
        if (DrawsModel(m_def.models[i].roles))
            ModelAnimate(m_models[i], mainSeconds, &m_renderList, 0);
    }
    if (m_water && GrDeviceIsCreated())
        MapWaterAddRenderModel(m_water, &m_renderList);
    // With a reflection this is the second call of the frame. mainSeconds is 0 then, so the birds
    // are posed again without flying on.
    PlaceBirds(mainSeconds);
    // Must come before DrawSky, which changes the view and sets the frustum of the sky's models
    // itself.
    SetFrustum(&m_renderList);
    DrawSky(mainSeconds, eye, lookAt, &m_renderList);

    if (m_def.postEveryFrame)
        PostProcSetDefault(m_def.postDefault, 1);
    // Takes the real seconds, since mainSeconds is 0 in a frame whose reflection has already
    // advanced the models.
    PostProcUpdate(seconds);
    PostProcRender(&m_renderList, nullptr, 0, 0);
}

}  // namespace PreChapterDetail

namespace {
// The index counts from 0, one below the chapter's number, and is not checked. The scene is
// allocated here and belongs to the caller.
CPreEnvironment* MakeChapter(uint32_t index) {
    return NEW(PreChapterDetail::CPreChapter, PreChapterDetail::CHAPTER_DEFS[index]);
}
}  // namespace

CPreEnvironment* PreChapter1Create() {
    return MakeChapter(0);
}
CPreEnvironment* PreChapter2Create() {
    return MakeChapter(1);
}
CPreEnvironment* PreChapter3Create() {
    return MakeChapter(2);
}
CPreEnvironment* PreChapter4Create() {
    return MakeChapter(3);
}

// Chapters count from 1, so chapter 3 is row 2. The reference points into the static table and
// stays valid.
const PreChapterDetail::ChapterDef& PreChapterGetDef(uint32_t chapter) {
    ASSERT(chapter >= 1 && chapter <= 4);
    return PreChapterDetail::CHAPTER_DEFS[chapter - 1];
}

// The cast is unchecked: the scene must come from one of the four create functions above and must
// not be null.
PreChapterState PreChapterGetState(CPreEnvironment* scene) {
    return static_cast<PreChapterDetail::CPreChapter*>(scene)->State();
}

// Takes the same kind of scene as PreChapterGetState. The answer can change with the selected
// character and with the device.
bool PreChapterDrawsModel(CPreEnvironment* scene, uint32_t roles) {
    return static_cast<PreChapterDetail::CPreChapter*>(scene)->DrawsModel(roles);
}
