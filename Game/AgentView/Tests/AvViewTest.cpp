// The base view: facing and turning, the ground under the view, nearness, the distance fade, the
// model's placement, the name-label notifications, floating texts and the pick tests against a
// double-precision oracle.
#include "Engine/Model/Model.h"
#include "Game/AgentView/Tests/AvTestWorld.h"

#include <cmath>
#include <cstring>
#include <random>

namespace AvTest {
namespace {

class AvView : public AvWorld {
protected:
    // Adds an agent and a probe view for it, then registers the view with the manager, so that
    // both a direct `Update` and the layer-wide `AvUpdate` can drive it. The default facing is
    // plus X, angle zero, which the turn cases use as their start. The probe writes into the
    // fixture's `viewLog`.
    CProbeView* Standalone(AgentId id, float x, float y, uint32_t plane = 0, float fx = 1, float fy = 0) {
        EXPECT_TRUE(Add(id, x, y, plane, fx, fy));
        CProbeView* view = new CProbeView(id, AV_VIEW_CHAR, &viewLog);
        AvManagerAdd(view);
        return view;
    }
    // Changes only the agent. The view's own angle stays behind until its next `Update`, and that
    // lag is what the turn test measures.
    static void Face(AgentId id, float angle) {
        const float dir[2] = {std::cos(angle), std::sin(angle)};
        AgentSetFacing(id, dir, 1);
    }
};

TEST_F(AvView, AnAgentFacingNowhereIsShownFacingPlusX) {
    CProbeView* view = Standalone(1, 0, 0, 0, 0, 0);
    EXPECT_EQ(view->Facing().x, 1.0f);
    EXPECT_EQ(view->Facing().y, 0.0f);
    EXPECT_EQ(view->FacingAngle(), 0.0f);
}

// A `rate` of zero marks the case that is expected to finish its whole turn in the first update.
struct TurnCase {
    float degrees;
    float elapsed;
    float rate;  // radians per second of the first step
};

TEST_F(AvView, TurnsAreTakenAtOnceBelowADegreeElseAtAClampedRateWithoutOvershoot) {
    // Half a degree is taken at once. 90 degrees (1.571 rad) turns at 10 rad/s, so the first 0.05
    // s step covers 0.5 rad, while 10 degrees (0.175 rad) turns at 5 rad/s and covers 0.05 rad in
    // 0.01 s. The last case mirrors the second and turns right.
    const TurnCase cases[] = {{0.5f, 0.1f, 0}, {90, 0.05f, 10.0f}, {10, 0.01f, 5.0f}, {-90, 0.05f, -10.0f}};
    AgentId id = 1;
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Each case takes a fresh agent and view, so no angle or turning flag carries over from
        // the case before.
        CProbeView* view = Standalone(++id, 0, 0);
        const float target = c.degrees * 0.017453292f;
        Face(id, target);
        view->Update(c.elapsed);
        if (c.rate == 0) {
            EXPECT_NEAR(view->FacingAngle(), target, 1e-6);
            continue;
        }
        EXPECT_NEAR(view->FacingAngle(), c.rate * c.elapsed, 1e-5);
        EXPECT_TRUE(view->Flags() & (c.rate > 0 ? AV_FLAG_TURNING_LEFT : AV_FLAG_TURNING_RIGHT));
        // The bound is checked after every step, since a check at the end alone would miss an
        // overshoot that swings back. A hundred steps are ample: the slowest case has a full
        // second for its 0.175 rad.
        for (int step = 0; step < 100; ++step) {
            view->Update(c.elapsed);
            ASSERT_LE(std::fabs(view->FacingAngle()), std::fabs(target) + 1e-6f);
        }
        // The `atan2` of sine and cosine brings the target into the range from minus pi to pi
        // before the comparison.
        EXPECT_NEAR(view->FacingAngle(), std::atan2(std::sin(target), std::cos(target)), 1e-6);
        EXPECT_FALSE(view->Flags() & (AV_FLAG_TURNING_LEFT | AV_FLAG_TURNING_RIGHT));
    }
}

struct GroundCase {
    uint32_t plane;
    bool found;
    size_t queries;  // over two updates of a view standing still
};

TEST_F(AvView, TheGroundIsAskedAgainOnlyWhenThePointOrAFailureOffPlaneZeroCallsForIt) {
    // Plane 0 asks nothing in either update, whether or not ground can be found. On plane 1 an
    // answer is kept, giving one query, but a failure is asked again at the next update, giving
    // two.
    const GroundCase cases[] = {{0, true, 0}, {0, false, 0}, {1, true, 1}, {1, false, 2}};
    AgentId id = 1;
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plane << " " << c.found);
        // The fake layers must have their answers before the view is made, because creating it may
        // already ask for the ground.
        layers.terrainFound = c.found;
        layers.propPlaneFound = c.found;
        CProbeView* view = Standalone(++id, 10, 20, c.plane);
        // Drops the calls made during creation, so the count covers the two updates alone.
        layers.calls.clear();
        view->Update(0.1f);
        view->Update(0.1f);
        EXPECT_EQ(layers.CallsOf("TrnQueryAltitude").size(), c.queries);
        if (c.plane && c.found) {
            // Heights grow downwards here, so the smaller altitude is the higher surface. The view
            // stands on whichever of terrain and prop is higher, one unit above it.
            EXPECT_EQ(view->GroundZ(), std::min(layers.terrainAltitude, layers.propAltitude) - 1.0f);
        }
        // A failed query raises the flag off plane 0 only; on plane 0 the flag stays clear even
        // though the fake would find nothing.
        EXPECT_EQ((view->Flags() & AV_FLAG_NO_GROUND) != 0, c.plane && !c.found);
    }
}

