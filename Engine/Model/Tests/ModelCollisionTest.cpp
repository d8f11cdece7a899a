/*
 * Checks model collision from two sides. The fixture tests write a model file with square
 * collision layers, create an instance placed at (1, 2, 3), and query it for a cached triangle
 * geoset, a segment hit and a height. The parser tests skip the instance: they pack words into
 * chunks of an in-memory RIFF container and hand its bytes to the parse functions, or save them to
 * disk to go through the loader and its handle. Output variables mostly start from odd values, so
 * that a result left unwritten shows up.
 */
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelInt.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Model/Tests/ModelInstFixture.h"

using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

namespace {

// A square of the z = z0 plane from (x0, y0) to (x0 + 10, y0 + 10), in both windings so that it
// faces rays from either side.
Testing::ModelCollisionDesc Square(float x0, float y0, float z0) {
    Testing::ModelCollisionDesc d;
    d.positions = {x0, y0, z0, x0 + 10, y0, z0, x0 + 10, y0 + 10, z0, x0, y0 + 10, z0};
    // Four triangles over four corners: the last two repeat the first two with two corners
    // swapped, which turns their facing around.
    d.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return d;
}

// Packs the words as raw 4-byte values. The explicit length keeps zero bytes, so three words
// always give 12 bytes.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        s.append(reinterpret_cast<const char*>(&w), 4);
    return s;
}

// Each chunk has to be ended before the next begins, and the bytes are copied out of the saved
// array, so the result outlives the closed riff.
std::vector<uint8_t> Container(uint32_t type, const std::vector<std::pair<uint32_t, std::string>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& [id, bytes] : chunks) {
        TArray<uint8_t>* out = RiffChunkWriteBegin(riff, id);
        out->Append(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        RiffChunkWriteEnd(riff, id);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::vector<uint8_t>(saved.begin(), saved.end());
}

}  // namespace

