// Projectiles: which launches are taken, the arc over terrain samples (checked against the flight
// formula and the bending rule worked out in double precision), and flights on the trigger clock
// with their trail and impact sound.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvSound.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"
#include "Testing/TerrainMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float PROJ_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float PROJ_INF = std::numeric_limits<float>::infinity();

TEST(AvProjAccepts, DistanceTimeAndFiniteValues) {
    struct Case {
        Vec3 start, end;
        float time;
        bool taken;
    };
    const Case cases[] = {
        {{0, 0, 0}, {12, 0, 0}, 1, true},          {{0, 0, 0}, {11.9f, 0, 0}, 1, false},
        {{0, 0, 0}, {3000, 4000, 50}, 1, true},    {{0, 0, 0}, {3000, 4000.5f, 0}, 1, false},
        {{0, 0, 0}, {0, 0, -300}, 1, false},  // straight up
        {{0, 0, 0}, {100, 0, 0}, 0, false},        {{0, 0, 0}, {100, 0, 0}, -1, false},
        {{0, 0, 0}, {100, 0, 0}, PROJ_NAN, false}, {{0, 0, 0}, {100, 0, 0}, PROJ_INF, false},
        {{PROJ_NAN, 0, 0}, {100, 0, 0}, 1, false}, {{0, 0, 0}, {100, PROJ_NAN, 0}, 1, false},
        {{0, 0, PROJ_NAN}, {100, 0, 0}, 1, false}, {{0, 0, 0}, {100, 0, -PROJ_INF}, 1, false},
        {{PROJ_INF, 0, 0}, {100, 0, 0}, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvProjAccepts(c.start, c.end, c.time), c.taken)
            << c.start.x << "," << c.start.y << "," << c.start.z << " -> " << c.end.x << "," << c.end.y << ","
            << c.end.z << " in " << c.time;
}

// Terrain samples along the line from start to end: heights (z) at even steps.
TArray<Vec3> Samples(const Vec3& start, const Vec3& end, const std::vector<float>& heights) {
    // The heights are absolute z values that replace the line's own z, ends included. Five heights
    // over a line of 600 give x 0, 150, 300, 450 and 600. At least two heights are needed, since f
    // divides by n - 1.
    TArray<Vec3> out;
    const size_t n = heights.size();
    for (size_t i = 0; i < n; ++i) {
        const float f = float(i) / float(n - 1);
        out.Add(Vec3{start.x + f * (end.x - start.x), start.y + f * (end.y - start.y), heights[i]});
    }
    return out;
}

// Height follows z = start.z + t * (vz + gravity * t), with negative z up. Level ends and a flight
// of 1 give vz = 0 / 1 - 720 * 1 = -720, so at half time z = 0.5 * (-720 + 360) = -180.
TEST(AvProjArc, FlatGroundKeepsTheDefaultArc) {
    const Vec3 start = {0, 0, 0}, end = {600, 0, 0};
    TArray<Vec3> samples = Samples(start, end, {0, 0, 0, 0, 0});
    AvProjArc arc;
    ASSERT_TRUE(AvProjComputeArc(start, end, 1.0f, &samples, &arc));
    EXPECT_EQ(arc.gravity, 720.0f);
    EXPECT_EQ(arc.vz, -720.0f);
    Vec3 p, f, u;
    AvProjPose(arc, 0.5f, 0, &p, &f, &u);
    EXPECT_FLOAT_EQ(p.x, 300.0f);
    EXPECT_FLOAT_EQ(p.z, -180.0f) << "180 above the line at mid-flight";
    // The axes come from the fast inverse square root.
    EXPECT_NEAR(f.x, 1.0f, 5e-3) << "level at the top";
    // Reversing turns the model about its up axis: forward becomes -x while up stays at -z, so it
    // does not fly upside down.
    AvProjPose(arc, 0.5f, PROJ_FLAG_REVERSE, &p, &f, &u);
    EXPECT_NEAR(f.x, -1.0f, 5e-3);
    EXPECT_NEAR(u.z, -1.0f, 5e-3);
}

// Z grows downward, so the end at 40 lies under the last sample at 10 and the smaller value wins.
// Then vz = 10 - 720 = -710, and at t = 1 the arc stands at -710 + 720 = 10.
TEST(AvProjArc, TheArcEndsAtTheTerrainWhenTheEndLiesBelowIt) {
    const Vec3 start = {0, 0, 0}, end = {600, 0, 40};
    TArray<Vec3> samples = Samples(start, end, {0, 0, 10});
    AvProjArc arc;
    ASSERT_TRUE(AvProjComputeArc(start, end, 1.0f, &samples, &arc));
    Vec3 p, f, u;
    AvProjPose(arc, 1.0f, 0, &p, &f, &u);
    EXPECT_NEAR(p.z, 10.0f, 1e-3);
}

struct Hill {
    float time;
    float top;  // z of the middle sample (negative is up)
    bool taken;
    float gravity;  // expected, 0: not checked
};

// The hill stands at half the distance, where a level arc is g * T * T / 4 high. For T = 0.26 a
// top of 400 asks for about 23669, so gravity is held at 7200. For T = 1.5 a top of 2000 asks for
// about 3556, and vz = -3556 * 1.5 is about -5333, past the limit.
TEST(AvProjArc, AHillRaisesTheArcWithinItsLimits) {
    const Vec3 start = {0, 0, 0}, end = {400, 0, 0};
    const Hill cases[] = {
        {1.0f, -100, true, 720},    // below the default arc's 180: no bend
        {1.0f, -400, true, 1600},   // through the top: 400 = g/4
        {0.25f, -400, true, 720},   // too short a flight to bend
        {0.26f, -400, true, 7200},  // would need more than 7200
        {1.5f, -2000, false, 0},    // would leave with |vz| above 5000
    };
    for (const Hill& c : cases) {
        TArray<Vec3> samples = Samples(start, end, {0, c.top, 0});
        AvProjArc arc;
        EXPECT_EQ(AvProjComputeArc(start, end, c.time, &samples, &arc), c.taken) << c.time << " " << c.top;
        if (c.taken && c.gravity) {
            EXPECT_NEAR(arc.gravity, c.gravity, c.gravity * 1e-5) << c.time << " " << c.top;
        }
    }
}

// The bending rule in double precision, from the raw samples.
bool Oracle(const Vec3& start, const Vec3& end, double T, const std::vector<Vec3>& raw, double* g, double* vz,
            std::vector<std::pair<double, double>>* prof) {
    prof->clear();
    for (const Vec3& s : raw)
        prof->push_back({std::hypot(double(s.x) - start.x, double(s.y) - start.y), double(s.z) - start.z});
    prof->back().second = std::min(prof->back().second, double(end.z) - start.z);
    // h is the ground speed. vz is picked so that T * (g * T + vz) = Z whatever g is, so raising g
    // later leaves the landing point where it is, provided vz is worked out again with it.
    const double D = prof->back().first, Z = prof->back().second, h = D / T;
    *g = 720;
    *vz = Z / T - *g * T;
    if (T > 0.25)
        for (size_t i = 1; i + 1 < prof->size(); ++i) {
            // Samples are taken in order against the arc as bent so far. With both ends fixed, a
            // larger g lifts the whole arc between them, so samples cleared earlier stay cleared
            // and one pass is enough.
            const auto [d, dz] = (*prof)[i];
            const double t = d / h;
            if (t * (*g * t + *vz) > dz) {
                // Solving t * (g * t + vz) = dz for g, with vz tied to Z, gives the quotient
                // below. With d = 200, h = 400, T = 1, Z = 0 and dz = -400, A is -200 * 200 =
                // -40000 and g is -160000 * 400 / -40000 = 1600.
                const double A = (d - T * h) * (d * T);
                // A is 0 for a sample straight over the start or the landing point, where no
                // change of g can move the arc.
                if (A != 0) {
                    *g = std::min((dz * h * T - d * Z) * h / A, 7200.0);
                    *vz = Z / T - *g * T;
                }
            }
        }
    return std::fabs(*g) <= 7200 && std::fabs(*vz) <= 5000;
}

// Carried across all the trials of one test, so that the test can demand a minimum of launches
// taken and arcs bent. Without those floors a run that refused every launch would pass.
struct ArcTally {
    uint32_t accepted = 0, bent = 0;
};

// One launch over its terrain samples: taken exactly when the double-precision rule takes it, and
// then the arc's position, sampled where the terrain was, follows the formula, ends at the end
// point (or the terrain above it) and passes no sample below it (unless g was capped).
void CheckArc(uint32_t trial, const Vec3& start, const Vec3& end, float T, TArray<Vec3>* samples,
              ArcTally* tally) {
    // Copied before the call, which gets a pointer through which it may change the samples.
    const std::vector<Vec3> raw(samples->begin(), samples->end());
    AvProjArc arc;
    const bool taken = AvProjComputeArc(start, end, T, samples, &arc);
    double g, vz;
    std::vector<std::pair<double, double>> prof;
    const bool expected = Oracle(start, end, T, raw, &g, &vz, &prof);
    if (taken != expected && std::fabs(std::fabs(vz) - 5000) < 1)
        return;  // on the refusal's edge float and double may part
    // A fatal check returns from this function alone; the caller's loop goes on with the next
    // trial.
    ASSERT_EQ(taken, expected) << "trial " << trial;
    if (!taken)
        return;
    ++tally->accepted;
    tally->bent += g != 720;
    // vz can come out near 0 as the difference of two large terms, so the tolerance follows the
    // largest of the quantities and not vz itself.
    const double scale = std::max({1.0, std::fabs(g), std::fabs(vz)});
    EXPECT_NEAR(arc.gravity, g, 1e-5 * scale) << trial;
    EXPECT_NEAR(arc.vz, vz, 1e-5 * scale) << trial;
    const double D = prof.back().first, h = D / T;
    for (size_t i = 0; i < prof.size(); ++i) {
        const double t = prof[i].first / h;
        Vec3 p, f, u;
        AvProjPose(arc, float(t), 0, &p, &f, &u);
        const double z = start.z + t * (vz + g * t);
        EXPECT_NEAR(p.z, z, 1e-3 * std::max(1.0, std::fabs(z))) << trial << " sample " << i;
        if (i == prof.size() - 1) {
            EXPECT_NEAR(p.z - start.z, prof[i].second, 1e-2 * std::max(1.0, std::fabs(prof[i].second)));
        } else if (T > 0.25 && g < 7200 && i > 0) {
            // Above means a smaller z. Sample 0 is left out because the flight begins at start.z,
            // which may lie under the terrain; short flights are not bent at all, and an arc held
            // at the cap may still cut through the hill.
            EXPECT_LE(p.z - start.z, prof[i].second + 1e-2 * std::max(1.0, std::fabs(prof[i].second)))
                << trial << " sample " << i;
        }
    }
}

TEST(AvProjArc, RandomTerrainsAgreeWithTheFormulaAndClearEverySample) {
    CRandom rng(131);
    ArcTally tally;
    for (uint32_t trial = 0; trial < 400; ++trial) {
        const float len = 12.0f + float(rng.Unsigned() % 4000);
        const float angle = float(rng.Unsigned() % 6283) / 1000.0f;
        const Vec3 start = {float(rng.Unsigned() % 2000) - 1000, float(rng.Unsigned() % 2000) - 1000,
                            float(rng.Unsigned() % 200) - 100};
        const Vec3 end = {start.x + len * std::cos(angle), start.y + len * std::sin(angle),
                          float(rng.Unsigned() % 200) - 100};
        const float T = 0.1f + float(rng.Unsigned() % 3000) / 1000.0f;
        std::vector<float> heights;
        const uint32_t n = 2 + rng.Unsigned() % 12;
        for (uint32_t i = 0; i < n; ++i)
            heights.push_back(float(rng.Unsigned() % 600) - 400);
        TArray<Vec3> samples = Samples(start, end, heights);
        CheckArc(trial, start, end, T, &samples, &tally);
    }
    EXPECT_GT(tally.accepted, 100u);
    EXPECT_GT(tally.bent, 20u);
}

// The same over a written map's ground: a ridge 400 high across the map (x 1536 to 2304) loaded
// with every map layer real, the samples being the draped ground line the flight asks the map for.
TEST(AvProjArc, ArcsOverAWrittenRidgeAgreeWithTheFormulaAndClearTheGround) {
    Testing::PropScope props;
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    constexpr uint32_t MAP_FILE = 0x4322;
    constexpr float SIZE = 3072;
    const Testing::Bytes bytes = Testing::TerrainMapFile(
        [](uint32_t column, uint32_t) { return int16_t(column == 4 || column == 5 ? -400 : 0); }, SIZE,
        MAP_FILE);
    ASSERT_EQ(1u, MapBloat(MAP_FILE, uint32_t(bytes.size()), bytes.data()));
    char16_t member[3];
    MakeArchiveFilePath(MAP_FILE, member);
    ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));
    // The ground is triangulated for drawing, and for the line queries, by a map update.
    Vec3 dir;
    MapUpdate(0.1f, Vec3{1536, 1536, -2000}, Vec3{1536, 1600, 0}, Vec3{0, 0, -1}, &dir);
    CRandom rng(17);
    ArcTally tally;
    float highest = 0;
    for (uint32_t trial = 0; trial < 200; ++trial) {
        // Starts lie at x 100 to 1399 and ends at 2400 to 2999, so every line crosses the whole
        // ridge; T is at least 0.3, so every flight is long enough to bend.
        const Vec3 start = {100.0f + float(rng.Unsigned() % 1300), 200.0f + float(rng.Unsigned() % 2600),
                            -float(rng.Unsigned() % 100)};
        const Vec3 end = {2400.0f + float(rng.Unsigned() % 600), 200.0f + float(rng.Unsigned() % 2600),
                          -float(rng.Unsigned() % 100)};
        const float T = 0.3f + float(rng.Unsigned() % 2700) / 1000.0f;
        TArray<Vec3> samples;
        ASSERT_TRUE(MapQueryTerrainLine(Vec2{start.x, start.y}, Vec2{end.x, end.y}, &samples));
        ASSERT_GT(samples.Count(), 2u) << "the line follows the ground between its ends";
        // The highest ground is the smallest z. It is read before CheckArc hands the samples to a
        // call that may change them.
        for (const Vec3& v : samples)
            highest = std::min(highest, v.z);
        CheckArc(trial, start, end, T, &samples, &tally);
    }
    MapClose();
    EXPECT_NEAR(highest, -400.0f, 1.0f) << "the samples reach the ridge's top";
    EXPECT_GT(tally.accepted, 50u);
    EXPECT_GT(tally.bent, 20u) << "the ridge bends arcs";
}

