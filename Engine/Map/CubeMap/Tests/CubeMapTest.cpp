// The cube-map chunk reader, the nearest-sample lookup and its fallbacks.
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Testing/FeatureChunkWriter.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

namespace {

CCubeMap* LoadCube(const Testing::Bytes& bytes) {
    return CubeMapLoad(uint32_t(bytes.size()), bytes.data(), u"");
}

Testing::CubeMapSampleFixture Sample(float x, float y, float z, uint32_t flags = 0) {
    Testing::CubeMapSampleFixture s;
    s.x = x;
    s.y = y;
    s.z = z;
    s.flags = flags;
    // Square faces of 8 texels, which the loader accepts; a test that needs a bad image replaces
    // this one.
    s.image = Testing::DdsCube(8, 8, 4);
    return s;
}

TEST(CubeMap, NearestSampleWinsAndTheFirstOfEqualOnes) {
    Testing::PropScope scope;
    Testing::CubeMapChunkWriter w;
    w.samples = {Sample(0, 0, 0, 1), Sample(100, 0, 0), Sample(-100, 0, 0), Sample(0, 500, 0)};
    CCubeMap* cube = LoadCube(w.Save());
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->samples.Count(), 4u);
    EXPECT_EQ(cube->samples[3].y, 500.0f);
    // Squared distances: 100 to sample 0 against 8100 to sample 1.
    EXPECT_EQ(CubeMapFind(cube, Vec3{10, 0, 0}), cube->samples[0].texture);
    // Here sample 1 is at 425 and sample 0 at 6425.
    EXPECT_EQ(CubeMapFind(cube, Vec3{80, 5, 0}), cube->samples[1].texture);
    EXPECT_EQ(CubeMapFind(cube, Vec3{0, 400, 0}), cube->samples[3].texture);
    // (0, 0) lies as near to sample 1 as to sample 2 at x = +-50: the one stored first.
    EXPECT_EQ(CubeMapFind(cube, Vec3{50, 0, 0}), cube->samples[0].texture);
    // The 10000 that 100 units along x add is lost in float rounding near 1e12, so samples 0, 1
    // and 2 tie and the first wins.
    EXPECT_EQ(CubeMapFind(cube, Vec3{0, -1e6f, 0}), cube->samples[0].texture);
    // Sample 0 is marked global: kind 1 gives a duplicate, kind 0 nothing.
    HGrTextureCube global = CubeMapGetSampleTexture(cube, 1);
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global, cube->samples[0].texture);
    // The duplicate is a handle of its own and is closed apart from the container's.
    GrTextureCubeClose(global);
    EXPECT_EQ(CubeMapGetSampleTexture(cube, 0), nullptr);
    EXPECT_EQ(CubeMapGetSampleTexture(nullptr, 1), nullptr);
    CubeMapDestroy(cube);
    // The same samples with the flag cleared: sample 0 still has a texture, yet kind 1 gives
    // nothing.
    w.samples[0].flags = 0;
    cube = LoadCube(w.Save());
    EXPECT_EQ(CubeMapGetSampleTexture(cube, 1), nullptr);
    CubeMapDestroy(cube);
}

TEST(CubeMap, WithoutSamplesOneGreyFallbackIsMadeOnce) {
    Testing::PropScope scope;
    CCubeMap* cube = CubeMapCreate();
    HGrTextureCube a = CubeMapFind(cube, Vec3{0, 0, 0});
    ASSERT_NE(a, nullptr);
    // Without samples the position plays no part, so the same handle comes back.
    EXPECT_EQ(CubeMapFind(cube, Vec3{9e9f, 1, 2}), a);
    EXPECT_EQ(CubeMapGetSampleTexture(cube, 1), nullptr);
    CubeMapDestroy(cube);
    // A chunk with no samples is valid and loads as an empty container, not as null.
    cube = LoadCube(Testing::CubeMapChunkWriter{}.Save());
    ASSERT_NE(cube, nullptr);
    EXPECT_NE(CubeMapFind(cube, Vec3{0, 0, 0}), nullptr);
    CubeMapDestroy(cube);
}

TEST(CubeMap, BadImagesKeepTheirPlaceAndBrokenChunksFail) {
    Testing::PropScope scope;
    Testing::LogCapture log;
    Testing::CubeMapChunkWriter w;
    w.samples = {Sample(0, 0, 0), Sample(10, 0, 0), Sample(20, 0, 0), Sample(30, 0, 0)};
    // Three ways to be undecodable: bytes that are no image, faces of 8 by 4, and no bytes at all.
    // The chunk around them still loads.
    w.samples[1].image = {1, 2, 3, 4, 5};
    w.samples[2].image = Testing::DdsCube(8, 4, 1);  // faces not square
    w.samples[3].image.clear();
    CCubeMap* cube = LoadCube(w.Save());
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->samples.Count(), 4u);
    // Squared distances are 1 to sample 1, 81 to sample 2 and 121 to sample 0: the one-colour cube
    // takes part in the lookup like any other.
    EXPECT_EQ(CubeMapFind(cube, Vec3{11, 0, 0}), cube->samples[1].texture);
    EXPECT_NE(cube->samples[1].texture, nullptr);
    size_t failures = 0;
    // Each matching line adds 1, so the three bad images must give exactly three lines.
    for (const Testing::LogLine& line : log.Lines())
        failures += line.text.find("Failed to load cubeMap sample cube texture data.") != std::string::npos &&
                    line.severity == 2;
    EXPECT_EQ(failures, 3u);
    CubeMapDestroy(cube);

    // mend spoils one field of a writer that otherwise holds two good samples, so an unexpected
    // load points to the one check that let it through.
    struct Case {
        const char* name;
        void (*mend)(Testing::CubeMapChunkWriter*);
    };
    const Case cases[] = {
        {"version 1", [](Testing::CubeMapChunkWriter* c) { c->version = 1; }},
        {"signature", [](Testing::CubeMapChunkWriter* c) { c->signature = 0x45425544; }},
        {"sample tag", [](Testing::CubeMapChunkWriter* c) { c->samplesTag = 1; }},
        {"no end", [](Testing::CubeMapChunkWriter* c) { c->writeEnd = false; }},
        {"end tag", [](Testing::CubeMapChunkWriter* c) { c->endTag = 254; }},
        {"count past the end", [](Testing::CubeMapChunkWriter* c) { c->sampleCount = 3; }},
        {"image past the end", [](Testing::CubeMapChunkWriter* c) { c->samples[1].dataBytes = 0xFFFFFFF0u; }},
    };
    for (const Case& c : cases) {
        Testing::CubeMapChunkWriter broken;
        broken.samples = {Sample(0, 0, 0), Sample(1, 1, 1)};
        c.mend(&broken);
        EXPECT_EQ(LoadCube(broken.Save()), nullptr) << c.name;
    }
    // Every length short of the full chunk must fail, even one that cuts off just the last byte,
    // since the loader insists on the end tag.
    const Testing::Bytes good = Testing::CubeMapChunkWriter{}.Save();
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(CubeMapLoad(uint32_t(n), good.data(), nullptr), nullptr) << n;
    // Null data is refused before a byte is read.
    EXPECT_EQ(CubeMapLoad(0, nullptr, nullptr), nullptr);
}

}  // namespace
