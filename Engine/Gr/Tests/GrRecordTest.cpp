// The bytes of every record type as the back ends receive them.
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

#include <functional>

namespace {

using GrTest::F;

// Pins the binary form of the commands that the core sends to its back ends. The first test keeps
// a table with a row per record type: the loop checks each size against DDI_CMD_BYTES, then runs
// the row's sender on a cleared recorder and compares the last record of that type word for word.
// The senders share one device, texture and graph, so state set by one row is still there for the
// next. The second test writes a batch by hand, large enough to make the queue grow, and patches
// its header afterwards.
class GrRecordGolden : public GrTest::GrFixture {};

TEST_F(GrRecordGolden, EveryRecordTypeHasItsSizeAndLayout) {
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    const char16_t* names[] = {u"s"};
    const GrColor colors[] = {1};
    HGrPerfGraph graph = GrPerfGraphCreate(u"g", 1, names, colors, GrRange{0, 1}, 0, nullptr);
    uint32_t pixels[4];
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    char16_t text[8];

    struct Row {
        // Doubles as the index into DDI_CMD_BYTES.
        uint32_t type;
        // For records with a counted tail this is only the fixed part: clip planes list 16 here,
        // while the record sent below with two planes has 16 + 2 * 16 = 48 bytes.
        uint32_t bytes;
        std::function<void()> send;   // null: no sender in the core yet; only the size is pinned
        std::vector<uint32_t> words;  // the whole record, header included
    };
    // The load record carries the wanted set up to the word that holds the texture's bit.
    const uint32_t loadWords = tex / 32 + 1;
    // For a texture id of 40, loadWords is 2: the record has 12 + 8 = 20 bytes, its first set word
    // is 0 and its second is 1 << 8.
    std::vector<uint32_t> load = {12 + 4 * loadWords, DDI_CMD_LOAD_TEXTURES, loadWords};
    for (uint32_t w = 0; w < loadWords; ++w)
        load.push_back(w == tex / 32 ? 1u << (tex % 32) : 0u);
    const float planes[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    HGrDevice dev = m_device;
    const Row rows[] = {
        {0,
         16,
         [&] {
             GrDeviceClear(dev, 7, 0x11223344);
             GrDeviceEndFrame(dev);
         },
         {16, 0, 7, 0x11223344}},
        {1,
         16,
         [&] {
             GrDeviceSetClipPlanes(dev, 2, planes);
             GrDeviceFlushQueues(dev);
         },
         {48, 1, 0, 2, F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8)}},
        {2, 8, nullptr, {}},
        {3, 12, [&] { GrDeviceCopyBackBuffer(dev, texture); }, {12, 3, tex}},
        {4,
         20,
         [&] {
             // The negative coordinate is there to show that it travels as its two's complement
             // word, 0xFFFFFFFD.
             GrDeviceSetCursor(dev, texture, GrPoint{2, -3});
             GrDeviceFlushQueues(dev);
         },
         {20, 4, tex, 2, uint32_t(-3)}},
        {5, 8, nullptr, {}},  // pinned by the device lifecycle tests
        {6, 12, [&] { GrDeviceDisableCaps(dev, 0x40); }, {12, 6, 0x40}},
        {7, 20, nullptr, {}},
        {8, 12, [&] { GrDeviceGetWindow(dev); }, {12, 8, 0}},
        {9,
         24,
         [&] {
             GrDeviceSetFog(dev, 0xFF102030, 5, 50);
             GrDeviceFlushQueues(dev);
         },
         {24, 9, 0xFF102030, F(5), F(50), 0}},
        {10,
         20,
         [&] {
             GrDeviceSetHazeRange(dev, 3, 30);
             GrDeviceFlushQueues(dev);
         },
         {20, 10, F(3), F(30), 0}},
        {11, 20, [&] { GrDeviceWindowCommand(dev, 3, 4, 5); }, {20, 11, 3, 4, 5}},
        {12,
         16,
         [&] { GrTest::CloseDevice(GrDeviceCreate(GR_INTERFACE_DX9, 0x77, nullptr)); },
         {16, 12, 0x77, 0}},
        {13, 8, [&] { GrDeviceReset(dev); }, {8, 13}},
        {14, 12, nullptr, {}},
        {15, 12, [&] { GrDeviceEndFrame(dev); }, {12, 15, 0}},
        {16,
         28,
         [&] {
             GrDeviceCapture(dev, GR_FORMAT_ARGB_8888, GrDims{2, 2}, pixels);
         },
         {28, 16, 0, GR_FORMAT_ARGB_8888, 2, 2, 1}},
        {17,
         12,
         [&] {
             // The title itself is not in the record; it carries only the dirty bit, and it is the
             // validate call that sends it.
             GrDeviceSetTitle(dev, u"t");
             GrDeviceValidate(dev);
         },
         {12, 17, GR_DIRTY_TITLE}},
        {18,
         20,
         [&] {
             // The null last argument arrives as DDI_INVALID_ID, not as 0.
             GrDeviceSetRenderTarget(dev, texture, true, nullptr);
             GrDeviceEndFrame(dev);
         },
         {20, 18, tex, DDI_INVALID_ID, 1}},
        {19, 0, nullptr, {}},
        {20,
         28,
         [&] {
             GrDeviceSetViewport(dev, GrRect{0.25f, 0, 1, 0.5f});
             GrDeviceFlushQueues(dev);
         },
         {28, 20, F(0.25f), F(0), F(1), F(0.5f), 0}},
        {21, 16, nullptr, {}},
        {22, 16, nullptr, {}},
        {23, 48, nullptr, {}},
        {24, 48, nullptr, {}},
        {25, 16, nullptr, {}},
        {26, 28, [&] { GrDeviceQuery(GR_INTERFACE_DX9, 2, 8, text, &u32, &u64); }, {28, 26, 2, 8, 0, 1, 2}},
        {27,
         32,
         [&] { GrDeviceEnumModes(GR_INTERFACE_DX9, 1, 1, &u32, &u32, &u32, &u32); },
         {32, 27, 1, 1, 0, 1, 2, 3}},
        {28,
         16,
         [&] {
             IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
             IGrIdInvalidate(DDI_ID_TEXTURE, tex);
             GrDeviceFlushQueues(dev);
         },
         {16, 28, DDI_ID_TEXTURE, tex}},
        {29, 60, nullptr, {}},
        {30,
         16,
         [&] {
             const uint32_t v = 9;
             // v lives only inside this lambda, so the flush has to come before it returns.
             GrPerfGraphRender(graph, &v);
             GrDeviceFlushQueues(dev);
         },
         {16, 30, 0 /* the graph id, patched below */, 0}},
        {31, 0, nullptr, {}},
        {32, 12, nullptr, {}},
        {33, 12,
         [&] {
             HGrTexture list[] = {texture};
             GrDeviceLoadTextures(dev, 1, list);
         },
         load},
        {34,
         28,
         [&] {
             // Set again although the row for type 28 did so too, so that this row does not depend
             // on what the invalidation left behind.
             IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
             const uint32_t rect[4] = {1, 2, 3, 4};
             IGrIdTextureChanged(tex, rect);
             GrDeviceFlushQueues(dev);
         },
         {28, 34, tex, 1, 2, 3, 4}},
    };
    // A new record type without a row stops the test here.
    ASSERT_EQ(DDI_CMD_TYPES, std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(row.bytes, DDI_CMD_BYTES[row.type]);
        if (!row.send)
            continue;
        // Rows share calls such as the end of frame, so records left from earlier rows would
        // otherwise be found as well.
        rec.Clear();
        row.send();
        const std::vector<Testing::GrRecorded> found = rec.OfType(row.type);
        // Must stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(found.empty());
        std::vector<uint32_t> expected = row.words;
        // The graph's id is copied from the record itself, so for this type only the other three
        // words are really compared. Word takes a byte offset: 8 is index 2.
        if (row.type == DDI_CMD_PERF_GRAPH)
            expected[2] = found.back().Word(8);
        EXPECT_EQ(expected, Words(found.back()));
    }
    GrPerfGraphClose(graph);
    // The rows above left the texture set as render target and cursor; both are cleared before it
    // is closed.
    GrDeviceSetRenderTarget(dev, nullptr, true, nullptr);
    GrDeviceSetCursor(dev, nullptr, GrPoint{0, 0});
    GrTest::CloseTexture(texture);
}

// A writer that comes back to a record after the queue grew keeps the record's offset, not its
// address: a batch of 1,400 draw items outgrows the first 64 KB of the queue.
TEST_F(GrRecordGolden, BatchTotalIsPatchedByOffsetAfterTheQueueGrows) {
    GrDeviceClear(m_device, 0, 0);
    // Only offsets from 4 up are written here and for the items; the length at offset 0 has to
    // come from the allocation, or the stream could not be walked.
    uint8_t* header = IGrDeviceAllocCommand(m_id, 2, 16);
    DdiWriteWord(header, 4, DDI_CMD_DRAW_BATCH);
    DdiWriteWord(header, 8, 0);
    // Must be taken before the loop, while the header pointer still points into the queue.
    const uint32_t offset = IGrDeviceQueueOffset(m_id, 2, header);
    constexpr uint32_t ITEMS = 1400;
    for (uint32_t i = 0; i < ITEMS; ++i) {
        uint8_t* item = IGrDeviceAllocCommand(m_id, 2, 48);
        DdiWriteWord(item, 4, DDI_CMD_BATCH_DRAW_GEOSET);
        for (uint32_t o = 8; o < 48; o += 4)
            DdiWriteWord(item, o, i);
    }
    // Looks the header up again through its offset, as the old pointer may be stale by now. The
    // total is 16 + 48 * 1400 = 67,216 bytes, past the first 65,536.
    DdiWriteWord(IGrDeviceQueueRecord(m_id, 2, offset), DDI_BATCH_TOTAL_OFFSET, 16 + 48 * ITEMS);
    // The items hold the loop index in every word, where ids of real objects would be, so the
    // recorder is told not to announce ids.
    rec.announceIds = false;
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(0u, rec.malformedStreams);
    ASSERT_EQ(1u, rec.OfType(DDI_CMD_DRAW_BATCH).size());
    const std::vector<Testing::GrRecorded> draws = rec.OfType(DDI_CMD_BATCH_DRAW_GEOSET);
    ASSERT_EQ(ITEMS, draws.size());
    // The last item still holds 1399, so the contents came through the growth in order.
    EXPECT_EQ(ITEMS - 1, draws.back().Word(8));
}

}  // namespace