// Flights through the view layer: a model file on the test world's map.
struct ProjSoundLog {
    // The hooks below are lambdas without captures, so they write to this one static log. It
    // outlives each test, which is why SetUp empties it.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
};

class AvProjFlight : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        ProjSoundLog::Lines().clear();
        AvSoundProcs p{};
        p.play3d = [](const char16_t* name, uint32_t flags, const SndVec3& at, float) {
            ProjSoundLog::Lines().push_back("play " + std::to_string(ExtractArchiveFileId(name)) + " " +
                                            std::to_string(flags) + " " + std::to_string(int(at.x)));
            return HSound(nullptr);
        };
        AvSoundSetProcs(&p);
        AvHooks h = AvGetHooks();
        h.AvStreakCreate = [](uint32_t streakClass, HModel, float duration, uint32_t) {
            ProjSoundLog::Lines().push_back("streak " + std::to_string(streakClass) + " " +
                                            std::to_string(int(duration * 1000 + 0.5f)));
        };
        AvSetHooks(&h);
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{0xF60D3909}});
        char16_t impact[3];
        MakeArchiveFilePath(9301, impact);
        w.soundPaths.push_back(std::u16string(impact, 2));
        w.soundRows.push_back({0, 0, 0x300F0AA8});
        m_arrow = WriteModel("arrow.mdl", w);
    }
    void TearDown() override {
        // Flights are ended first, while the sound procs and the base world are still there.
        AvProjShutdown();
        AvSoundSetProcs(nullptr);
        AvCharPlayWorld::TearDown();
    }
    // Swapping empties the log, so each call returns just the lines written since the one before.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(ProjSoundLog::Lines());
        return out;
    }
    std::u16string m_arrow;
};