TEST_F(AvView, NearMeansWithinFifteenHundredUnitsOfTheFocus) {
    CProbeView* inside = Standalone(1, 1499, 0);
    CProbeView* edge = Standalone(2, 1500, 0);
    // The focus has to be set before the update, which is where the near flag is worked out. The
    // limit is exclusive: 1499 units count as near, 1500 do not.
    AvManagerSetFocus(Vec3{0, 0, 0});
    AvUpdate(0.1f);
    EXPECT_TRUE(inside->Flags() & AV_FLAG_NEAR);
    EXPECT_FALSE(edge->Flags() & AV_FLAG_NEAR);
}

struct FadeCase {
    float distance;
    uint8_t limit;
    bool cinematic;
    bool translucent;
    uint8_t opacity;
};

TEST_F(AvView, OpacityFadesOverTheLastTwoHundredFiftyUnits) {
    // The limit is scaled by (5000 - distance) / 250, capped at one: at 4875 that is 200 * 0.5 =
    // 100, at 4800 it is 255 * 0.8 = 204. A cinematic replaces the limit with 255 unless the view
    // is translucent, but the distance fade still applies.
    const FadeCase cases[] = {
        {4875, 200, false, false, 100}, {5001, 200, false, false, 0}, {100, 200, false, false, 200},
        {100, 200, true, false, 255},   {100, 200, true, true, 200},  {4800, 255, true, false, 204},
        {4750, 100, false, false, 100},
    };
    // One view serves all the cases, so the loop sets the limit, the translucency and the
    // cinematic flag afresh each time, clearing as well as setting.
    CProbeView* view = Standalone(1, 0, 0);
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.distance);
        AvSetCamera(Vec3{c.distance, 0, 0}, Vec3{0, 0, 0});
        view->SetOpacityLimit(c.limit);
        view->SetTranslucent(c.translucent);
        if (c.cinematic)
            AvManagerSetFlags(AV_MANAGER_CINEMATIC);
        else
            AvManagerClearFlags(AV_MANAGER_CINEMATIC);
        view->UpdateFade();
        EXPECT_EQ(view->Opacity(), c.opacity);
    }
}

