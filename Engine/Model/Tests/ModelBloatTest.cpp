#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/ModelBloatInt.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelFvf.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/ModelPackWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Engine/Model/Tests/ModelInstFixture.h"

namespace ModelBloatTesting {

using namespace Testing;

using Bytes = std::vector<uint8_t>;

// The signed delta code of one word after previous.

// The unsigned delta-delta code of a non-decreasing sequence.

// A packed geoset of an n x n grid of quads in z = 0 with normal (0, 0, -1), one texture set

// (u = x / 4, v = y / 4 + 1) and one group on transform 0.

// One bone with two position keys and three rotation keys, two sequences (ids 11 and 12), two

// events and sound records.

Bytes ReadStream(uint32_t fileId, uint8_t stream) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return {};
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
    return out;
}

Bytes Chunk(const Bytes& file, uint32_t id) {
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, uint32_t(file.size()), file.data());
    if (!riff)
        return {};
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(riff, id, &bytes));
    Bytes out;
    if (data) {
        out.assign(data, data + bytes);
        RiffChunkRelease(riff, id);
    }
    RiffClose(riff);
    return out;
}

// A packed cloth: an n x n grid of quads hanging in the x-z plane, its top row (vertices 0 to n)

// locked, one texture set, lock weights for every unlocked vertex when weights is set.

struct ClothHeader {
    uint8_t flags;
    uint32_t vertices, fullIndices, locks, weights, springs1, springs2, coarseVertices, coarseIndices;
};

ClothHeader ReadClothHeader(const uint8_t* r) {
    ClothHeader h;
    uint16_t w16;
    uint32_t w32;
    h.flags = r[12];
    memcpy(&w16, r + 20, 2), h.vertices = w16;
    memcpy(&w32, r + 22, 4), h.fullIndices = w32;
    memcpy(&w32, r + 26, 4), h.locks = w32;
    memcpy(&w16, r + 34, 2), h.weights = w16;
    memcpy(&w16, r + 36, 2), h.springs1 = w16;
    memcpy(&w16, r + 38, 2), h.springs2 = w16;
    memcpy(&w16, r + 40, 2), h.coarseVertices = w16;
    memcpy(&w32, r + 42, 4), h.coarseIndices = w32;
    return h;
}

// Chunk 3003: the version word, then the run-time string list.

const std::vector<std::array<uint16_t, 3>> ROTATIONS = {
    {32768, 32768, 32768}, {40000, 30000, 20000}, {1000, 64000, 50000}};

}  // namespace ModelBloatTesting

using namespace ModelBloatTesting;

TEST(ModelBloatCodes, SignedDeltaForms) {
    struct Case {
        Bytes bytes;
        uint16_t previous;
        bool ok;
        uint16_t value;
        uint32_t used;
    } cases[] = {
        {{0x05}, 100, true, 105, 1},
        {{0x45}, 100, true, 95, 1},
        {{0x45}, 2, true, 65533, 1},
        {{0x81, 0x02}, 0, true, 129, 2},
        {{0xBF, 0xFF, 0x07}, 0, true, 65535, 3},
        {{}, 0, false, 0, 0},
        {{0x81}, 0, false, 0, 0},
        {{0x81, 0x80}, 0, false, 0, 0},
        {{0x81, 0x80, 0x08}, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.bytes.data();
        uint16_t out = 0;
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&p, c.bytes.data() + c.bytes.size(), &out, c.previous), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
            EXPECT_EQ(uint32_t(p - c.bytes.data()), c.used);
        }
    }
    // Encoder and decoder agree over the whole word, both directions.
    for (uint32_t prev : {0u, 1u, 32767u, 65535u})
        for (uint32_t v = 0; v < 65536; v += 97) {
            Bytes b;
            EncodeSignedDelta(&b, uint16_t(v), uint16_t(prev));
            const uint8_t* p = b.data();
            uint16_t out;
            ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&p, b.data() + b.size(), &out, uint16_t(prev)));
            ASSERT_EQ(out, v);
        }
}

TEST(ModelBloatCodes, DeltaDeltaPredictsFromTheTwoValuesBefore) {
    Bytes b;
    EncodeDeltaDelta(&b, {10, 20, 30});
    EXPECT_EQ(b, (Bytes{0x4A, 0x40, 0x40}));  // 10 added, then 0 and 0 after the predictions
    uint32_t values[3];
    uint32_t* out = values;
    const uint8_t* p = b.data();
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, b.data() + b.size(), 3));
    EXPECT_EQ(out, values + 3);
    EXPECT_EQ(values[2], 30u);
    const std::vector<uint32_t> wide = {0, 5, 5, 1u << 20, 0x7FFFFFFF, 0xFFFFFFF0};
    b.clear();
    EncodeDeltaDelta(&b, wide);
    uint32_t decoded[6];
    out = decoded;
    p = b.data();
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, b.data() + b.size(), 6));
    EXPECT_EQ(std::vector<uint32_t>(decoded, decoded + 6), wide);
    Testing::LogCapture log;
    // 10, 20, then a prediction of 30 less 11: a decrease.
    const Bytes decreasing = {0x4A, 0x40, 0x0B};
    out = values;
    p = decreasing.data();
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, p + 3, 3));
    EXPECT_TRUE(log.Contains("parse error lvl(5)"));
    const Bytes cut = {0x80, 0x80};
    p = cut.data();
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, p + 2, 1));
    EXPECT_TRUE(log.Contains("parse error lvl(1)"));
    const Bytes big = {0x80, 0x80, 0x80, 0x80, 0x20};
    p = big.data();
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, p + 5, 1));
    EXPECT_TRUE(log.Contains("parse error lvl(4)"));
}