// The updates bring the clock to 0.25, 0.5, 1.0 and 1.1 of a flight of 1.0. The streak starts on
// the first with the time that is left, 750 ms, not with the full flight. The impact comes on the
// first update past the end, at the end point's x of 500.
TEST_F(AvProjFlight, AFlightTrailsFromItsFirstFrameAndSoundsItsImpactOnce) {
    IAgentView::CProjectile* p = AvProjCreate(m_arrow.c_str(), Vec3{0, 0, -50}, Vec3{500, 0, -50}, 1.0f, 0);
    ASSERT_TRUE(p);
    AvProjSetStreak(p, 3);
    TArray<HGrModel> list;
    AvProjUpdateAll(0.25f, &list);
    EXPECT_EQ(Take(), std::vector<std::string>{"streak 3 750"});
    AvProjUpdateAll(0.25f, &list);
    AvProjUpdateAll(0.5f, &list);  // exactly at its end: still flying
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(AvProjLiveCount(), 1u);
    AvProjUpdateAll(0.1f, &list);
    EXPECT_EQ(Take(), std::vector<std::string>{"play 9301 65 500"});
    EXPECT_EQ(AvProjLiveCount(), 0u);
    AvProjUpdateAll(0.1f, &list);
    EXPECT_TRUE(Take().empty());
}

// The step of 1.5 overruns the flight of 0.5 by a whole second and no sound is played, while the
// overrun of 0.1 in the test above did sound. The flight is removed all the same.
TEST_F(AvProjFlight, AFlightOvershotByASecondLandsSilentlyAndRecordsAreReused) {
    ASSERT_TRUE(AvProjCreate(m_arrow.c_str(), Vec3{0, 0, 0}, Vec3{0, 300, 0}, 0.5f, 0));
    TArray<HGrModel> list;
    AvProjUpdateAll(1.5f, &list);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(AvProjLiveCount(), 0u);
    IAgentView::CProjectile* again = AvProjCreate(m_arrow.c_str(), Vec3{0, 0, 0}, Vec3{0, 300, 0}, 0.5f, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(AvProjGetArc(again)->end.y, 300.0f);
    EXPECT_EQ(AvProjCreate(m_arrow.c_str(), Vec3{0, 0, 0}, Vec3{PROJ_NAN, 300, 0}, 0.5f, 0), nullptr);
    EXPECT_EQ(AvProjCreate(m_arrow.c_str(), Vec3{0, 0, 0}, Vec3{0, 300, 0}, PROJ_NAN, 0), nullptr);
}

}  // namespace