TEST_F(AvView, TheModelTakesTheSecondAndThirdRowsOfItsOrientation) {
    CProbeView* view = Standalone(1, 100, 200, 0, 0.6f, 0.8f);
    HModel model = ModelCreate(u"absent/none.mdl", Vec3{});
    ASSERT_TRUE(model);
    // The view takes a reference of its own, so the test can close its handle right afterwards and
    // the model lives on.
    view->AttachModel(model);
    ModelClose(model);
    EXPECT_EQ(view->PickRadius(), 36.0f);
    EXPECT_EQ(view->PickHeight(), 72.0f);
    EXPECT_EQ(view->GroundZ(), layers.terrainAltitude - 1.0f);
    Vec3 position, forward, up;
    Testing::ProbeModelPlacement(view->Model(), &position, &forward, &up);
    EXPECT_EQ(position.z, view->GroundZ());
    // Upright: the rows are forward and up themselves.
    EXPECT_NEAR(forward.x, 0.6f, 5e-3);
    EXPECT_NEAR(forward.y, 0.8f, 1e-6);
    EXPECT_EQ(up.z, -1.0f);

    // Aligned to a sloped ground: rows (right.y, forward.y, up.y) and (right.z, forward.z, up.z).
    layers.terrainNormal = Vec3{0.28f, 0.0f, -0.96f};
    // Created after the terrain normal has changed, and at another spot, so it gets the sloped
    // ground. The normal (0.28, 0, -0.96) has unit length.
    CProbeView* tilted = Standalone(3, 400, 200, 0, 0.6f, 0.8f);
    tilted->AttachModel(view->Model());
    tilted->SetAlignToGround(true);
    const Vec3 f = tilted->Forward(), u = tilted->Up();
    EXPECT_EQ(u.x, 0.28f);
    // Right is the cross product of forward and up, worked out in double. For the upright view
    // above, forward (0.6, 0.8, 0) and up (0, 0, -1) give right.y = 0.6, which is the 0.6 expected
    // there as forward.x.
    const double rx = double(f.y) * u.z - double(f.z) * u.y, ry = double(f.z) * u.x - double(f.x) * u.z,
                 rz = double(f.x) * u.y - double(f.y) * u.x;
    const double len = std::sqrt(rx * rx + ry * ry + rz * rz);
    Testing::ProbeModelPlacement(tilted->Model(), &position, &forward, &up);
    // The x parts come from the normalised right vector and get a wider tolerance than the parts
    // taken straight from forward and up.
    EXPECT_NEAR(forward.x, ry / len, 5e-3);
    EXPECT_NEAR(forward.y, f.y, 1e-6);
    EXPECT_NEAR(forward.z, u.y, 1e-6);
    EXPECT_NEAR(up.x, rz / len, 5e-3);
    EXPECT_NEAR(up.y, f.z, 1e-6);
    EXPECT_NEAR(up.z, u.z, 1e-6);
}

TEST_F(AvView, AModelAViewGivesUpClosesAtTheNextUpdate) {
    CProbeView* view = Standalone(1, 0, 0);
    HModel model = ModelCreate(u"absent/none.mdl", Vec3{});
    // Looks the object up through its handle on each call, so every check reads the current count.
    auto refs = [model] {
        return HandleGetObject(reinterpret_cast<HandleRec*>(model), MODEL_KEY)->m_refCount.load();
    };
    view->AttachModel(model);
    EXPECT_EQ(refs(), 2);
    view->ReleaseModel();
    // The view forgets the model at once, but its reference is dropped only by the next
    // `AvUpdate`, so the count stays at two until then.
    EXPECT_EQ(view->Model(), nullptr);
    EXPECT_EQ(refs(), 2);
    AvUpdate(0.1f);
    EXPECT_EQ(refs(), 1);
    ModelClose(model);
    // Giving up a model needs one attached; a second release asserts.
    EXPECT_ASSERT(view->ReleaseModel(), "m_model");
}

// ---- Labels ----

struct LabelRecordCopy {
    uint32_t agent, opaque0, opaque1;
    const char16_t* name;
    uint32_t level, colour, word4, hover;
    const char16_t* title;
    uint32_t titleColour, titleWord4;
};