TEST(ModelBloatCodes, RotationsMatchEigensQuaternionOfTheSameMatrix) {
    for (uint32_t i = 0; i < 400; ++i) {
        const uint16_t angles[3] = {uint16_t(i * 7919u), uint16_t(i * 104729u + 3),
                                    uint16_t(i * 1299709u + 11)};
        float q[4];
        ASSERT_TRUE(MdlDecodeRotation(angles, q));
        Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
        for (int axis = 0; axis < 3; ++axis) {
            const double a = double(float(angles[axis]) * 0.000095875264f - 3.1415927f);
            const double c = std::cos(a), s = std::sin(a);
            Eigen::Matrix3d r;
            if (axis == 0)
                r << 1, 0, 0, 0, c, s, 0, -s, c;
            else if (axis == 1)
                r << c, 0, -s, 0, 1, 0, s, 0, c;
            else
                r << c, s, 0, -s, c, 0, 0, 0, 1;
            m = m * r;
        }
        // The matrix is stored transposed relative to Eigen's column-vector rotation.
        const Eigen::Quaterniond e(Eigen::Matrix3d(m.transpose()));
        const double sign = (e.w() * q[3] + e.x() * q[0] + e.y() * q[1] + e.z() * q[2]) < 0 ? -1 : 1;
        EXPECT_NEAR(q[0], sign * e.x(), 1e-5) << i;
        EXPECT_NEAR(q[1], sign * e.y(), 1e-5) << i;
        EXPECT_NEAR(q[2], sign * e.z(), 1e-5) << i;
        EXPECT_NEAR(q[3], sign * e.w(), 1e-5) << i;
    }
}

