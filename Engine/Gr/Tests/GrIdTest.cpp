// Graphics ids: the tables, typed lookups, and the realised and wanted sets of each device.
#include "Engine/Gr/Tests/GrTestEnv.h"
#include "Testing/LogCapture.h"

namespace {

using Testing::GrRecorded;

TEST(GrIdTable, IdZeroIsNeverGivenAndFreedIdsComeBackLastFirst) {
    IdMgr<CGrIdObject> table;
    CGrIdObject* objects[4];
    for (CGrIdObject*& object : objects)
        object = reinterpret_cast<CGrIdObject*>(&object);  // only the addresses are kept
    EXPECT_EQ(nullptr, table.Get(0));
    EXPECT_EQ(1u, table.Add(objects[0]));
    EXPECT_EQ(2u, table.Add(objects[1]));
    EXPECT_EQ(3u, table.Add(objects[2]));
    // Freeing 1 and then 3 leaves 3 as the most recently freed id, so the next two Adds return 3
    // and then 1, and no id 4 is made.
    table.Remove(1);
    table.Remove(3);
    // IsLive answers false both for a freed id and for one past the end of the table, where Get
    // and Remove assert instead.
    EXPECT_FALSE(table.IsLive(3));
    EXPECT_FALSE(table.IsLive(9));
    EXPECT_EQ(3u, table.Add(objects[3]));
    EXPECT_EQ(1u, table.Add(objects[0]));
    EXPECT_EQ(objects[3], table.Get(3));
    table.Remove(2);
    // Ids 1 to 3 have been given, so 2 is an empty slot inside the table and 7 lies beyond it; the
    // two trip different assertions.
    EXPECT_ASSERT(table.Get(2), "!index || m_refArray[index]");
    EXPECT_ASSERT(table.Get(7), "index < m_refArray.Count()");
    EXPECT_ASSERT(table.Remove(2), "m_refArray[index]");
    EXPECT_ASSERT(table.Remove(7), "index < m_refArray.Count()");
    EXPECT_ASSERT(table.Add(nullptr), "object");
}

TEST(GrIdLookup, DeadZeroAndWronglyTypedIdsAssert) {
    Testing::LogCapture log;
    // Id 0 passes the table's own check and comes back as null, so the assertion that fires is the
    // lookup's check on the pointer.
    EXPECT_ASSERT(IGrIdLookup(DDI_ID_GEOSET, 0), "ptr");
    EXPECT_TRUE(log.Contains("Dereferenced id object of type 4 is null."));

    // A texture handle whose object is of another type.
    HGrTexture wrong = GrTest::MakeTexture(DDI_ID_PIXEL_PROGRAM);
    log.Clear();
    EXPECT_ASSERT(IGrIdFromHandle(wrong, GR_KEY_TEXTURE, DDI_ID_TEXTURE), "ptr->m_type == type");
    EXPECT_TRUE(log.Contains("Unexpected type on id object.  Expected 10, got 9."));
    // The id is read while the handle is still open, because the lookup after the close needs it
    // to name a dead object.
    const uint32_t id = GrTest::TextureId(wrong);
    EXPECT_EQ(IGrIdGetObject(DDI_ID_PIXEL_PROGRAM, id)->m_type, DDI_ID_PIXEL_PROGRAM);
    GrTest::CloseTexture(wrong);
    EXPECT_ASSERT(IGrIdLookup(DDI_ID_PIXEL_PROGRAM, id), "!index || m_refArray[index]");
    EXPECT_ASSERT(IGrIdSetBit(1, DDI_IDS, 1), "type < DDI_IDS");
}

class GrIdSets : public GrTest::GrFixture {};

TEST_F(GrIdSets, UnrealisedTypesSendNoDestroyRecords) {
    // Vertex programs are never realised by any test.
    CGrIdObject* program = new CGrIdObject(DDI_ID_VERTEX_PROGRAM);
    program->AddRef();
    // No delete follows, since the object's life ends through its reference count.
    program->Release();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ(0u, rec.streams);
}

TEST_F(GrIdSets, DestroyReachesEveryHolderInQueueZeroOnly) {
    HGrDevice second = MoreDevice();
    // The third device never gets the bit, so its flush shows that a device without the texture is
    // sent no destroy record.
    HGrDevice third = MoreDevice();
    const uint32_t secondId = GrTest::DeviceId(second);
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
    IGrIdSetBit(secondId, DDI_ID_TEXTURE, tex);
    rec.Clear();
    GrTest::CloseTexture(texture);
    // The flush order fixes the record order: destroys[0] comes from m_device and destroys[1] from
    // second.
    for (HGrDevice device : {m_device, second, third})
        EXPECT_TRUE(GrDeviceFlushQueues(device));
    const std::vector<GrRecorded> destroys = rec.OfType(DDI_CMD_DESTROY_OBJECT);
    ASSERT_EQ(2u, destroys.size());
    EXPECT_EQ(m_id, destroys[0].context);
    EXPECT_EQ(secondId, destroys[1].context);
    for (const GrRecorded& destroy : destroys) {
        EXPECT_EQ(0u, destroy.queue);
        // Word takes a byte offset into the record, with the id type at 8 and the id itself at 12.
        EXPECT_EQ(DDI_ID_TEXTURE, destroy.Word(8));
        EXPECT_EQ(tex, destroy.Word(12));
    }
    // The bit has to go too, or a new texture given the same id would count as already realised on
    // this device.
    EXPECT_FALSE(IGrIdIsRealised(m_id, DDI_ID_TEXTURE, tex));
}

// A reused id is announced dead before any record of the same flush names its new object.
TEST_F(GrIdSets, ReusedIdIsDestroyedBeforeItsNewObjectIsNamed) {
    HGrTexture old = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(old);
    IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
    GrTest::CloseTexture(old);
    HGrTexture fresh = GrTest::MakeTexture();
    ASSERT_EQ(tex, GrTest::TextureId(fresh));
    rec.Clear();
    // There is no explicit flush here: the copy call itself delivers the queued destroy and then
    // its own record.
    EXPECT_TRUE(GrDeviceCopyBackBuffer(m_device, fresh));
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_DESTROY_OBJECT, DDI_CMD_COPY_BACK_BUFFER}), rec.Types());
    EXPECT_TRUE(IGrIdIsRealised(m_id, DDI_ID_TEXTURE, tex));  // the recorder built the new one
    GrTest::CloseTexture(fresh);
}