// Turns the label messages into lines of text, so that a test compares what was sent, and in what
// order, with a few strings.
class AvLabel : public AvView {
protected:
    void SetUp() override {
        AvView::SetUp();
        // Show and update carry the same record, so one reader serves both. It copies the words
        // and the title during the call, and the checks later use only the copies.
        for (uint32_t id : {UI_MSG_AGENT_LABEL_SHOW, UI_MSG_AGENT_LABEL_UPDATE}) {
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* r = static_cast<const AvLabelRecord*>(data);
                heard->words = {r->agent,     r->opaque[0], r->opaque[1],   r->level,     r->colour,
                                r->nameWord4, r->hover,     r->titleColour, r->titleWord4};
                heard->text = r->title ? std::u16string(r->title) : std::u16string();
            });
        }
        sink.Listen(UI_MSG_AGENT_LABEL_HIDE);
        view = Standalone(5, 0, 0);
        // The first colour is the full one, 4278255360 in decimal; the second, with alpha 0x80, is
        // 2147548928 and is used for the faded label. The last number, 44, comes back as the
        // name's `nameWord4`.
        view->name = AvNameInfo{u"\x120", 0, 0xFF00FF00, 0x8000FF00, 44};
        view->title = AvNameInfo{u"\x121", 0, 0xFF0000FF, 0, 66};
    }
    // After the kind come the agent, the two opaque words, level, colour, name word, hover, title
    // colour and title word. Hide has only the agent. The sink is emptied on the way out, so each
    // call returns just what arrived since the last one.
    Lines Heard() {
        Lines lines;
        for (const Testing::FrameMsgHeard& h : sink.Heard()) {
            std::string line = h.id == UI_MSG_AGENT_LABEL_SHOW   ? "show"
                               : h.id == UI_MSG_AGENT_LABEL_HIDE ? "hide"
                                                                 : "update";
            // For hide the message's data is the agent id itself, not a pointer to a record.
            if (h.id == UI_MSG_AGENT_LABEL_HIDE)
                line += " " + std::to_string(h.data);
            for (uint32_t w : h.words)
                line += " " + std::to_string(w);
            if (!h.text.empty())
                line += " title";
            lines.push_back(line);
        }
        sink.Clear();
        return lines;
    }
    CProbeView* view = nullptr;
};

TEST_F(AvLabel, FlagsBringTheLabelUpChangeItAndTakeItDown) {
    view->SetFlags(AV_FLAG_NAME_SHOWN, true);
    EXPECT_EQ(Heard(), (Lines{"show 5 1 1 0 4278255360 44 0 0 0"}));
    view->SetFlags(AV_FLAG_NAME_SHOWN, true);  // already set: nothing
    view->SetFlags(AV_FLAG_TARGET, true);
    EXPECT_EQ(Heard(), (Lines{"update 5 1 1 1 4278255360 44 0 0 0"}));
    // Clearing both flags in one call gives a single hide, with no update in between for the lost
    // target level.
    view->SetFlags(AV_FLAG_TARGET | AV_FLAG_NAME_SHOWN, false);
    EXPECT_EQ(Heard(), (Lines{"hide 5"}));
    view->SetFlags(AV_FLAG_TURNING_LEFT, true);  // no label bit: nothing
    EXPECT_TRUE(Heard().empty());
}

TEST_F(AvLabel, AFadedLabelThatGetsHoveredIsUpdatedWithLevelTwoAndTheTitle) {
    // This flag alone shows nothing; the label also needs `AV_FLAG_NEAR`, which the next step
    // sets.
    view->SetFlags(AV_FLAG_NAME_NEAR, true);
    EXPECT_TRUE(Heard().empty()) << "not near yet";
    view->SetFlags(AV_FLAG_NEAR, true);
    // Faded: the second colour, not opaque.
    EXPECT_EQ(Heard(), (Lines{"show 5 0 0 0 2147548928 44 0 0 0"}));
    view->SetFlags(AV_FLAG_HOVER, true);
    // Hovering restores the full colour, sets both opaque words, raises the level to 2, puts 256
    // in the hover word and fills in the title's colour and word, which were zero before.
    EXPECT_EQ(Heard(), (Lines{"update 5 1 1 2 4278255360 44 256 4278190335 66 title"}));
    // Suspended views carry no label; one shown is taken down, and destruction hides one shown.
    view->SetFlags(AV_FLAG_SUSPENDED, true);
    EXPECT_EQ(Heard(), (Lines{"hide 5"}));
    view->SetFlags(AV_FLAG_SUSPENDED, false);
    // Discards whatever the end of the suspension sent, so the last check sees only the message
    // caused by the removal.
    Heard();
    AvManagerRemove(view);
    EXPECT_EQ(Heard(), (Lines{"hide 5"}));
}