TEST(ModelBloatCodes, NormalsAndChecksum) {
    float n[3];
    EXPECT_TRUE(MdlDecodeNormal(32768, 16384 | 0x8000, n));
    EXPECT_NEAR(n[0], 0.0f, 1e-4f);
    EXPECT_NEAR(n[1], 0.0f, 1e-4f);
    EXPECT_NEAR(n[2], -1.0f, 1e-4f);
    EXPECT_TRUE(MdlDecodeNormal(65535, 16383, n));
    EXPECT_NEAR(n[0], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(n[1], float(16383) * (2.0f / 32767.0f) - 1.0f);
    // (1, 1) has length sqrt(2): no unit vector.
    EXPECT_FALSE(MdlDecodeNormal(65535, 32767, n));
    const uint8_t zero = 0;
    EXPECT_EQ(MdlChunkChecksum(&zero, 0), 0xA20B56F5u);
    EXPECT_EQ(MdlChunkChecksum(&zero, 1), 0x4416ADEAu);
    const uint8_t one = 1;  // 1 ^ 4 = 5
    EXPECT_EQ(MdlChunkChecksum(&one, 1), (0xA20B56F5u ^ 5u) << 1);
}

class ModelBloatTest : public ModelTesting::ModelInstTest {
protected:
    void SetUp() override {
        ModelInstTest::SetUp();
        ASSERT_TRUE(m_archive.Ok());
    }
    // Stores a packed model as stream 0 and expands it.
    uint32_t Bloat(uint32_t fileId, const Bytes& packed, void** state = nullptr) {
        m_archive.Put(fileId, std::string(packed.begin(), packed.end()));
        return MdlBloat(fileId, uint32_t(packed.size()), packed.data(), state);
    }
    Testing::TempArchive m_archive;
};

TEST_F(ModelBloatTest, ExpandedModelLoadsWithItsValues) {
    const std::vector<SoundRecord> sounds = {
        {300, 12, 0, 1}, {50, 11, 0, 0}, {7, 0xD3BDF2C9, 0, 2}, {9, 99, 0, 3}, {uint32_t(-5), 11, 0, 4}};
    const Bytes packed = PackContainer(2, {{3000, PackedGeometry({PackedGrid(2, 0x20)}, 0, 0)},
                                           {3001, PackedSkeleton(ROTATIONS, sounds)},
                                           {3002, PackWords({2, 0})},
                                           {3003, PackedTexNames()},
                                           {3007, PackWords({1, 1, 3, 1, 1, 2, 3, 4})}});
    ASSERT_TRUE(Bloat(0x4321, packed));
    EXPECT_TRUE(m_log.Contains("Sound effect missing sequence 99:0"));
    const Bytes bloated = ReadStream(0x4321, 2);
    ASSERT_EQ(RiffGetType(uint32_t(bloated.size()), bloated.data()), 2u);

    const Bytes geometryChunk = Chunk(bloated, MODEL_CHUNK_GEOMETRY);
    CModelGeometry geometry;
    ASSERT_EQ(ModelReadGeometry(&geometry, geometryChunk.data(), geometryChunk.size()), 0u);
    ASSERT_EQ(geometry.m_geosets.Count(), 1u);
    const ModelGeoset& set = geometry.m_geosets[0];
    EXPECT_EQ(set.packedFlag, 1u);
    EXPECT_EQ(set.vertexCount, 9u);
    EXPECT_EQ(set.modelFvf, 0x15u);
    EXPECT_EQ(set.indexCount[0], 24u);
    EXPECT_EQ(set.indexCount[1], 24u);
    EXPECT_EQ(geometry.m_classFlags, 0x1234u);
    for (uint32_t v = 0; v < 9; ++v) {
        float f[8];
        memcpy(f, set.vertices.Ptr() + size_t(v) * set.vertexSize, 32);
        EXPECT_EQ(f[0], float(v % 3));
        EXPECT_NEAR(f[5], -1.0f, 1e-3f);  // normal z
        EXPECT_NEAR(f[6], float(v % 3) / 4.0f, 1.0f / 65535);
        EXPECT_NEAR(f[7], float(v / 3) / 4.0f + 1.0f, 1.0f / 65535);
    }

    const Bytes skeletonChunk = Chunk(bloated, MODEL_CHUNK_SKELETON);
    CModelSkeleton skeleton;
    ASSERT_EQ(ModelReadSkeleton(&skeleton, skeletonChunk.data(), skeletonChunk.size()), 0u);
    EXPECT_EQ(skeleton.m_boneCount, 1u);
    EXPECT_EQ(skeleton.m_seqCount, 2u);
    EXPECT_EQ(skeleton.m_sequences[0].id, 11u);
    EXPECT_EQ(skeleton.m_sequences[0].markerCount, 2u);
    EXPECT_EQ(skeleton.m_sequences[0].value, 1.5f);  // packed offset 14 lands last
    EXPECT_EQ(skeleton.m_sequences[0].loopOffset, 111u);
    // Bone body: counts, two position times and values, three rotation times and quaternions.
    const uint8_t* body = skeleton.m_bones.Ptr() + 16;
    uint32_t time;
    memcpy(&time, body + 6 + 4, 4);
    EXPECT_EQ(time, 1000u);
    const uint8_t* quats = body + 6 + 8 + 24 + 12;
    float previous[4] = {};
    for (uint32_t k = 0; k < ROTATIONS.size(); ++k) {
        float q[4], expected[4];
        memcpy(q, quats + k * 16, 16);
        ASSERT_TRUE(MdlDecodeRotation(ROTATIONS[k].data(), expected));
        const float dot = q[0] * expected[0] + q[1] * expected[1] + q[2] * expected[2] + q[3] * expected[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
        if (k == 0)
            EXPECT_GE(q[3], 0.0f);
        else
            EXPECT_GE(q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3],
                      0.0f);
        memcpy(previous, q, 16);
    }
    // Sound events by sequence index, then signed time; the ambient one past every sequence.
    ASSERT_EQ(skeleton.m_soundEventCount, 4u);
    uint32_t indexes[4];
    memcpy(indexes, skeleton.m_sounds.Ptr(), 16);
    EXPECT_EQ(std::vector<uint32_t>(indexes, indexes + 4), (std::vector<uint32_t>{0, 0, 1, 0x10000}));
    int32_t firstTime;
    memcpy(&firstTime, skeleton.m_sounds.Ptr() + 16, 4);
    EXPECT_EQ(firstTime, -5);

    // The collision file: class words, an empty record table, the cylinder and the planes.
    const Bytes collision = ReadStream(0x4321, MODEL_STREAM_COLLISION);
    uint32_t geometryFlags = 0, skeletonFlags = 0;
    TArray<ModelCollisionRecord> records, cylinders, planes;
    ModelCollisionParseInfo(uint32_t(collision.size()), collision.data(), &skeletonFlags, &geometryFlags,
                            &records, &cylinders);
    EXPECT_EQ(geometryFlags, 0x1234u);
    EXPECT_EQ(skeletonFlags, 0x77u);
    EXPECT_EQ(records.Count(), 0u);
    EXPECT_EQ(Chunk(collision, 4004).size(), 8u);
    EXPECT_EQ(cylinders.Count(), 1u);
    TArray<uint32_t> flags, counts;
    ModelCollisionParsePlanes(uint32_t(collision.size()), collision.data(), &flags, &counts, &planes);
    ASSERT_EQ(flags.Count(), 1u);
    EXPECT_EQ(flags[0], 4u);

    // And the whole model loads through the archive.
    char16_t path[3];
    MakeArchiveFilePath(0x4321, path);
    const std::u16string name(path, 2);
    HModel model = Create(name);
    EXPECT_TRUE(ModelIsLoaded(model));
}

TEST_F(ModelBloatTest, ReducedLevelsAreKeptOnlyBelowNinetyPercent) {
    // A flat 6 x 6 grid reduces freely; its border and one seam vertex stay.
    struct Case {
        uint32_t flags;
        float bound1, bound2;
        bool level1, level2;
    } cases[] = {
        {0, 0.0f, 0.0f, false, false},
        {0, 50.0f, 0.0f, true, false},
        {0x02, 50.0f, 80.0f, false, true},
        {0x04, 50.0f, 80.0f, true, false},
    };
    uint32_t id = 0x5000;
    for (const Case& c : cases) {
        const Bytes packed =
            PackContainer(2, {{3000, PackedGeometry({PackedGrid(6, c.flags, 24)}, c.bound1, c.bound2)},
                              {3001, PackedSkeleton(ROTATIONS, {})}});
        ASSERT_TRUE(Bloat(++id, packed));
        const Bytes chunk = Chunk(ReadStream(id, 2), MODEL_CHUNK_GEOMETRY);
        CModelGeometry geometry;
        ASSERT_EQ(ModelReadGeometry(&geometry, chunk.data(), chunk.size()), 0u);
        const ModelGeoset& set = geometry.m_geosets[0];
        EXPECT_EQ(set.indexCount[1] < set.indexCount[0], c.level1) << c.bound1;
        EXPECT_EQ(set.indexCount[2] < set.indexCount[0], c.level1 || c.level2) << c.bound2;
        EXPECT_LE(set.indexCount[2],
                  set.indexCount[1] == set.indexCount[0] ? set.indexCount[0] : set.indexCount[1] + 1000);
        for (uint32_t l = 1; l < 3; ++l) {
            std::set<uint16_t> used(set.indices[l].begin(), set.indices[l].end());
            if (set.indices[l].Count()) {
                EXPECT_TRUE(used.count(24)) << "the seam vertex stays";
            }
        }
    }
}

TEST_F(ModelBloatTest, FailedChunksAreReportedAndTheRestStillConverts) {
    Bytes geometry = PackedGeometry({PackedGrid(1, 0)}, 0, 0);
    geometry.push_back(0);  // one byte past the last section
    const Bytes packed = PackContainer(2, {{3000, geometry},
                                           {3001, PackedSkeleton(ROTATIONS, {})},
                                           {3003, PackWords({2, 0})},
                                           {3007, PackWords({1})}});
    EXPECT_FALSE(Bloat(0x6001, packed));
    EXPECT_TRUE(m_log.Contains("Model Decomp failed on '0x006001' chunk 3000 size"));
    EXPECT_TRUE(m_log.Contains("flags 1234"));
    EXPECT_TRUE(m_log.Contains("checksum "));
    EXPECT_TRUE(m_log.Contains("chunk 3003 size 8 flags 0"));
    const Bytes bloated = ReadStream(0x6001, 2);
    EXPECT_TRUE(Chunk(bloated, MODEL_CHUNK_GEOMETRY).empty());
    EXPECT_FALSE(Chunk(bloated, MODEL_CHUNK_SKELETON).empty());
    // 4012 is always there; a chunk 3007 of four bytes is skipped quietly.
    const Bytes collision = ReadStream(0x6001, MODEL_STREAM_COLLISION);
    EXPECT_EQ(Chunk(collision, 4012).size(), 12u);
    EXPECT_TRUE(Chunk(collision, 4011).empty());

    // Chunks of up to four bytes are empty successes.
    m_log.Clear();
    EXPECT_TRUE(Bloat(0x6002, PackContainer(2, {{3000, PackWords({0})}, {3001, PackWords({0})}})));
    EXPECT_FALSE(m_log.Contains("failed"));
    // Another container type is refused and writes nothing.
    EXPECT_FALSE(Bloat(0x6003, PackContainer(1, {{3000, PackWords({0})}})));
    EXPECT_TRUE(ReadStream(0x6003, 2).empty());
}

TEST_F(ModelBloatTest, TypeFiveFilesCopyTheirEmbeddedFilesOnTheSecondCall) {
    const Bytes image = {1, 2, 3}, file = {4, 5};
    const Bytes packed =
        PackContainer(5, {{3001, PackedSkeleton(ROTATIONS, {})}, {4003, image}, {4010, file}});
    void* state = nullptr;
    EXPECT_TRUE(Bloat(0x7001, packed, &state));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(ReadStream(0x7001, 1).empty());
    EXPECT_FALSE(ReadStream(0x7001, 2).empty());
    EXPECT_TRUE(MdlBloat(0x7001, uint32_t(packed.size()), packed.data(), &state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(ReadStream(0x7001, 1), image);
    EXPECT_EQ(ReadStream(0x7001, 12), file);
    // Without a state one call does both.
    EXPECT_TRUE(Bloat(0x7002, packed));
    EXPECT_EQ(ReadStream(0x7002, 12), file);
    // The interface-texture loader copies them on its own.
    m_archive.Put(0x7003, std::string(packed.begin(), packed.end()));
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(0x7003));
    EXPECT_EQ(ReadStream(0x7003, 1), image);
    EXPECT_TRUE(ReadStream(0x7003, 2).empty());
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x7004));
    EXPECT_TRUE(m_log.Contains("IMdlDecompUnpackUiImpostor: unable to lock file 7004"));
}

