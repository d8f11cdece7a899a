// Decals: a decal's life through scaling, fading and showing on the map's recorded overlays, and
// the removal that lets the last decal take the freed slot in the same pass.
#include "Game/AgentView/AvDecal.h"
#include "Game/AgentView/Tests/AvTestWorld.h"

namespace AvDecalTestLocal {

namespace {

using AvTest::Lines;

class AvDecal : public AvTest::AvWorld {
protected:
    // Shutdown destroys the remaining overlays through the map layer, so it has to run before the
    // world is torn down.
    void TearDown() override {
        AvDecalShutdown();
        AvWorld::TearDown();
    }
    HMapOverlay Overlay() { return MapOverlayCreate(10, 0, nullptr, nullptr); }
    // Clearing the log first means each result holds the calls of this one update, so an empty
    // result proves that nothing was sent.
    Lines Step(float elapsed) {
        layers.calls.clear();
        AvDecalUpdate(elapsed);
        return layers.calls;
    }
};

TEST_F(AvDecal, AShortDecalIsOpaqueAtOnceFadesFromTwentySecondsAndGoesAfterThirty) {
    AvDecalTestAdd(1, Overlay(),
                   AV_DECAL_NOT_SHOWN | AV_DECAL_FADING_IN | AV_DECAL_FADING_OUT | AV_DECAL_SCALING);
    EXPECT_EQ(Step(0.5f), (Lines{"MapOverlaySetScale overlay 1 1", "MapOverlaySetAlpha overlay 1 128",
                                 "MapOverlaySetHidden overlay 1 0"}));
    EXPECT_EQ(Step(19.5f), Lines{});
    // Age 25 s is halfway through the fade from 20 to 30 s: 128 x (30 - 25) / 10 = 64.
    EXPECT_EQ(Step(5.0f), Lines{"MapOverlaySetAlpha overlay 1 64"});
    EXPECT_EQ(Step(5.0f), Lines{"MapOverlaySetAlpha overlay 1 0"});
    EXPECT_EQ(1u, AvDecalCount());  // at 30 s exactly it still lives
    EXPECT_EQ(Step(0.5f), (Lines{"MapOverlaySetHidden overlay 1 1", "MapOverlayDestroy 1"}));
    EXPECT_EQ(0u, AvDecalCount());
}

TEST_F(AvDecal, ALongDecalFadesInOverItsFirstSecond) {
    AvDecalTestAdd(0, Overlay(), AV_DECAL_FADING_IN);
    EXPECT_EQ(Step(0.25f), Lines{"MapOverlaySetAlpha overlay 1 64"});
    EXPECT_EQ(Step(0.75f), Lines{"MapOverlaySetAlpha overlay 1 255"});
    // The step that lands exactly on 1 s does not end the fade; the first one past it sends 255
    // once more, then the calls stop.
    EXPECT_EQ(Step(0.25f), Lines{"MapOverlaySetAlpha overlay 1 255"});
    EXPECT_EQ(Step(0.25f), Lines{});
}

TEST_F(AvDecal, TheLastDecalTakesARemovedSlotAndAgesInTheSamePass) {
    AvDecalTestAdd(0, Overlay(), 0);
    AvDecalTestAdd(1, Overlay(), 0);
    Step(25.0f);
    AvDecalTestAdd(0, Overlay(), AV_DECAL_FADING_IN);
    // At 31 s overlay 2, of kind 1, is past its 30 s while overlay 1, of kind 0, stays. Overlay 3
    // moves into the freed slot, and its alpha call shows that the pass visits that slot again.
    EXPECT_EQ(Step(6.0f), (Lines{"MapOverlayDestroy 2", "MapOverlaySetAlpha overlay 3 255"}));
    EXPECT_EQ(2u, AvDecalCount());
}

TEST_F(AvDecal, ShutdownClosesEveryOverlay) {
    AvDecalTestAdd(0, Overlay(), 0);
    AvDecalTestAdd(1, Overlay(), 0);
    layers.calls.clear();
    // TearDown calls this again, so a shutdown with no decals left must also work.
    AvDecalShutdown();
    EXPECT_EQ(layers.calls, (Lines{"MapOverlayDestroy 1", "MapOverlayDestroy 2"}));
    EXPECT_EQ(0u, AvDecalCount());
}

}  // namespace

}  // namespace AvDecalTestLocal