TEST_F(AvLabel, ANamelessViewSendsNoLabel) {
    view->name.text = nullptr;
    view->SetFlags(AV_FLAG_NAME_SHOWN, true);
    EXPECT_TRUE(Heard().empty());
    // The view's own shown state still follows the flag; only the message is held back for want of
    // a name.
    EXPECT_EQ(view->IsLabelShown(), 1u);
}

// ---- Floating texts ----

TEST_F(AvView, FloatingTextsGoOutWordByWordOnlyWithinReach) {
    std::vector<std::vector<uint64_t>> heard;
    // The text pointer is kept as a number, so the comparison proves that the very same pointer is
    // handed on, not just equal text.
    sink.Listen(UI_MSG_AGENT_FLOAT_TEXT, [&heard](const void* data, Testing::FrameMsgHeard*) {
        const auto* r = static_cast<const AvFloatTextRecord*>(data);
        heard.push_back({r->agent, r->a1, uint64_t(uintptr_t(r->text)), r->a3, r->a4, r->a5});
    });
    sink.Listen(UI_MSG_AGENT_FLOAT_VALUE, [&heard](const void* data, Testing::FrameMsgHeard*) {
        const auto* r = static_cast<const AvFloatValueRecord*>(data);
        heard.push_back({r->agent, r->value, r->skillName ? 1u : 0u, r->word3, r->word4, r->word5, r->skill,
                         r->variant, r->word8, r->word9, r->word10});
    });
    sink.Listen(UI_MSG_AGENT_FLOAT_NOTE, [&heard](const void* data, Testing::FrameMsgHeard*) {
        const auto* r = static_cast<const AvFloatNoteRecord*>(data);
        heard.push_back({r->agent});
        for (uint32_t w : r->words)
            heard.back().push_back(w);
    });
    CProbeView* view = Standalone(6, 0, 0);
    const char16_t* text = u"\x130";
    const uint32_t a3 = 33;
    AvSetCamera(Vec3{5000.5f, 0, 0}, Vec3{0, 0, 0});
    view->ShowFloatValue(1, 2, 3);
    EXPECT_TRUE(heard.empty());
    // The reach is inclusive: 5000.5 units sent nothing above, exactly 5000 lets everything
    // through.
    AvSetCamera(Vec3{5000.0f, 0, 0}, Vec3{0, 0, 0});
    view->ShowFloatText(11, text, &a3, 44, 55);
    view->ShowFloatValue(1, 2, 3);
    AvManagerSetSkillTextVariant(1);
    view->ShowFloatSkill(7, 8, 9, 10);
    view->ShowFloatNote(1, 2, 3, 4, 5);
    // The arguments land out of order: `ShowFloatValue(1, 2, 3)` puts 3 in the value, 2 in word8
    // and 1 in word9. For the skill, 7 fills both word4 and skill, and the variant set as 1
    // arrives as 2. The note's fourth argument comes first after the agent.
    const std::vector<std::vector<uint64_t>> want = {
        {6, 11, uint64_t(uintptr_t(text)), 33, 44, 55},
        {6, 3, 0, 0, 0, 0, 0, 0, 2, 1, 0},
        {6, 10, 1, 0, 7, 0, 7, 2, 9, 8, 0},
        {6, 4, 1, 2, 3, 5, 0, 0, 0, 0},
    };
    EXPECT_EQ(heard, want);
    heard.clear();
    // Two separate reasons for silence follow: an almost invisible view, then a disabled layer.
    // The limit goes back to 255 in between, so the second call is stopped by the disabling alone.
    view->SetOpacityLimit(1);
    view->ShowFloatValue(1, 2, 3);
    view->SetOpacityLimit(255);
    AvDisable();
    view->ShowFloatValue(1, 2, 3);
    AvEnable();
    EXPECT_TRUE(heard.empty());
    EXPECT_ASSERT(view->ShowFloatText(1, nullptr, nullptr, 0, 0), "text");
}

// ---- Pick tests against double precision ----