// A stream the disk refuses fails the expansion and the copy of the embedded files alike.
TEST_F(ModelBloatTest, AStreamTheDiskRefusesFailsTheExpansion) {
    const Bytes packed =
        PackContainer(5, {{3001, PackedSkeleton(ROTATIONS, {})}, {4003, Bytes{1, 2, 3}}, {4010, Bytes{4}}});
    m_archive.Put(0x7005, std::string(packed.begin(), packed.end()));
    OsSyscallFailNth(OS_SYSCALL_PWRITE, 1, ENOSPC, true);
    const uint32_t bloated = MdlBloat(0x7005, uint32_t(packed.size()), packed.data(), nullptr);
    const bool unpacked = IMdlDecompUnpackUiImpostor(0x7005);
    OsSyscallReset();
    EXPECT_EQ(0u, bloated);
    EXPECT_FALSE(unpacked);
    EXPECT_EQ(1u, MdlBloat(0x7005, uint32_t(packed.size()), packed.data(), nullptr));
}

TEST_F(ModelBloatTest, ClothGetsACoarseLevelThatHangsFromItsLocks) {
    const Bytes cloth = PackedCloth(6, 0, true);
    const Bytes packed = PackContainer(
        2, {{3000, PackedGeometry({PackedGrid(1, 0)}, 0, 0, cloth)}, {3001, PackedSkeleton(ROTATIONS, {})}});
    ASSERT_TRUE(Bloat(0x8001, packed));
    const Bytes chunk = Chunk(ReadStream(0x8001, 2), MODEL_CHUNK_GEOMETRY);
    CModelGeometry geometry;
    // The loader sizes every record from its header: the whole section must add up.
    ASSERT_EQ(ModelReadGeometry(&geometry, chunk.data(), chunk.size()), 0u);
    ASSERT_EQ(geometry.m_clothCount, 1u);
    const uint8_t* r = geometry.m_cloth.Ptr() + geometry.m_clothOffsets[0];
    const ClothHeader h = ReadClothHeader(r);
    EXPECT_EQ(h.flags & 0x02, 0);
    EXPECT_EQ(h.vertices, 49u);
    EXPECT_EQ(h.locks, 7u);
    EXPECT_EQ(h.weights, 42u);
    EXPECT_LT(h.coarseVertices, h.vertices);
    EXPECT_GT(h.coarseIndices, 0u);
    // (72 - 36) / 2 collapses, each taking at least one triangle.
    EXPECT_LE(h.coarseIndices, h.fullIndices - 18 * 3);
    EXPECT_GT(h.springs1, h.springs2);
    // Locked vertices keep their numbers and places; the coarse list uses a prefix of the rest.
    const uint8_t* vertices = r + 46 + 4 * 7;
    for (uint32_t i = 0; i < 7; ++i) {
        float p[3];
        memcpy(p, vertices + i * 20, 12);
        EXPECT_EQ(p[0], float(i) * 10);
        EXPECT_EQ(p[2], 0.0f);
    }
    const uint8_t* coarse =
        r + 46 + 4 * 7 + 49 * 20 + h.fullIndices * 2 + h.weights * 4 + 8 * (h.springs1 + h.springs2);
    for (uint32_t i = 0; i < h.coarseIndices; ++i) {
        uint16_t index;
        memcpy(&index, coarse + i * 2, 2);
        EXPECT_LT(index, h.coarseVertices);
    }
    // Barycentric weights of the dropped vertices add up to one.
    const uint8_t* weights = coarse + h.coarseIndices * 2;
    for (uint32_t d = 0; d < h.vertices - h.coarseVertices; ++d) {
        float w[3];
        memcpy(w, weights + d * 12, 12);
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f);
    }
}

TEST(ModelBloatCloth, AllLockedAndUnweightedRecords) {
    struct Case {
        uint32_t locked;
        bool weights;
        uint8_t flags;
        uint32_t springs1, weightCount;
        bool coarse;
    } cases[] = {
        {9, false, 0, 0, 0, false},  // every vertex locked: no coarse level, no springs
        {3, false, 0, 22, 0, true},  // no weights: none written, whatever L is
        {3, true, 0x02, 22, 6, false},
        {0, false, 0, 24, 0, false},  // nothing locked: the coarse level cannot hang from anything
    };
    for (const Case& c : cases) {
        const Bytes cloth = PackedCloth(2, c.flags, c.weights, c.locked);
        uint8_t header[8];
        const uint32_t words[2] = {uint32_t(cloth.size()), 1};
        memcpy(header, words, 8);
        TArray<uint8_t> out;
        ASSERT_TRUE(MdlDecompCloth(header, cloth.data(), &out));
        const ClothHeader h = ReadClothHeader(out.Ptr());
        EXPECT_EQ((h.flags & 0x02) == 0, c.coarse) << c.locked;
        EXPECT_EQ(h.weights, c.weightCount) << c.locked;
        // Four quads: 16 edges and 8 bend pairs across the inner edges, less those between locks.
        if (!c.coarse) {
            EXPECT_EQ(h.springs2, 0u);
        }
        EXPECT_EQ(h.springs1, c.springs1) << c.locked;
    }
}