TEST_F(ModelInstTest, CollisionGeosetIsReplacedOnlyWhenItsTrianglesChange) {
    ModelFileWriter w = ModelTesting::Drawable();
    w.collision = {Square(0, 0, 0)};
    HModel model = Create(Write(w));  // placed at (1, 2, 3)
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 7;
    // The placement moves the square to x 1..11 and y 2..12, so (5, 5) is over it and (50, 50)
    // further down is not.
    EXPECT_EQ(ModelGetCollisionGeoset(model, Vec3{5, 5, 0}, 1, 0.0f, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    EXPECT_NE(checksum, 0u);
    const HGrGeoset first = geoset;
    const uint32_t firstSum = checksum;
    // Geoset and checksum go back in as the first call left them; the same triangles must yield 0
    // and leave both untouched.
    EXPECT_EQ(ModelGetCollisionGeoset(model, Vec3{5, 5, 0}, 1, 0.0f, &geoset, &checksum, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);
    EXPECT_EQ(checksum, firstSum);
    // The gathered triangle sits in world space: a height query through it lands on z = 3.
    float distance = HUGE_VALF;
    EXPECT_TRUE(GrGeosetTestRay(geoset, Vec3{5, 5, -100}, Vec3{0, 0, 1}, 0.0f, &distance));
    // From z = -100 up to the layer at z = 3 is 103.
    EXPECT_NEAR(distance, 103.0f, 1e-3f);
    // Off the square: cleared, each time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ModelGetCollisionGeoset(model, Vec3{50, 50, 0}, 1, 0.0f, &geoset, &checksum, &changed), 1u);
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(checksum, 0u);
    }
    // Layers count from 1, so 0 trips the assertion here, while the height query below just
    // returns 0 for it.
    EXPECT_ASSERT(ModelGetCollisionGeoset(model, Vec3{5, 5, 0}, 0, 0.0f, &geoset, &checksum, &changed),
                  "layer");
}

TEST_F(ModelInstTest, SegmentTestsEveryLayerFromTheCallersDistance) {
    ModelFileWriter w = ModelTesting::Drawable();
    // Layer 1 far away, layer 2 under the segment at world z = 3, layer 3 above it at z = -7.
    w.collision = {Square(100, 100, 0), Square(0, 0, 0), Square(0, 0, -10)};
    HModel model = Create(Write(w));
    float distance = 1000.0f;
    uint32_t layer = 9;
    // From below: layer 2 is met first in layer order although layer 3 lies on the way too.
    EXPECT_EQ(ModelCollisionTestSegment(model, Vec3{5, 5, 100}, Vec3{5, 5, -100}, 0.0f, &distance, &layer),
              1u);
    EXPECT_EQ(layer, 2u);
    // 100 - 3 = 97; layer 3 at z = -7 would be 107 away.
    EXPECT_NEAR(distance, 97.0f, 1e-3f);
    // The distance is also the limit going in: a hit at 97 is beyond 50, so the distance stays and
    // the layer is reset to 0.
    distance = 50.0f;
    EXPECT_EQ(ModelCollisionTestSegment(model, Vec3{5, 5, 100}, Vec3{5, 5, -100}, 0.0f, &distance, &layer),
              0u);
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(distance, 50.0f);
    // The segment ends before the layer.
    distance = 1000.0f;
    EXPECT_EQ(ModelCollisionTestSegment(model, Vec3{5, 5, 100}, Vec3{5, 5, 50}, 0.0f, &distance, &layer), 0u);

    // Layers 0 and 4 lie outside the model's 1..3 and must leave this value alone.
    float height = -1.0f;
    EXPECT_EQ(ModelCollisionQueryHeight(model, Vec3{5, 5, 0}, 0, 0.0f, &height), 0u);
    EXPECT_EQ(ModelCollisionQueryHeight(model, Vec3{5, 5, 0}, 4, 0.0f, &height), 0u);
    EXPECT_EQ(height, -1.0f);
    EXPECT_EQ(ModelCollisionQueryHeight(model, Vec3{5, 5, 0}, 2, 0.0f, &height), 1u);
    EXPECT_NEAR(height, 3.0f, 1e-2f);
    EXPECT_EQ(ModelCollisionQueryHeight(model, Vec3{5, 5, 0}, 3, 0.0f, &height), 1u);
    EXPECT_NEAR(height, -7.0f, 1e-2f);
    // Layer 1 exists, but its square starts at world x = 101, so nothing lies under the point.
    EXPECT_EQ(ModelCollisionQueryHeight(model, Vec3{5, 5, 0}, 1, 0.0f, &height), 0u);
}

TEST(ModelCollisionFile, PlaneGroupsGetTheirKindsFlagValues) {
    std::string planes = Words({1, 6});
    // A group is its kind, its plane count and four words per plane. The kind doubles as the first
    // plane word, so that record 3 can be recognised below.
    for (uint32_t kind = 0; kind < 5; ++kind)
        planes += Words({kind, 1, kind, 0, 0, 0});
    planes += Words({5, 0});  // an unknown kind ends the reading
    const std::vector<uint8_t> file = Container(2, {{4011, planes}});
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionRecord> out;
    ModelCollisionParsePlanes(uint32_t(file.size()), file.data(), &flags, &counts, &out);
    EXPECT_EQ(std::vector<uint32_t>(flags.begin(), flags.end()), (std::vector<uint32_t>{12, 13, 14, 4, 8}));
    // Six groups are announced, but the sixth has kind 5, so five come out.
    EXPECT_EQ(counts.Count(), 5u);
    ASSERT_EQ(out.Count(), 5u);
    uint32_t word;
    memcpy(&word, out[3].bytes, 4);
    EXPECT_EQ(word, 3u);

    // A group whose planes run past the chunk is not read, nor anything after it.
    const std::vector<uint8_t> cut = Container(2, {{4011, Words({1, 2, 0, 1, 1, 2, 3, 4, 1, 5, 0, 0})}});
    // In the cut chunk the first group is complete with one plane; the second claims five planes
    // with only two words left.
    flags.Clear(), counts.Clear(), out.Clear();
    ModelCollisionParsePlanes(uint32_t(cut.size()), cut.data(), &flags, &counts, &out);
    EXPECT_EQ(flags.Count(), 1u);
    EXPECT_EQ(out.Count(), 1u);
    // Another container type gives nothing.
    const std::vector<uint8_t> map = Container(1, {{4011, planes}});
    // Only the flags are checked after this call, so only they are cleared.
    flags.Clear();
    ModelCollisionParsePlanes(uint32_t(map.size()), map.data(), &flags, &counts, &out);
    EXPECT_EQ(flags.Count(), 0u);
}

TEST(ModelCollisionFile, InfoChunksAreReadOnlyWhenWhole) {
    struct Case {
        const char* what;
        std::string records, cylinders, classes;
        uint32_t recordCount, cylinderCount, geometryFlags, skeletonFlags;
    } cases[] = {
        {"whole", Words({2, 1, 1, 2, 3, 4}), Words({1, 2, 0, 0, 0, 0, 1, 0, 0, 0}), Words({1, 0x30, 0x40}), 1,
         2, 0x30, 0x40},
        {"short and empty", Words({2, 2, 1, 2, 3, 4}), Words({1, 0}), Words({1, 0x30}), 0, 0, 0, 0},
        {"other versions", Words({1, 1, 1, 2, 3, 4}), Words({2, 1, 0, 0, 0, 0}), Words({2, 0x30, 0x40}), 0, 0,
         0, 0},
        {"count 0", Words({2, 0}), "", "", 0, 0, 0, 0},
    };
    // In the short case the records chunk announces two records but holds the four words of one,
    // and not even that one is read. The class chunk lacks its second flag word, which voids the
    // first as well.
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, std::string>> chunks;
        // An empty string leaves the chunk out altogether, as the last case does for cylinders and
        // classes.
        if (!c.records.empty())
            chunks.push_back({4004, c.records});
        if (!c.cylinders.empty())
            chunks.push_back({4007, c.cylinders});
        if (!c.classes.empty())
            chunks.push_back({4012, c.classes});
        const std::vector<uint8_t> file = Container(2, chunks);
        TArray<ModelCollisionRecord> records, cylinders;
        // Both must be set to 0 even when the class chunk is absent or rejected.
        uint32_t geometryFlags = 9, skeletonFlags = 9;
        // The skeleton flags come first in the arguments, but second in the chunk.
        ModelCollisionParseInfo(uint32_t(file.size()), file.data(), &skeletonFlags, &geometryFlags, &records,
                                &cylinders);
        EXPECT_EQ(records.Count(), c.recordCount) << c.what;
        EXPECT_EQ(cylinders.Count(), c.cylinderCount) << c.what;
        EXPECT_EQ(geometryFlags, c.geometryFlags) << c.what;
        EXPECT_EQ(skeletonFlags, c.skeletonFlags) << c.what;
    }
}

TEST(ModelCollisionFile, LoadOpensPlainFilesAndLogsMissingOnes) {
    Testing::TempDir dir;
    Testing::LogCapture log;
    const std::vector<uint8_t> file = Container(2, {{4012, Words({1, 5, 6})}});
    dir.Write("c.col", std::string(file.begin(), file.end()));
    uint32_t error = 99;
    HFile handle = ModelLoadCollision(Testing::Wide(dir.File("c.col")).c_str(), &error);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, 0u);
    uint32_t geometryFlags = 0, skeletonFlags = 0;
    // The record and cylinder outputs may be null when only the flags are wanted.
    ModelCollisionReadInfo(handle, &skeletonFlags, &geometryFlags, nullptr, nullptr);
    EXPECT_EQ(geometryFlags, 5u);
    EXPECT_EQ(skeletonFlags, 6u);
    // The caller closes the handle that the load returned.
    HandleClose(handle);
    EXPECT_EQ(ModelLoadCollision(Testing::Wide(dir.File("none.col")).c_str(), &error), nullptr);
    EXPECT_NE(error, 0u);
    EXPECT_TRUE(log.Contains("could not be opened"));
    // A null file reads nothing.
    ModelCollisionReadInfo(nullptr, &skeletonFlags, &geometryFlags, nullptr, nullptr);
    // The flags held 5 from the file above, so the null read has to reset them.
    EXPECT_EQ(geometryFlags, 0u);
}
