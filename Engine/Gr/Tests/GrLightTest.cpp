// Lights and light zones: which lights reach a bound, the 32 slots and when a light is sent,
// zones and the default zone, and selection through the spatial partition beside a plain walk.
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Engine/Services/Partition.h"

#include <algorithm>
#include <random>
#include <set>

namespace {

using Testing::GrRecorded;

// These tests build zones and lights, ask which of a zone's lights reach a bound, and compare the
// resulting slot mask with the light records the device was sent. Select returns one mask bit for
// each chosen light, and choosing a light also queues its record if it still has to be sent. Sent
// and SentNoFlush then read those records and clear the recorder, so each read covers only what
// was selected since the one before. Sent also ends the sub-frame, which makes lights due for
// sending again. Handles given to Keep belong to the fixture; a test that closes one itself must
// take it out of m_handles.
class GrLight : public GrTest::GrModelFixture {
protected:
    static GrBound Box(const Vec3& min, const Vec3& max) {
        GrBound bound;
        GrBoundFromBox(&bound, min, max);
        return bound;
    }
    // Resolves the zone handle to its object, because the selection works on objects. A null
    // handle is passed on as a null zone, which selects from the current zone.
    uint32_t Select(HGrLightZone zone, const GrBound& bound, uint32_t* batchMask = nullptr,
                    bool* ok = nullptr) {
        uint32_t mask = 0;
        // Starts empty on each call, so lights taken by an earlier Select do not count against the
        // 32 slots of this one. A caller that passes its own batchMask controls that itself.
        uint32_t localBatch = 0;
        CGrLightZone* zonePtr = zone ? reinterpret_cast<CGrLightZone*>(HandleGetObject(
                                           reinterpret_cast<const HandleRec*>(zone), GR_KEY_LIGHT_ZONE))
                                     : nullptr;
        const bool result =
            IGrLightSelect(m_id, zonePtr, nullptr, bound, true, &mask, batchMask ? batchMask : &localBatch);
        if (ok)
            *ok = result;
        return mask;
    }
    // The light records sent since the last call (the flush ends the sub-frame).
    std::vector<GrRecorded> Sent() {
        // Without the flush the records would still be waiting in a queue and the recorder would
        // have nothing to show. Tests that count repeats within one sub-frame must use SentNoFlush
        // instead.
        GrDeviceFlush(m_device);
        std::vector<GrRecorded> sent = rec.OfType(DDI_CMD_SET_LIGHT);
        rec.Clear();
        return sent;
    }
    // Runs the queues but leaves the sub-frame open, so a light already sent still counts as sent
    // for the next Select.
    std::vector<GrRecorded> SentNoFlush() {
        // Flush the queue without ending the sub-frame: begin one first so that the flush
        // ends it... instead, read the queued records directly by flushing queues.
        GrDeviceFlushQueues(m_device);
        std::vector<GrRecorded> sent = rec.OfType(DDI_CMD_SET_LIGHT);
        rec.Clear();
        return sent;
    }
    HGrLight Directional(HGrLightZone zone, GrLightColor color = {255, 255, 255}) {
        return Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, color, 1.0f));
    }
    HGrLight Omni(HGrLightZone zone, const Vec3& at, float nearDist, float farDist) {
        HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, {10, 20, 30}, 2.0f));
        GrLightSetPosition(light, at, false);
        // With both distances infinite the range is left as created, which the tests treat as
        // unattenuated. One finite distance is enough to set it.
        if (nearDist != INFINITY || farDist != INFINITY)
            GrLightSetRange(light, nearDist, farDist);
        return light;
    }
};

TEST_F(GrLight, RangesDecideWhichLightsReachABound) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    Directional(zone);
    Directional(zone);
    // At x = 100 with a far distance of 5 the light reaches down to x = 95, while the model ends
    // at x = 1, so only the two directional lights count.
    HGrLight omni = Omni(zone, Vec3{100, 0, 0}, 1.0f, 5.0f);
    const GrBound model = Box(Vec3{-1, -1, -1}, Vec3{1, 1, 1});
    EXPECT_EQ(2, __builtin_popcount(Select(zone, model)));
    // Reaching the box: three; unattenuated: reaches everything.
    GrLightSetPosition(omni, Vec3{4, 0, 0}, false);
    // At x = 4 the same range reaches down to x = -1, well inside the box.
    EXPECT_EQ(3, __builtin_popcount(Select(zone, model)));
    GrLightSetRange(omni, INFINITY, INFINITY);
    GrLightSetPosition(omni, Vec3{1000, 0, 0}, false);
    EXPECT_EQ(3, __builtin_popcount(Select(zone, model)));
    GrLightDisable(omni);
    EXPECT_EQ(2, __builtin_popcount(Select(zone, model)));
    // This adds a third directional light to the zone, so it has to come after all the counts.
    EXPECT_ASSERT(GrLightSetRange(Directional(zone), 1.0f, 2.0f), "m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_ASSERT(GrLightSetDirection(omni, Vec3{0, 0, 1}, false), "m_type == GR_LIGHT_DIRECTIONAL");
}