TEST(ModelBloatCloth, ValidationFindsTheFirstEdgeNotHangingFromALock) {
    Testing::LogCapture log;
    const uint16_t connected[] = {0, 1, 2, 1, 3, 2};
    EXPECT_TRUE(MdlClothValidate(4, 6, connected, 1));
    const uint16_t island[] = {0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(MdlClothValidate(6, 6, island, 1));
    ASSERT_EQ(log.Count(LOG_ERROR), 1u);
    EXPECT_TRUE(log.Contains("Cloth edge (3, 4) is not connected to a locked vertex."));
    // A locked vertex that no triangle uses, no lock at all, an index past the vertices: false.
    EXPECT_FALSE(MdlClothValidate(4, 6, connected, 4 + 1));
    EXPECT_FALSE(MdlClothValidate(4, 6, connected, 0));
    const uint16_t past[] = {0, 1, 9};
    EXPECT_FALSE(MdlClothValidate(4, 3, past, 1));
}

TEST(ModelBloatCloth, MalformedRecordsFail) {
    Bytes cloth = PackedCloth(2, 0, true);
    uint8_t header[8];
    auto run = [&](const Bytes& bytes, uint32_t size) {
        const uint32_t words[2] = {size, 1};
        memcpy(header, words, 8);
        TArray<uint8_t> out;
        return MdlDecompCloth(header, bytes.data(), &out);
    };
    EXPECT_TRUE(run(cloth, uint32_t(cloth.size())));
    EXPECT_FALSE(run(cloth, uint32_t(cloth.size()) - 1));
    Bytes longer = cloth;
    longer.push_back(0);
    EXPECT_FALSE(run(longer, uint32_t(longer.size())));
    Bytes badIndex = cloth;
    const size_t indices = 31 + 3 * 4 + 9 * 20;
    badIndex[indices] = 9;
    EXPECT_FALSE(run(badIndex, uint32_t(badIndex.size())));
    Bytes lockedWeight = cloth;
    lockedWeight[lockedWeight.size() - 3] = 0;  // a weight on locked vertex 0
    lockedWeight[lockedWeight.size() - 2] = 0;
    EXPECT_FALSE(run(lockedWeight, uint32_t(lockedWeight.size())));
}

namespace ModelBloatTesting {

struct ThreadJob {
    uint32_t fileId;
    const Bytes* packed;
    uint32_t results;
};

uint32_t ExpandOnThread(HExeThread* thread) {
    ThreadJob* job = reinterpret_cast<ThreadJob*>(thread->param);
    for (int i = 0; i < 4; ++i)
        job->results += MdlBloat(job->fileId, uint32_t(job->packed->size()), job->packed->data(), nullptr);
    return 0;
}

}  // namespace ModelBloatTesting

// Expansion keeps its working state in each call: two threads expanding different models at once
// write the bytes a single-threaded run writes.
TEST_F(ModelBloatTest, ConcurrentExpansionsMatchASingleThreadedRun) {
    const Bytes models[2] = {
        PackContainer(2,
                      {{3000, PackedGeometry({PackedGrid(8, 0, 10)}, 50.0f, 90.0f, PackedCloth(5, 0, true))},
                       {3001, PackedSkeleton(ROTATIONS, {{300, 12, 0, 1}})}}),
        PackContainer(2, {{3000, PackedGeometry({PackedGrid(7, 0x20), PackedGrid(5, 0)}, 30.0f, 0.0f)},
                          {3001, PackedSkeleton(ROTATIONS, {})}})};
    Bytes expected[2][2];
    for (uint32_t m = 0; m < 2; ++m) {
        ASSERT_TRUE(Bloat(0x9100 + m, models[m]));
        expected[m][0] = ReadStream(0x9100 + m, 2);
        expected[m][1] = ReadStream(0x9100 + m, MODEL_STREAM_COLLISION);
        ASSERT_FALSE(expected[m][0].empty());
    }
    ThreadJob jobs[2] = {{0x9200, &models[0], 0}, {0x9201, &models[1], 0}};
    HThread threads[2];
    for (uint32_t m = 0; m < 2; ++m) {
        m_archive.Put(jobs[m].fileId, std::string(models[m].begin(), models[m].end()));
        threads[m] = ThreadCreate(&ExpandOnThread, reinterpret_cast<uintptr_t>(&jobs[m]), u"MdlExpand");
        ASSERT_NE(threads[m], nullptr);
    }
    for (HThread thread : threads)
        EXPECT_TRUE(ThreadWait(thread, 60000));
    for (uint32_t m = 0; m < 2; ++m) {
        EXPECT_EQ(jobs[m].results, 4u);
        EXPECT_EQ(ReadStream(jobs[m].fileId, 2), expected[m][0]) << m;
        EXPECT_EQ(ReadStream(jobs[m].fileId, MODEL_STREAM_COLLISION), expected[m][1]) << m;
    }
}

// An animation file of the same skeleton adds its own sequences; an id the model has stays the
// model's. Missing, mismatched and repeated files are left out with their lines.
TEST_F(ModelBloatTest, AnimationFilesCombineWithTheModelsSkeleton) {
    // The animation file: sequences 12 and 13, both expanded before the model that names them.
    ASSERT_TRUE(Bloat(0xA001, PackContainer(2, {{3001, PackedSkeleton(ROTATIONS, {}, {12, 13})}})));
    // A file of another skeleton identity.
    Bytes other = PackedSkeleton(ROTATIONS, {}, {14, 15});
    other[0x0C] = 9;
    ASSERT_TRUE(Bloat(0xA002, PackContainer(2, {{3001, other}})));
    auto names = [](std::initializer_list<uint32_t> ids) {
        Bytes chunk = PackWords({1, uint32_t(ids.size())});
        for (uint32_t id : ids) {
            char16_t path[3];
            MakeArchiveFilePath(id, path);
            for (int i = 0; i < 3; ++i)
                PackU16(&chunk, i < 2 ? path[i] : 0);
        }
        return chunk;
    };
    const Bytes packed = PackContainer(2, {{3001, PackedSkeleton(ROTATIONS, {{40, 13, 0, 1}})},
                                           {3005, names({0xA001, 0xA003, 0xA002, 0xA001})}});
    ASSERT_TRUE(Bloat(0xA010, packed));
    EXPECT_TRUE(m_log.Contains("MdlBloat: unable to find anim file 0xa003"));
    EXPECT_TRUE(m_log.Contains("MdlBloat: Model signatures differ"));
    const Bytes bloated = ReadStream(0xA010, 2);
    const Bytes chunk = Chunk(bloated, MODEL_CHUNK_SKELETON);
    CModelSkeleton skeleton;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, uint32_t(bloated.size()), bloated.data());
    ASSERT_TRUE(ModelReadStringList(riff, MODEL_CHUNK_ANIM_SOURCES, &skeleton.m_sourcePaths));
    RiffClose(riff);
    EXPECT_EQ(skeleton.m_sourcePaths.count, 1u);
    ASSERT_EQ(ModelReadSkeleton(&skeleton, chunk.data(), chunk.size()), 0u);
    ASSERT_EQ(skeleton.m_seqCount, 3u);
    const uint32_t ids[3] = {11, 12, 13}, lineage[3] = {0, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(skeleton.m_sequences[i].id, ids[i]);
        EXPECT_EQ(skeleton.m_sequences[i].lineage, lineage[i]);
    }
    // The file's sequence 12 spans its two events: renumbered after the model's.
    EXPECT_EQ(skeleton.m_eventTimes.Count(), 2u);
    EXPECT_EQ(skeleton.m_sequences[2].markerCount, 0u);
    // The sound record of sequence 13 resolves against the combined list.
    ASSERT_EQ(skeleton.m_soundEventCount, 1u);
    uint32_t index;
    memcpy(&index, skeleton.m_sounds.Ptr(), 4);
    EXPECT_EQ(index, 2u);
    // The accepted file is listed once for the loader.
    const Bytes list = Chunk(bloated, MODEL_CHUNK_ANIM_SOURCES);
    ASSERT_GE(list.size(), 4u);
    uint32_t count;
    memcpy(&count, list.data(), 4);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(m_log.Contains("failed to combine skeleton"));
}