// The ray against the column above the circle and the slab between top and bottom: the line's
// stretch inside the column and its stretch inside the slab overlap, and the caller's distance
// reaches the column. The answer is the column's entry.
bool OracleCylinder(double cx, double cy, double r, double top, double bottom, const double o[3],
                    const double d[3], double inDistance, double* t1) {
    // Only the ground part of the direction counts for the column, while t stays measured along
    // the full ray. A vertical ray makes this zero and is refused, as the divisions below need it.
    const double a = d[0] * d[0] + d[1] * d[1];
    if (a == 0)
        return false;
    const double px = o[0] - cx, py = o[1] - cy;
    // This is half the usual linear term, so the roots are (-b ± s) / a without the factors 2 and
    // 4.
    const double b = px * d[0] + py * d[1];
    const double c = px * px + py * py - r * r;
    const double disc = b * b - a * c;
    if (disc < 0)
        return false;
    const double s = std::sqrt(disc);
    // With the ray starting 500 units before the axis along plus X and a radius of 36, a = 1, b =
    // -500, c = 248704 and s = 36, so it enters at 464 and leaves at 536. Both may be negative,
    // since the whole line is tested and not just the part ahead.
    const double enter = (-b - s) / a, leave = (-b + s) / a;
    if (inDistance < enter)
        return false;
    double lo = enter, hi = leave;
    // A level ray has no crossing with the top or bottom, so it must lie strictly between them.
    // Top is the smaller number, as heights grow downwards.
    if (d[2] == 0) {
        if (!(o[2] > top && o[2] < bottom))
            return false;
    } else {
        // A rising ray meets the bottom first. From height 0 with slope -0.5, a top of -40 gives
        // 80 and a bottom of -10 gives 20, so the two are swapped into order.
        double za = (top - o[2]) / d[2], zb = (bottom - o[2]) / d[2];
        if (za > zb)
            std::swap(za, zb);
        lo = std::max(lo, za);
        hi = std::min(hi, zb);
        if (lo > hi)
            return false;
    }
    *t1 = enter;
    return true;
}

TEST(AvPick, TheCylinderRayTestAgreesWithADoublePrecisionOracle) {
    // The fixed seed repeats the same rays on every run, so the index printed on a failure names
    // the same ray again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1, 1);
    uint32_t hits = 0, compared = 0;
    for (int i = 0; i < 20000; ++i) {
        // Radii run from 5 to 45 and heights from 10 to 90. Top is always below bottom in value,
        // as the oracle requires.
        const float cx = u(random) * 50, cy = u(random) * 50, r = 5 + (u(random) + 1) * 20;
        const float bottom = u(random) * 20, top = bottom - 10 - (u(random) + 1) * 40;
        Vec3 o = {u(random) * 300, u(random) * 300, u(random) * 200};
        Vec3 d = {u(random), u(random), u(random)};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Very short directions are dropped before the division, which would magnify their
        // rounding or divide by zero.
        if (len < 0.1f)
            continue;
        d = Vec3{d.x / len, d.y / len, d.z / len};
        const float inDistance = (u(random) + 1) * 400;
        const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
        double t1 = 0;
        const bool want = OracleCylinder(cx, cy, r, top, bottom, od, dd, inDistance, &t1);
        // Rays that graze an edge within float rounding may go either way.
        double probe;
        // The oracle is asked twice, with the cylinder and reach grown and then shrunk by 0.001. A
        // ray whose answer differs between the two lies too close to an edge to judge float code
        // by.
        const double nudge = 1e-3;
        const bool stable =
            OracleCylinder(cx, cy, r + nudge, top - nudge, bottom + nudge, od, dd, inDistance + nudge,
                           &probe) == OracleCylinder(cx, cy, r - nudge, top + nudge, bottom - nudge, od, dd,
                                                     inDistance - nudge, &probe);
        if (!stable)
            continue;
        // The argument works both ways: it carries the caller's limit in and the entry distance
        // out, and a miss must leave it untouched.
        float distance = inDistance;
        const uint32_t got = AvRayHitCylinder(Vec2{cx, cy}, r, top, bottom, o, d, &distance);
        ++compared;
        ASSERT_EQ(got != 0, want) << i;
        if (want) {
            ++hits;
            EXPECT_NEAR(distance, t1, 1e-3 * std::max(1.0, std::fabs(t1))) << i;
        } else {
            EXPECT_EQ(distance, inDistance);
        }
    }
    // These floors keep the test from passing emptily, should nearly all rays miss or be skipped.
    EXPECT_GT(hits, 200u);
    EXPECT_GT(compared, 15000u);
}