TEST_F(GrLight, TheRecordCarriesTheLightAndGoesToQueueTwo) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    HGrLight light = Omni(zone, Vec3{1, 2, 3}, 4.0f, 50.0f);
    GrLightSetDualColor(light, {255, 0, 51}, 0.5f);
    const uint32_t mask = Select(zone, Box(Vec3{0, 0, 0}, Vec3{1, 1, 1}));
    const std::vector<GrRecorded> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    const GrRecorded& r = sent[0];
    EXPECT_EQ(60u, r.bytes.size());
    EXPECT_EQ(2u, r.queue);
    // With one light chosen, the mask has a single bit, and it must be the bit of the slot named
    // in the record: slot 3 would give mask 8.
    EXPECT_EQ(mask, 1u << r.Word(DDI_LIGHT_SLOT_OFFSET));
    EXPECT_EQ(GR_LIGHT_OMNI, r.Word(DDI_LIGHT_TYPE_OFFSET));
    // Colour bytes are scaled to 0..1 and multiplied by the intensity. Omni creates the light with
    // red 10 and intensity 2, giving about 0.078.
    EXPECT_FLOAT_EQ(10.0f / 255.0f * 2.0f, r.Float(DDI_LIGHT_COLOR_OFFSET));
    EXPECT_FLOAT_EQ(30.0f / 255.0f * 2.0f, r.Float(DDI_LIGHT_COLOR_OFFSET + 8));
    EXPECT_FLOAT_EQ(0.5f, r.Float(DDI_LIGHT_DUAL_COLOR_OFFSET));
    // Blue 51 is 0.2 of 255, and the dual intensity of 0.5 halves it to 0.1.
    EXPECT_FLOAT_EQ(0.1f, r.Float(DDI_LIGHT_DUAL_COLOR_OFFSET + 8));
    EXPECT_EQ(2.0f, r.Float(DDI_LIGHT_VECTOR_OFFSET + 4));
    EXPECT_EQ(4.0f, r.Float(DDI_LIGHT_NEAR_OFFSET));
    EXPECT_EQ(50.0f, r.Float(DDI_LIGHT_FAR_OFFSET));
}

TEST_F(GrLight, ThirtyThreeLightsDoNotFitOneBatch) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    // Directional lights reach any bound, so all 33 compete for the slots.
    for (uint32_t i = 0; i < 33; ++i)
        Directional(zone);
    bool ok = true;
    uint32_t batch = 0;
    // The first 32 lights fill every bit of the mask, and the one left over makes the call return
    // false. The mask is still filled in on failure.
    EXPECT_EQ(0xFFFFFFFFu, Select(zone, Box(Vec3{}, Vec3{1, 1, 1}), &batch, &ok));
    EXPECT_FALSE(ok);
}

TEST_F(GrLight, ALightIsSentOncePerSubFrameUnlessItChanges) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    HGrLight light = Directional(zone);
    const GrBound bound = Box(Vec3{}, Vec3{1, 1, 1});
    // The sub-frame must be open before the first Select, since the test counts what is sent
    // within a single one.
    GrDeviceRender(m_device, 0, nullptr, 0);  // opens a sub-frame
    Select(zone, bound);
    Select(zone, bound);
    // Two selections but one record: the second found the light unchanged since it was sent.
    EXPECT_EQ(1u, SentNoFlush().size());
    GrLightSetColor(light, {1, 2, 3}, 1.0f);
    Select(zone, bound);
    const std::vector<GrRecorded> again = SentNoFlush();
    ASSERT_EQ(1u, again.size());
    EXPECT_FLOAT_EQ(1.0f / 255.0f, again[0].Float(DDI_LIGHT_COLOR_OFFSET));
    // The same range twice changes nothing, so nothing is sent again.
    HGrLight omni = Omni(zone, Vec3{}, 1.0f, 9.0f);
    Select(zone, bound);
    // Only the new omni light is sent; the directional one went out after its colour change and
    // has not changed since.
    EXPECT_EQ(1u, SentNoFlush().size());
    GrLightSetRange(omni, 1.0f, 9.0f);
    Select(zone, bound);
    EXPECT_EQ(0u, SentNoFlush().size());
    // A new sub-frame sends everything again.
    Sent();
    Select(zone, bound);
    // Both the directional and the omni light are due again, although neither was touched.
    EXPECT_EQ(2u, Sent().size());
}