// A missing collision stream is made again from the packed file, once.
TEST_F(ModelBloatTest, CollisionDataOfAnArchiveModelIsRebuiltWhenMissing) {
    const Bytes packed = PackContainer(2, {{3000, PackedGeometry({PackedGrid(1, 0)}, 0, 0)},
                                           {3001, PackedSkeleton(ROTATIONS, {})},
                                           {3007, PackWords({1, 1, 2, 1, 1, 2, 3, 4})}});
    m_archive.Put(0xB001, std::string(packed.begin(), packed.end()));
    char16_t path[3];
    MakeArchiveFilePath(0xB001, path);
    const std::u16string name(path, 2);
    uint32_t error = 7;
    HFile file = ModelLoadCollision(name.c_str(), &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0u);
    uint32_t geometryFlags = 0, skeletonFlags = 0;
    TArray<ModelCollisionRecord> cylinders, planes;
    ModelCollisionReadInfo(file, &skeletonFlags, &geometryFlags, nullptr, &cylinders);
    TArray<uint32_t> flags, counts;
    ModelCollisionReadPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    EXPECT_EQ(geometryFlags, 0x1234u);
    EXPECT_EQ(skeletonFlags, 0x77u);
    EXPECT_EQ(cylinders.Count(), 1u);
    ASSERT_EQ(flags.Count(), 1u);
    EXPECT_EQ(flags[0], 14u);
    // Nothing to rebuild from: logged, null.
    MakeArchiveFilePath(0xB002, path);
    const std::u16string missing(path, 2);
    EXPECT_EQ(ModelLoadCollision(missing.c_str(), &error), nullptr);
    EXPECT_TRUE(m_log.Contains("Model: collision data for model file '0x00b002' could not be opened"));
}

// The remaining skeleton sections in packed order: wide sound records, an 8-byte key track,
// texture transforms with delta-delta times, 5-byte keys, paired tables widened from bytes to
// words and a visibility track, each landing where the run-time reader takes it.
TEST_F(ModelBloatTest, EverySkeletonSectionReachesTheReader) {
    Bytes s(44, 0);
    const uint32_t version = 38, flags = 0x10 | 0x200 | 0x40 | 0x20 | 0x2000 | 0x8000 | 0x80, sequences = 1;
    memcpy(s.data(), &version, 4);
    memcpy(s.data() + 0x08, &flags, 4);
    memcpy(s.data() + 0x18, &sequences, 4);
    PackU32(&s, 1);  // one bone without keys
    PackU32(&s, 0);
    s.insert(s.end(), 16 + 6, 0);
    PackU32(&s, 5);  // sequence 5
    PackU32(&s, 0);
    PackU32(&s, 1000);
    s.push_back(0);
    s.push_back(0);
    PackF32(&s, 1.0f);
    PackU32(&s, 0);
    PackU32(&s, 0x10001);  // one sound record, already 21 bytes
    PackU32(&s, 1);        // and one 12-byte record after the events
    PackU32(&s, 77);
    PackU32(&s, 5);
    PackU16(&s, 0);
    s.push_back(3);
    PackF32(&s, 0.25f);
    for (int16_t o : {1, 2, 3})
        PackBytes(&s, &o, 2);
    s.insert(s.end(), 12, 0xEE);
    PackU32(&s, 1);  // 0x40: one track of one 8-byte key
    PackU32(&s, 0);
    PackU32(&s, 1);
    PackU32(&s, 10);
    PackU32(&s, 20);
    PackU32(&s, 1);  // 0x20: one texture transform with two translation keys
    PackU32(&s, 9);
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u})
        PackU32(&s, w);
    PackU16(&s, 2);
    PackU16(&s, 0);
    EncodeDeltaDelta(&s, {100, 250});
    for (int i = 0; i < 6; ++i)
        PackF32(&s, float(i));
    PackU32(&s, 1);  // 0x2000: one track of two 5-byte keys
    PackU32(&s, 0);
    PackU32(&s, 2);
    s.insert(s.end(), 10, 0x11);
    PackU32(&s, 2);  // 0x8000: two values, two first bytes, two second bytes
    PackU32(&s, 1000);
    PackU32(&s, 2000);
    for (uint8_t b : {1, 2, 3, 4})
        s.push_back(b);
    PackU32(&s, 1);  // 0x80: one visibility track of two keys
    for (uint32_t w : {0u, 2u, 0u, 0u, 50u})
        PackU32(&s, w);
    ASSERT_TRUE(Bloat(0xC001, PackContainer(2, {{3001, s}})));
    const Bytes chunk = Chunk(ReadStream(0xC001, 2), MODEL_CHUNK_SKELETON);
    CModelSkeleton skeleton;
    ASSERT_EQ(ModelReadSkeleton(&skeleton, chunk.data(), chunk.size()), 0u);
    EXPECT_EQ(skeleton.m_soundEventCount, 1u);
    EXPECT_EQ(skeleton.m_sounds.Count(), 22u + 12u);
    EXPECT_EQ(skeleton.m_texTransformCount, 1u);
    uint32_t times[2];
    memcpy(times, skeleton.m_texTransforms.Ptr() + 20 + 4, 8);
    EXPECT_EQ(times[0], 100u);
    EXPECT_EQ(times[1], 250u);
    EXPECT_EQ(skeleton.m_keyTableCounts[0], 1u);
    EXPECT_EQ(skeleton.m_keyTableCounts[3], 1u);
    ASSERT_EQ(skeleton.m_paired.Count(), 24u);
    uint32_t row[2];
    memcpy(row, skeleton.m_paired.Ptr() + 8 + 8, 8);
    EXPECT_EQ(row[0], 2u);
    EXPECT_EQ(row[1], 4u);
    EXPECT_EQ(skeleton.m_visTrackCount, 1u);
}