TEST_F(AvView, TheNearRayTestAgreesWithADoublePrecisionOracle) {
    CProbeView* view = Standalone(1, 100, -200);
    HModel model = ModelCreate(u"absent/none.mdl", Vec3{});
    view->AttachModel(model);
    ModelClose(model);
    const double x = view->Position().x, y = view->Position().y, z = view->Position().z;
    const double radius = view->PickRadius(), height = view->PickHeight();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1, 1);
    uint32_t hits = 0;
    for (int i = 0; i < 20000; ++i) {
        Vec3 o = {float(x) + u(random) * 400, float(y) + u(random) * 400, float(z) + u(random) * 200};
        Vec3 d = {u(random), u(random), u(random) * 0.5f};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Steep rays are left out because everything below divides by the squared ground length;
        // the exactly vertical one is checked on its own at the end.
        if (d.x * d.x + d.y * d.y < 0.01f)
            continue;
        d = Vec3{d.x / len, d.y / len, d.z / len};
        const float length = (u(random) + 1) * 300, tolerance = (u(random) + 1) * 0.05f;
        // Closest approach to the view's axis in the ground plane, its sideways distance per unit
        // of ground travel, and the band of heights widened by the tolerance there.
        const double a = double(d.x) * d.x + double(d.y) * d.y;
        const double dx = double(o.x) - x, dy = double(o.y) - y;
        const double t = -(double(d.x) * dx + double(d.y) * dy) / a;
        // The allowance grows with distance along the ray, like a cone. When the closest point
        // lies behind the origin, t and this value are negative and narrow the bounds instead.
        const double w = tolerance * t;
        // Dividing by the squared ground length gives more than the plain distance for a sloping
        // ray: with ground length 0.8 and a true distance of 4, this is 3.2 / 0.64 = 5.
        const double side = std::fabs(double(d.x) * dy - double(d.y) * dx) / a;
        const double zt = double(o.z) + t * d.z;
        // All four must be at least zero for a hit: within the ray's length, within the widened
        // radius, not above the top and not below the foot. There is no lower bound on t.
        const double margins[] = {length - t, radius + w - side, zt - (z - height - w), z + w - zt};
        const bool want = margins[0] >= 0 && margins[1] >= 0 && margins[2] >= 0 && margins[3] >= 0;
        bool near = false;
        // Skips rays within 0.01 of any one bound, where float and double may rightly disagree.
        for (double m : margins)
            near = near || std::fabs(m) < 1e-2;
        if (near)
            continue;
        hits += want;
        ASSERT_EQ(view->NearRay(o, d, length, tolerance) != 0, want) << i;
    }
    EXPECT_GT(hits, 100u);
    EXPECT_ASSERT(view->NearRay(Vec3{0, 0, 0}, Vec3{0, 0, 1}, 10, 0), "denom");
}

TEST_F(AvView, AnInvisibleViewIsNeverHit) {
    CProbeView* view = Standalone(1, 0, 0);
    HModel model = ModelCreate(u"absent/none.mdl", Vec3{});
    view->AttachModel(model);
    ModelClose(model);
    float distance = 1000;
    // The ray starts 10 units above the view's foot, well inside its height, and points straight
    // at the axis.
    const Vec3 origin = {-500, 0, view->Position().z - 10}, dir = {1, 0, 0};
    EXPECT_EQ(view->HitTest(origin, dir, &distance), 1);
    // 500 units to the axis less the radius of 36.
    EXPECT_NEAR(distance, 464, 1e-3);
    // At 6000 units the view is past the end of the fade, so `UpdateFade` brings its opacity to
    // zero, and the same ray that hit before must now miss.
    AvSetCamera(Vec3{6000, 0, 0}, Vec3{0, 0, 0});
    view->UpdateFade();
    // The hit above overwrote the distance with 464, so the limit is put back for the second try.
    distance = 1000;
    EXPECT_EQ(view->HitTest(origin, dir, &distance), 0);
    EXPECT_EQ(view->NearRay(origin, dir, 1000, 0.1f), 0);
    EXPECT_EQ(view->HitTestDrawnModel(nullptr, origin, dir, &distance), 0);
}

}  // namespace
}  // namespace AvTest