TEST_F(GrLight, ADestroyedLightsSlotIsFreeForTheNextOne) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    const GrBound bound = Box(Vec3{}, Vec3{1, 1, 1});
    GrDeviceRender(m_device, 0, nullptr, 0);
    for (uint32_t round = 0; round < 4; ++round) {
        // Not given to Keep, because the loop closes the handle itself. The red values 0, 50, 100
        // and 150 tell the rounds apart, so a record left from an earlier light would show.
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, {uint8_t(round * 50), 0, 0}, 1.0f);
        Select(zone, bound);
        const std::vector<GrRecorded> sent = SentNoFlush();
        // Each new light is sent, even where the allocator hands out the old one's address.
        ASSERT_EQ(1u, sent.size()) << "round " << round;
        EXPECT_FLOAT_EQ(float(round * 50) / 255.0f, sent[0].Float(DDI_LIGHT_COLOR_OFFSET));
        // Closing before the next round leaves the zone empty again, so each Select finds exactly
        // one light.
        GrTest::CloseHandle(light);
    }
}

TEST_F(GrLight, ZonesAddTheDefaultZoneUnlessTheyStandAlone) {
    // Created without naming a zone, so it lands in the default zone and is the extra light that
    // the shared zone picks up.
    HGrLight sun = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, {255, 255, 255}, 1.0f));
    HGrLightZone shared = Keep(GrLightZoneCreate(0));
    HGrLightZone alone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    Directional(shared);
    Directional(alone);
    const GrBound bound = Box(Vec3{}, Vec3{1, 1, 1});
    // Its own light plus the sun. The zone that stands alone has the same contents but leaves the
    // sun out, giving one.
    EXPECT_EQ(2, __builtin_popcount(Select(shared, bound)));
    EXPECT_EQ(1, __builtin_popcount(Select(alone, bound)));
    EXPECT_EQ(1, __builtin_popcount(Select(nullptr, bound)));  // the current zone: the default
    GrLightZoneSetCurrent(shared);
    EXPECT_EQ(2, __builtin_popcount(Select(nullptr, bound)));
    // The reset returns a new handle to the zone that is current afterwards. Handles are resolved
    // to objects before comparing, and Keep sees that this one is closed.
    HGrLightZone current = Keep(GrLightZoneResetCurrent());
    EXPECT_EQ(IGrLightZoneGetCurrent(), reinterpret_cast<CGrLightZone*>(HandleGetObject(
                                            reinterpret_cast<const HandleRec*>(current), GR_KEY_LIGHT_ZONE)));
    (void)sun;
}