// Plain animation file names are relative to the file that names them, are listed for the loader
// relative to the top model, and take part only beside a model that has a place on disk.
TEST_F(ModelBloatTest, PlainAnimationFilesResolveBesideTheFileThatNamesThem) {
    auto Refusals = [this] {
        size_t count = 0;
        for (const LogLine& line : m_log.Lines())
            count += line.text.find("failed to combine skeleton") != std::string::npos;
        return count;
    };
    auto names = [](std::initializer_list<const char16_t*> list) {
        Bytes chunk = PackWords({1, uint32_t(list.size())});
        for (const char16_t* name : list)
            for (size_t i = 0; i <= std::char_traits<char16_t>::length(name); ++i)
                PackU16(&chunk, name[i]);
        return chunk;
    };
    ASSERT_TRUE(Bloat(0xA101, PackContainer(2, {{3001, PackedSkeleton(ROTATIONS, {}, {12, 13})}})));
    ASSERT_TRUE(Bloat(0xA102, PackContainer(2, {{3001, PackedSkeleton(ROTATIONS, {}, {14, 15})}})));
    TempDir dir;
    std::filesystem::create_directories(dir.File("anims/deeper"));
    // A plain file is its own bloated and packed form: the skeleton and the names it passes on.
    const Bytes first =
        PackContainer(2, {{MODEL_CHUNK_SKELETON, Chunk(ReadStream(0xA101, 2), MODEL_CHUNK_SKELETON)},
                          {3005, names({u"deeper/b.mdl", u"a.mdl"})}});
    const Bytes second =
        PackContainer(2, {{MODEL_CHUNK_SKELETON, Chunk(ReadStream(0xA102, 2), MODEL_CHUNK_SKELETON)}});
    WriteFileBytes(dir.File("anims/a.mdl"), first);
    WriteFileBytes(dir.File("anims/deeper/b.mdl"), second);
    const std::u16string model = Wide(dir.File("model.mdl"));
    const std::u16string absolute = Wide(dir.File("anims/a.mdl"));
    const Bytes list = names({u"anims/a.mdl", absolute.c_str()});
    const Bytes skeleton = PackedSkeleton(ROTATIONS, {});

    MdlSkeletonOutput out;
    ASSERT_TRUE(MdlBloatSkeleton(skeleton.data(), uint32_t(skeleton.size()),
                                 {model.c_str(), list.data(), uint32_t(list.size())}, &out));
    // The nested name lands below the first file's folder; the first file naming itself and
    // the absolute name are refused.
    Bytes expected = PackWords({2});
    for (const char16_t* name : {u"anims/a.mdl", u"anims/deeper/b.mdl"})
        for (size_t i = 0; i <= std::char_traits<char16_t>::length(name); ++i)
            PackU16(&expected, name[i]);
    EXPECT_EQ(Bytes(out.animNames.begin(), out.animNames.end()), expected);
    EXPECT_EQ(Refusals(), 2u);

    // Beside a model in the archive a plain name has no place.
    m_log.Clear();
    MdlSkeletonOutput archived;
    const char16_t archivePath[3] = {u'\x10', u'\x20', 0};
    ASSERT_TRUE(MdlBloatSkeleton(skeleton.data(), uint32_t(skeleton.size()),
                                 {archivePath, list.data(), uint32_t(list.size())}, &archived));
    EXPECT_EQ(archived.animNames.Count(), 0u);
    EXPECT_EQ(Refusals(), 2u);
}

// A relative name joins the folder of the file that names it with "." and ".." folded, so one file
// has one name; a ".." above the root is refused.
TEST(ModelPaths, JoinsFoldDotSegmentsAndRefuseClimbingAboveTheRoot) {
    struct Case {
        const char16_t* path;
        bool ok;
        const char16_t* folded;
    };
    const Case folds[] = {
        {u"/d/x/../a.mdl", true, u"/d/a.mdl"},
        {u"/d/./x/./a.mdl", true, u"/d/x/a.mdl"},
        {u"d/x/../../a.mdl", true, u"a.mdl"},
        {u"C:\\m\\..\\a.mdl", true, u"C:\\a.mdl"},
        {u"/d//x/a", true, u"/d/x/a"},
        {u"/d/x/..", true, u"/d/"},
        {u"a/b/c", true, u"a/b/c"},
        {u"..a/b..", true, u"..a/b.."},
        {u"", true, u""},
        {u"/..", false, u""},
        {u"/d/../..", false, u""},
        {u"d/../../a", false, u""},
        {u"C:..", false, u""},
    };
    for (const Case& c : folds) {
        TArray<char16_t> out;
        EXPECT_EQ(ModelFoldPath(c.path, &out), c.ok) << Testing::Utf8(c.path);
        EXPECT_EQ(std::u16string(out.Ptr()), std::u16string(c.folded)) << Testing::Utf8(c.path);
    }

    Testing::LogCapture log;
    TArray<char16_t> out;
    EXPECT_TRUE(ModelResolvePath(u"/m/models/x.mdl", u"../tex/./a.blp", &out));
    EXPECT_EQ(std::u16string(out.Ptr()), u"/m/tex/a.blp");
    // Only joins fold: an absolute name stands as written.
    EXPECT_TRUE(ModelResolvePath(u"/m/x.mdl", u"/a/../b", &out));
    EXPECT_EQ(std::u16string(out.Ptr()), u"/a/../b");
    EXPECT_FALSE(ModelResolvePath(u"/m/x.mdl", u"../../a.blp", &out));
    EXPECT_EQ(std::u16string(out.Ptr()), u"");
    EXPECT_TRUE(log.Contains("Model: '../../a.blp' beside '/m/x.mdl' leads above the root"));
}