TEST_F(GrIdSets, TextureChangesReachOnlyDevicesThatRealisedIt) {
    HGrDevice second = MoreDevice();
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    // Only second is marked, so m_device, though flushed as well, must add no change record.
    IGrIdSetBit(GrTest::DeviceId(second), DDI_ID_TEXTURE, tex);
    const uint32_t rect[4] = {1, 2, 3, 4};
    rec.Clear();
    IGrIdTextureChanged(tex, rect);
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_TRUE(GrDeviceFlushQueues(second));
    const std::vector<GrRecorded> changes = rec.OfType(DDI_CMD_TEXTURE_CHANGED);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(GrTest::DeviceId(second), changes[0].context);
    EXPECT_EQ(1u, changes[0].queue);
    GrTest::CloseTexture(texture);
}

TEST_F(GrIdSets, WantedTexturesFollowTheMaskBelow32) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
        uint32_t mask;
        std::vector<uint32_t> wantedIds;
    };
    std::vector<uint32_t> forty;
    for (uint32_t i = 0; i < 40; ++i)
        forty.push_back(100 + i);
    // Bit i of the mask selects ids[i]: 0x5 has bits 0 and 2 set and takes 3 and 5. Forty ids are
    // more than 32 bits can cover, so even a zero mask drops none. 0x40000000 is bit 30, the last
    // entry of a list of 31.
    const Case cases[] = {
        {"mask 0b101 takes the first and third", {3, 4, 5}, 0x5, {3, 5}},
        {"invalid ids are skipped", {DDI_INVALID_ID, 7}, 0x3, {7}},
        {"forty ids ignore the mask", forty, 0, forty},
        {"bit i mod 32 for a list of 31", std::vector<uint32_t>(31, 9), 0x40000000, {9}},
    };
    for (const Case& c : cases) {
        rec.Clear();
        IGrIdWantTextures(m_id, uint32_t(c.ids.size()), c.ids.data(), c.mask, 0);
        EXPECT_TRUE(GrDeviceFlushQueues(m_device));
        const std::vector<GrRecorded> loads = rec.OfType(DDI_CMD_LOAD_TEXTURES);
        ASSERT_EQ(1u, loads.size()) << c.what;
        std::vector<uint32_t> got;
        // The record holds a word count at 8 and then a bit set: id 100 is bit 4 of word 3. Ids
        // are read back in ascending order, so wantedIds must be listed that way.
        for (uint32_t w = 0; w < loads[0].Word(8); ++w) {
            for (uint32_t b = 0; b < 32; ++b) {
                if (loads[0].Word(12 + 4 * w) & (1u << b))
                    got.push_back(w * 32 + b);
            }
        }
        EXPECT_EQ(c.wantedIds, got) << c.what;
        EXPECT_EQ(1u, loads[0].queue);
    }
    EXPECT_ASSERT(IGrIdWantTextures(m_id, 0, nullptr, 0, -1), "depth >= 0");
}

TEST_F(GrIdSets, OnceTexturesWereWantedEveryFlushCarriesALoadRecord) {
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ(0u, rec.streams);  // never wanted: nothing to send
    HGrTexture texture = GrTest::MakeTexture();
    HGrTexture list[] = {texture};
    GrDeviceLoadTextures(m_device, 1, list);
    // The load call has already sent its wanted bits by now, so both flushes below carry empty
    // sets.
    rec.Clear();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    const std::vector<GrRecorded> loads = rec.OfType(DDI_CMD_LOAD_TEXTURES);
    ASSERT_EQ(2u, loads.size());
    for (const GrRecorded& load : loads) {
        // Without at least one word, the loop below would check nothing and still pass.
        ASSERT_LE(1u, load.Word(8));
        for (uint32_t w = 0; w < load.Word(8); ++w)
            EXPECT_EQ(0u, load.Word(12 + 4 * w));
    }
    GrTest::CloseTexture(texture);
}

}  // namespace
