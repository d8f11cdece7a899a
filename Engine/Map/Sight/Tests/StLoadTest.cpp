/*
 * Checks the binary form of the line-of-sight layer: the bytes a build writes, what bloating a
 * stripped chunk appends, which chunks the loader refuses, and how placement states change what
 * blocks a line. Built chunks come from a CScene. Broken ones start as a small valid HandMade
 * layer whose node, placement and model blocks are edited before Chunk joins them. Both kinds go
 * through LoadChunk, and a CSight it returns has to be released with StDestroy.
 */
#include "Engine/Map/Sight/Tests/StScene.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace SightTesting;
using Testing::SightBits;
using Testing::SightPutF32;
using Testing::SightPutPlacement;
using Testing::SightPutU32;
using Testing::SightWords;

namespace {

constexpr float IDENTITY[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// A model at offset 0 of one solid (offset 8) with these flags and a unit box's six planes.
std::vector<uint8_t> BoxModel(uint32_t flags, uint32_t planeCount = 6) {
    // The words are the solid count, the solid's offset from the start of the model block, then
    // its flags and plane count. All six planes are written whatever planeCount says, so 0 or 7
    // gives a count that disagrees with the data while the size stays 16 + 6 * 16 = 112 bytes.
    std::vector<uint8_t> models = SightWords({1, 8, flags, planeCount});
    for (const Testing::SightPlane& plane : Testing::SightBox(-1, -1, -1, 1, 1, 1))
        for (float v : plane)
            SightPutF32(&models, v);
    return models;
}

struct HandMade {
    // A node is two child offsets, the split, an index count and the indices: 16 bytes plus 4 per
    // index. Zero in both child offsets means no children.
    std::vector<uint8_t> nodes = SightWords({0, 0, SightBits(0.0f), 1, 0});
    std::vector<uint8_t> placements;
    std::vector<uint8_t> models = BoxModel(8);
    HandMade() { SightPutPlacement(&placements, 0, IDENTITY, 5); }
    std::vector<uint8_t> Chunk() const { return Testing::SightChunk(nodes, placements, models); }
};

CSight* LoadChunk(const std::vector<uint8_t>& chunk) {
    return StLoad(ST_MAP_RECT, ST_MAP_RECT, chunk.data(), uint32_t(chunk.size()));
}

}  // namespace

TEST(SightChunk, BuiltLayerHasTheChunkLayoutByteForByte) {
    CScene scene;
    scene.Prop(scene.Box("box.col", 1.0f), Vec3{10, 20, 0}, 7);
    const std::vector<uint8_t> chunk = scene.Bloat();

    // After the magic and the version word come the blocks, each a tag byte, a length word and its
    // bytes: tag 0 for nodes, 1 for placements, 2 for models, and 255 with length 0 as the end.
    // Here that makes 8 + 25 + 61 + 117 + 5 = 216 bytes.
    std::vector<uint8_t> expected = {'T', 'H', 'G', 'S', 2, 0, 0, 0};
    expected.push_back(0);
    SightPutU32(&expected, 20);
    const std::vector<uint8_t> root = SightWords({0, 0, SightBits(0.0f), 1, 0});
    expected.insert(expected.end(), root.begin(), root.end());
    expected.push_back(1);
    SightPutU32(&expected, 56);
    // A placement stores the world-to-model transform, so a prop at (10, 20, 0) is written with
    // -10 and -20.
    const float rows[3][4] = {{1, 0, 0, -10}, {0, 1, 0, -20}, {0, 0, 1, 0}};
    SightPutPlacement(&expected, 0, rows, 7);
    expected.push_back(2);
    SightPutU32(&expected, 112);
    const std::vector<uint8_t> models = BoxModel(8);
    expected.insert(expected.end(), models.begin(), models.end());
    expected.push_back(255);
    SightPutU32(&expected, 0);

    ASSERT_EQ(chunk.size(), expected.size());
    // The transform's zeros may carry either sign: its twelve floats are compared by value.
    const size_t matrixAt = 8 + 5 + 20 + 5 + 4;
    for (size_t i = 0; i < chunk.size(); ++i) {
        if (i >= matrixAt && i < matrixAt + 48) {
            // Compare once per float, at its first byte: 0 and -0 are equal as floats but differ
            // in one byte.
            if ((i - matrixAt) % 4 == 0) {
                EXPECT_EQ(StLoadF32(&chunk[i]), StLoadF32(&expected[i])) << "matrix float at " << i;
            }
            continue;
        }
        EXPECT_EQ(chunk[i], expected[i]) << "byte " << i;
    }
    CSight* sight = LoadChunk(chunk);
    ASSERT_NE(sight, nullptr);
    float fraction = 0.0f;
    // The box's near face is at x = 9 on a segment from 0 to 20, so the line enters at 9 / 20 =
    // 0.45.
    EXPECT_TRUE(StTestLine(sight, Vec3{0, 20, 0}, Vec3{20, 20, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    StDestroy(sight);
}

TEST(SightChunk, StrippedChunkBloatsOnlyWithItsHeaderAndEnd) {
    CScene scene;
    scene.Prop(scene.Box("box.col", 1.0f), Vec3{0, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> stripped;
        bool ok;
        size_t appended;  // bytes the bloat leaves in the buffer
    } cases[] = {
        {"nine bytes", Stripped(), true, 8 + 25 + 61 + 117 + 5},
        {"version 1", {'T', 'H', 'G', 'S', 1, 0, 0, 0, 255}, false, 0},
        {"version 3", {'T', 'H', 'G', 'S', 3, 0, 0, 0, 255}, false, 0},
        {"other magic", {'T', 'H', 'G', 'T', 2, 0, 0, 0, 255}, false, 0},
        {"short header", {'T', 'H', 'G', 'S', 2, 0, 0}, false, 0},
        {"no end", {'T', 'H', 'G', 'S', 2, 0, 0, 0}, false, 8 + 25 + 61 + 117},
        {"other end tag", {'T', 'H', 'G', 'S', 2, 0, 0, 0, 254}, false, 8 + 25 + 61 + 117},
    };
    // A bad header fails before anything is appended. A missing or wrong end is found after the
    // header and three blocks are written, so those cases return false with 8 + 25 + 61 + 117 =
    // 211 bytes already in the buffer: its growth is no sign of success.
    for (const Case& c : cases) {
        Testing::LogCapture log;
        TArray<uint8_t> out;
        out.Add(0xAB);  // what the buffer held before stays
        EXPECT_EQ(StBloat(ST_MAP_RECT, uint32_t(c.stripped.size()), c.stripped.data(), scene.Input(), &out),
                  c.ok)
            << c.what;
        EXPECT_EQ(out.Count(), 1 + c.appended) << c.what;
        EXPECT_EQ(out[0], 0xAB) << c.what;
    }
}

TEST(SightChunk, MalformedChunksFailToLoad) {
    using Edit = std::function<void(HandMade&)>;
    auto words = [](std::initializer_list<uint32_t> w) { return SightWords(w); };
    const uint32_t split = SightBits(0.0f);
    struct Case {
        const char* what;
        Edit edit;
        bool loads;
    } cases[] = {
        {"whole", [](HandMade&) {}, true},
        {"two levels",
         [&](HandMade& h) {
             // The root takes bytes 0 to 15 and its children start at 16 and 36. Both are 20-byte
             // leaves listing placement 0, since a placement may be listed in more than one node.
             h.nodes = words({16, 36, split, 0, 0, 0, split, 1, 0, 0, 0, split, 1, 0});
         },
         true},
        {"no nodes", [&](HandMade& h) { h.nodes.clear(); }, true},
        {"placements of 57 bytes", [](HandMade& h) { h.placements.push_back(0); }, false},
        {"short root",
         [&](HandMade& h) {
             h.nodes = words({0, 0});
         },
         false},
        {"indices past the block",
         [&](HandMade& h) {
             h.nodes = words({0, 0, split, 2, 0});
         },
         false},
        {"index past the placements",
         [&](HandMade& h) {
             h.nodes = words({0, 0, split, 1, 1});
         },
         false},
        {"one child",
         [&](HandMade& h) {
             h.nodes = words({16, 0, split, 0, 0, 0, split, 0});
         },
         false},
        {"child is its parent",
         [&](HandMade& h) {
             h.nodes = words({16, 32, split, 0, 16, 32, split, 0, 0, 0, split, 0});
         },
         false},
        {"child before its parent",
         [&](HandMade& h) {
             h.nodes = words({16, 32, split, 0, 0, 0, split, 0, 16, 16, split, 0});
         },
         false},
        {"both children one node",
         [&](HandMade& h) {
             h.nodes = words({16, 16, split, 0, 0, 0, split, 0});
         },
         false},
        {"a node reached twice",
         [&](HandMade& h) {
             // The offsets all run forward and siblings differ, so those two rules don't catch
             // this one: the nodes at 16 and 32 share the children 48 and 64.
             h.nodes = words(
                 {16, 32, split, 0, 48, 64, split, 0, 48, 64, split, 0, 0, 0, split, 0, 0, 0, split, 0});
         },
         false},
        {"child past the block",
         [&](HandMade& h) {
             h.nodes = words({16, 400, split, 0, 0, 0, split, 0});
         },
         false},
        {"model past the block",
         [&](HandMade& h) {
             h.placements.clear();
             SightPutPlacement(&h.placements, 200, IDENTITY, 5);
         },
         false},
        {"model without solids", [&](HandMade& h) { h.models[0] = 0; }, false},
        {"solid list past the block", [&](HandMade& h) { h.models[0] = 40; }, false},
        {"solid past the block", [&](HandMade& h) { h.models[4] = 200; }, false},
        {"solid without planes", [](HandMade& h) { h.models = BoxModel(8, 0); }, false},
        {"planes past the block", [](HandMade& h) { h.models = BoxModel(8, 7); }, false},
    };
    // The byte edits in the table change the low byte of a little-endian word. models[0] is the
    // solid count, where 40 would need 4 + 40 * 4 = 164 bytes out of 112, and models[4] is the
    // solid's offset.
    for (const Case& c : cases) {
        Testing::LogCapture log;
        HandMade h;
        c.edit(h);
        CSight* sight = LoadChunk(h.Chunk());
        EXPECT_EQ(sight != nullptr, c.loads) << c.what;
        if (!c.loads) {
            EXPECT_TRUE(log.Contains("Sight:")) << c.what;
        }
        // This is null for a refused chunk, which StDestroy accepts.
        StDestroy(sight);
    }

    Testing::LogCapture log;
    const std::vector<uint8_t> whole = HandMade().Chunk();
    // Every proper prefix must be refused, down to length 0, which the assertion tested below lets
    // through even with a null pointer.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(LoadChunk(std::vector<uint8_t>(whole.begin(), whole.begin() + length)), nullptr) << length;
    for (uint32_t version : {1u, 3u}) {
        std::vector<uint8_t> other = whole;
        other[4] = uint8_t(version);
        EXPECT_EQ(LoadChunk(other), nullptr) << version;
    }
    // The blocks in another order.
    std::vector<uint8_t> swapped = whole;
    // Byte 8 is the first block's tag, so the node block now claims to hold placements; no bytes
    // are moved.
    swapped[8] = 1;
    EXPECT_EQ(LoadChunk(swapped), nullptr);
    EXPECT_ASSERT(StLoad(ST_MAP_RECT, ST_MAP_RECT, nullptr, 4), "bloatData || !bloatDataLength");
}

TEST(SightChunk, StateGoesToTheFirstPlacementAddedWithTheKey) {
    HandMade h;
    h.models = BoxModel(ST_SOLID_SIGHT | ST_SOLID_STATE_2);
    // The constructor has already added a placement at the origin with key 5. With the two added
    // below the root lists three: x = 0 and x = 10 share key 5, and x = 20 has no key.
    h.nodes = SightWords({0, 0, SightBits(0.0f), 3, 0, 1, 2});
    const float moved[3][4] = {{1, 0, 0, -10}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float far[3][4] = {{1, 0, 0, -20}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    SightPutPlacement(&h.placements, 0, moved, 5);
    SightPutPlacement(&h.placements, 0, far, ST_KEY_NONE);
    CSight* sight = LoadChunk(h.Chunk());
    ASSERT_NE(sight, nullptr);
    // Runs a line along y through the box centred on x. The solid's flags let it block in state 2
    // alone, so the lines are clear until that state is set.
    auto blocked = [&](float x) {
        float fraction = 1.0f;
        return StTestLine(sight, Vec3{x, -5, 0}, Vec3{x, 5, 0}, 0, &fraction, 0.0f);
    };
    EXPECT_FALSE(blocked(0));
    EXPECT_FALSE(blocked(10));
    StSetPlacementState(sight, 9, 2);  // no placement carries it
    EXPECT_FALSE(blocked(0));
    StSetPlacementState(sight, 5, 2);
    EXPECT_TRUE(blocked(0));
    EXPECT_FALSE(blocked(10));
    EXPECT_FALSE(blocked(20));
    StSetPlacementState(sight, 5, 1);
    EXPECT_FALSE(blocked(0));
    StDestroy(sight);
    StDestroy(nullptr);
    EXPECT_ASSERT(StSetPlacementState(nullptr, 5, 1), "sight");
}