TEST_F(ModelBloatTest, AnimationFileNamesFoldBeforeTheyAreCompared) {
    ASSERT_TRUE(Bloat(0xA201, PackContainer(2, {{3001, PackedSkeleton(ROTATIONS, {}, {12, 13})}})));
    TempDir dir;
    std::filesystem::create_directories(dir.File("anims/deeper"));
    const Bytes file =
        PackContainer(2, {{MODEL_CHUNK_SKELETON, Chunk(ReadStream(0xA201, 2), MODEL_CHUNK_SKELETON)}});
    WriteFileBytes(dir.File("anims/a.mdl"), file);
    auto names = [](std::initializer_list<std::u16string> list) {
        Bytes chunk = PackWords({1, uint32_t(list.size())});
        for (const std::u16string& name : list)
            for (size_t i = 0; i <= name.size(); ++i)
                PackU16(&chunk, name.c_str()[i]);
        return chunk;
    };
    std::u16string above;
    for (int i = 0; i < 64; ++i)
        above += u"../";
    // One file under three spellings, and a name that climbs out of the file system.
    const Bytes list = names({u"anims/deeper/../a.mdl", u"./anims/a.mdl", u"anims/a.mdl", above + u"a.mdl"});
    const std::u16string model = Wide(dir.File("model.mdl"));
    const Bytes skeleton = PackedSkeleton(ROTATIONS, {});
    MdlSkeletonOutput out;
    ASSERT_TRUE(MdlBloatSkeleton(skeleton.data(), uint32_t(skeleton.size()),
                                 {model.c_str(), list.data(), uint32_t(list.size())}, &out));
    Bytes expected = PackWords({1});
    for (char16_t c : std::u16string(u"anims/a.mdl"))
        PackU16(&expected, c);
    PackU16(&expected, 0);
    EXPECT_EQ(Bytes(out.animNames.begin(), out.animNames.end()), expected);
    size_t refusals = 0;
    for (const LogLine& line : m_log.Lines())
        refusals += line.text.find("failed to combine skeleton") != std::string::npos;
    EXPECT_EQ(refusals, 3u);
    EXPECT_TRUE(m_log.Contains("leads above the root"));
}

// Every sequence of a packed skeleton keeps its own events (a walk's two footfalls beside an
// idle without any), in seconds from its start once loaded.
TEST_F(ModelBloatTest, EachSequenceKeepsItsOwnEvents) {
    const Bytes packed = PackContainer(
        2, {{3001, Testing::PackedSkeletonEvents(
                       ROTATIONS, {}, {{11, {{1, 40000}}}, {12, {}}, {13, {{2, 25000}, {6, 75000}}}})}});
    ASSERT_TRUE(Bloat(0x4322, packed));
    const Bytes skeletonChunk = Chunk(ReadStream(0x4322, 2), MODEL_CHUNK_SKELETON);
    CModelSkeleton skeleton;
    ASSERT_EQ(ModelReadSkeleton(&skeleton, skeletonChunk.data(), skeletonChunk.size()), 0u);
    ASSERT_EQ(skeleton.m_seqCount, 3u);
    const std::vector<std::vector<std::pair<uint32_t, float>>> expected = {
        {{1, 0.4f}}, {}, {{2, 0.25f}, {6, 0.75f}}};
    for (uint32_t i = 0; i < 3; ++i) {
        const ModelSequence& q = skeleton.m_sequences[i];
        ASSERT_EQ(q.markerCount, expected[i].size()) << i;
        for (uint32_t k = 0; k < q.markerCount; ++k) {
            EXPECT_EQ(skeleton.m_eventIds[q.firstMarker + k], expected[i][k].first) << i;
            EXPECT_NEAR(skeleton.m_eventTimes[q.firstMarker + k], expected[i][k].second, 1e-5f) << i;
        }
    }
}

// A packed skeleton's link points reach the reader whole, carried by the bone whose flag word
// counts them.
TEST_F(ModelBloatTest, LinkPointsOfAPackedSkeletonReachTheReader) {
    const Bytes packed =
        PackContainer(2, {{3001, Testing::PackedSkeletonEvents(ROTATIONS, {}, {{11, {}}}, {}, 0,
                                                               {{0x5F19EA9B, 13, 0, -34}, {0x2AE38F, -13, 0, -34}})}});
    ASSERT_TRUE(Bloat(0x4323, packed));
    const Bytes skeletonChunk = Chunk(ReadStream(0x4323, 2), MODEL_CHUNK_SKELETON);
    CModelSkeleton skeleton;
    ASSERT_EQ(ModelReadSkeleton(&skeleton, skeletonChunk.data(), skeletonChunk.size()), 0u);
    ASSERT_EQ(skeleton.m_linkPointCount, 2u);
    const float expected[2][3] = {{13, 0, -34}, {-13, 0, -34}};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(i ? 0x2AE38Fu : 0x5F19EA9Bu, skeleton.m_linkPoints[i * 6]);
        float position[3];
        memcpy(position, skeleton.m_linkPoints.Ptr() + i * 6 + 1, 12);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(expected[i][a], position[a]) << i;
        EXPECT_EQ(0u, skeleton.m_linkPoints[i * 6 + 4]) << "on the one bone";
    }
}