// The lights the partition finds, against a walk over all lights with the partition's own
// cell test (a ranged omni light reaches the cells its circle's square covers).
TEST_F(GrLight, PartitionSelectionEqualsAWalkOverAllLights) {
    const GrRect world{-1000, -1000, 1000, 1000};
    const uint32_t chunk = 2;
    CPartition cells;
    // Must use the same world and chunk as GrLightZoneSetPartition below, or the walk would test
    // against a different grid from the one the zone uses.
    cells.Create(Rect{world.x0, world.y0, world.x1, world.y1}, chunk);
    auto cellRect = [&](float x, float y, float r) {
        PartitionCellRect out;
        cells.RectToCells(&out, Rect{x - r, y - r, x + r, y + r});
        return out;
    };
    auto overlap = [](const PartitionCellRect& a, const PartitionCellRect& b) {
        // Cell rectangles are half open: x0 = 2, x1 = 4 covers cells 2 and 3, so it does not
        // overlap a rectangle starting at 4.
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };

    // A fixed seed repeats the same scenes on every run, so the scene and query numbers in a
    // failure message can be reproduced.
    std::mt19937 rng(5);
    // Centres go up to 900 and ranges up to 300, so some squares run past the world's edge at 1000
    // and cover that case too.
    std::uniform_real_distribution<float> coord(-900.0f, 900.0f);
    std::uniform_real_distribution<float> range(20.0f, 300.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    for (uint32_t scene = 0; scene < 20; ++scene) {
        HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
        struct Entry {
            HGrLight light;
            Vec3 at;
            float farDist;
            bool enabled;
        };
        std::vector<Entry> lights;
        // Some lights exist before the partition, some after; a few are unattenuated.
        auto add = [&]() {
            const Vec3 at{coord(rng), coord(rng), 0};
            // One light in ten is unattenuated. The entry keeps the distance because the walk
            // needs it later.
            const float farDist = pick(rng) == 0 ? INFINITY : range(rng);
            lights.push_back(
                {Omni(zone, at, farDist == INFINITY ? INFINITY : 1.0f, farDist), at, farDist, true});
        };
        for (uint32_t i = 0; i < 8; ++i)
            add();
        // Set between the two batches, so the first 8 lights must be placed by this call and the
        // next 16 as they are added. The total of 24 stays below 32 slots, so no query runs out of
        // them.
        GrLightZoneSetPartition(zone, world, chunk);
        for (uint32_t i = 0; i < 16; ++i)
            add();
        // Moves, range changes and switches after placement.
        for (Entry& e : lights) {
            // Each change is made to both the light and its entry; if they went out of step, the
            // walk would expect the wrong lights. About seven lights in ten stay as they are.
            switch (pick(rng)) {
                case 0:
                    e.at = Vec3{coord(rng), coord(rng), 0};
                    GrLightSetPosition(e.light, e.at, false);
                    break;
                case 1:
                    e.farDist = range(rng);
                    GrLightSetRange(e.light, 1.0f, e.farDist);
                    break;
                case 2:
                    e.enabled = false;
                    GrLightDisable(e.light);
                    break;
                default:
                    break;
            }
        }
        for (uint32_t query = 0; query < 30; ++query) {
            const Vec3 c{coord(rng), coord(rng), 0};
            const float half = range(rng);
            const GrBound bound =
                Box(Vec3{c.x - half, c.y - half, -half}, Vec3{c.x + half, c.y + half, half});
            Select(zone, bound);
            // Lights are told apart by the x and y of their position, the values read back from
            // the records.
            std::set<std::pair<float, float>> found;
            // Sent ends the sub-frame after every query, so the next Select sends all its lights
            // again and the records show the whole selection, not just the changes.
            for (const GrRecorded& r : Sent())
                found.insert({r.Float(DDI_LIGHT_VECTOR_OFFSET), r.Float(DDI_LIGHT_VECTOR_OFFSET + 4)});
            std::set<std::pair<float, float>> expected;
            // The square looked up for the model comes from the bound's sphere radius, not from
            // half, which is only the box's half width.
            const float r = bound.m_sphereRadius;
            const PartitionCellRect boundCells = cellRect(bound.centre.x, bound.centre.y, r);
            for (const Entry& e : lights) {
                if (!e.enabled)
                    continue;
                // Infinite range is tested first, since an infinite square has no cells to look
                // up.
                if (e.farDist == INFINITY || overlap(cellRect(e.at.x, e.at.y, e.farDist), boundCells))
                    expected.insert({e.at.x, e.at.y});
            }
            EXPECT_EQ(expected, found) << "scene " << scene << " query " << query;
        }
        // Models and lights go before their zone.
        for (Entry& e : lights) {
            GrTest::CloseHandle(e.light);
            // Omni put the handle in m_handles, and leaving it there would have the fixture close
            // it a second time. The zone's own handle stays in the list.
            m_handles.erase(std::find(m_handles.begin(), m_handles.end(), static_cast<const void*>(e.light)));
        }
    }
}

TEST_F(GrLight, AClonedZoneHasTheSameLights) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    Directional(zone);
    // The partition comes after the directional light and before the omni lights, so the copy has
    // to carry over lights of both kinds.
    GrLightZoneSetPartition(zone, GrRect{-500, -500, 500, 500}, 4);
    Omni(zone, Vec3{10, 10, 0}, 1.0f, 50.0f);
    Omni(zone, Vec3{400, 400, 0}, 1.0f, 20.0f);
    CGrLightZone* source = reinterpret_cast<CGrLightZone*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(zone), GR_KEY_LIGHT_ZONE));
    // The copy is an object without a handle, so Keep cannot look after it and the test releases
    // it at the end.
    CGrLightZone* copy = IGrLightZoneClone(source);
    const GrBound near = Box(Vec3{0, 0, 0}, Vec3{5, 5, 5});
    uint32_t mask = 0, batch = 0;
    EXPECT_TRUE(IGrLightSelect(m_id, copy, nullptr, near, true, &mask, &batch));
    // The directional light and the omni at (10, 10), whose range of 50 covers the box. The one at
    // (400, 400) reaches only 20 and stays out.
    EXPECT_EQ(2, __builtin_popcount(mask));
    // Emptied so that the lights of the first selection do not take up slots in the second.
    batch = 0;
    EXPECT_TRUE(
        IGrLightSelect(m_id, copy, nullptr, Box(Vec3{390, 390, 0}, Vec3{395, 395, 5}), true, &mask, &batch));
    EXPECT_EQ(2, __builtin_popcount(mask));
    IGrLightZoneRelease(copy);
}

}  // namespace
