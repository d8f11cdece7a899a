/*
 * Checks that a downloaded file is recognised by its first bytes, handed to the bloater for its
 * kind, and reported as failed or mismatched by the right rules. The fixture tests install fake
 * bloaters driven by the shared s_fake: a test sets the result, output and number of held calls
 * there, runs DownloadBloatFile, and reads back which fake was called and how often. The last test
 * runs without fakes and compares the output with what the image and terrain code give when called
 * directly.
 */
#include "Game/Download/DownloadBloat.h"

#include "Base/Services/Riff.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/TrnTexFile.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/TrnTexFileWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The type is the fifth byte, after a four-letter tag. It is appended as a char and the callers
// pass the string's size, so type 0 survives as a zero byte.
std::string Container(uint8_t type, const std::string& rest = "chunk data") {
    return std::string("fflh", 4) + char(type) + rest;
}

TEST(DownloadBloat, FileKindsComeFromTheFirstBytes) {
    struct Case {
        std::string bytes;
        uint32_t kind;
    };
    const Case cases[] = {
        {"ATE", DOWNLOAD_FILE_PLAIN},
        {"", DOWNLOAD_FILE_PLAIN},
        {"ATEX and a texture", DOWNLOAD_FILE_ATEX},
        {"ATTX and a terrain texture", DOWNLOAD_FILE_TERRAIN_TEXTURE},
        {"plain text", DOWNLOAD_FILE_PLAIN},
        {Container(0), DOWNLOAD_FILE_PLAIN},
        {Container(1), DOWNLOAD_FILE_SERVER_MAP},
        {Container(2), DOWNLOAD_FILE_MODEL},
        {Container(3), DOWNLOAD_FILE_MAP},
        {Container(4), DOWNLOAD_FILE_INVALID},
        {Container(5), DOWNLOAD_FILE_MODEL_5},
        {Container(6), DOWNLOAD_FILE_INVALID},
        {Container(7), DOWNLOAD_FILE_INVALID},
        {Container(8), DOWNLOAD_FILE_AS_RECEIVED},
        {Container(9), DOWNLOAD_FILE_PLAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.kind, DownloadGetFileType(uint32_t(c.bytes.size()), c.bytes.data()));
        // A map file answers 3 and not 1, and a server map, type 1, answers 0.
        EXPECT_EQ(c.kind == DOWNLOAD_FILE_MAP ? 3u : 0u,
                  DownloadIsMapFile(uint32_t(c.bytes.size()), c.bytes.data()));
    }
}

// Fake bloaters: each kind's result, output and held work are chosen by the test.
struct Fake {
    uint32_t result = 1;
    std::string output;      // what goes into out
    uint32_t holdCalls = 0;  // calls that leave work in the state
    uint32_t calls = 0;
    std::string kind;
};
Fake s_fake;

// The call is counted before the comparison: with holdCalls at 3, calls 1 to 3 leave a pointer in
// the state and give no output, and call 4 clears it, which tells the caller that the work is
// done. With a null state nothing is held.
uint32_t FakeOut(TArray<uint8_t>* out, void** state, const char* kind) {
    ++s_fake.calls;
    s_fake.kind = kind;
    if (state && s_fake.calls <= s_fake.holdCalls) {
        *state = &s_fake;
        return 1;
    }
    if (state)
        *state = nullptr;
    if (out)
        out->Append(reinterpret_cast<const uint8_t*>(s_fake.output.data()), uint32_t(s_fake.output.size()));
    return s_fake.result;
}
// The signatures set what each fake can show: only image and model can hold work, and only image
// and terrain can give output.
uint32_t FakeImage(uint32_t, const void*, TArray<uint8_t>* out, void** state) {
    return FakeOut(out, state, "image");
}
uint32_t FakeMap(uint32_t, uint32_t, const void*) {
    return FakeOut(nullptr, nullptr, "map");
}
uint32_t FakeModel(uint32_t, uint32_t, const void*, void** state) {
    return FakeOut(nullptr, state, "model");
}
uint32_t FakeTerrain(uint32_t, const void*, TArray<uint8_t>* out) {
    return FakeOut(out, nullptr, "terrain");
}
const DownloadBloaters FAKES = {FakeImage, FakeMap, FakeModel, FakeTerrain};

class DownloadBloatFake : public ::testing::Test {
protected:
    void SetUp() override {
        s_fake = Fake();
        DownloadSetBloaters(&FAKES);
    }
    // Null brings back the owners' bloaters, which the last test, outside this fixture, relies on.
    void TearDown() override { DownloadSetBloaters(nullptr); }
};

TEST_F(DownloadBloatFake, EachKindGoesToItsBloaterAndMismatchesAreOnlyLogged) {
    const std::string atex = "ATEX texture bytes";
    struct Case {
        std::string bytes;
        uint32_t result;
        std::string output;
        const char* kind;  // bloater called, or "" for none
        bool failed;
        bool mismatch;
    };
    // Output that begins with the received bytes may be longer without complaint; shorter or
    // different output is logged as a mismatch, yet the file does not fail. A bloater that returns
    // 0 fails the file, and then no mismatch is logged although the empty output is shorter.
    const Case cases[] = {
        {"abc", 1, "", "", false, false},
        {Container(8), 1, "", "", false, false},
        {atex, 1, atex, "image", false, false},
        {atex, 1, atex + " and more levels", "image", false, false},
        {atex, 1, "ATEX", "image", false, true},                         // shorter
        {atex, 1, "ATEX texture BYTES and more", "image", false, true},  // differs
        {atex, 0, "", "image", true, false},
        {Container(3), 1, "", "map", false, false},
        {Container(3), 0, "", "map", true, false},
        {Container(2), 1, "", "model", false, false},
        {Container(5), 0, "", "model", true, false},
        {"ATTX terrain", 1, Container(7), "terrain", false, true},
        {"ATTX terrain", 0, "", "terrain", true, false},  // its failure fails the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " -> " + c.output);
        // SetUp runs once for the whole table, so each case resets the fake itself.
        s_fake = Fake();
        s_fake.result = c.result;
        s_fake.output = c.output;
        Testing::LogCapture logs;
        TArray<uint8_t> out;
        // Starts at 7, so the call has to write the 0 as well as the 1.
        uint32_t failed = 7;
        DownloadBloatFile(0x1234, uint32_t(c.bytes.size()), c.bytes.data(), &failed, &out, nullptr);
        EXPECT_EQ(c.failed ? 1u : 0u, failed);
        EXPECT_EQ(std::string(c.kind), s_fake.kind);
        EXPECT_EQ(c.mismatch, logs.Contains("Bloating mismatch 0x1234 type"));
        EXPECT_EQ(c.output, std::string(reinterpret_cast<const char*>(out.Ptr()), out.Count()));
    }
}

TEST_F(DownloadBloatFake, WorkHeldInTheStateIsCalledAgainUntilDone) {
    for (const std::string& bytes : {std::string("ATEX texture"), Container(5)}) {
        s_fake = Fake();
        s_fake.holdCalls = 3;
        s_fake.result = 0;  // the last call fails: only then is the file failed
        void* state = nullptr;
        TArray<uint8_t> out;
        uint32_t failed = 0;
        uint32_t calls = 0;
        do {
            DownloadBloatFile(1, uint32_t(bytes.size()), bytes.data(), &failed, &out, &state);
            ++calls;
            if (state) {
                EXPECT_EQ(0u, failed);
            }
        } while (state && calls < 10);
        // Three held calls and the one that finishes. The limit of 10 in the loop ends it should
        // the state never be cleared.
        EXPECT_EQ(4u, calls);
        EXPECT_EQ(1u, failed);
    }
}

TEST_F(DownloadBloatFake, ServerDataThatHasNoPlaceHereFailsTheFile) {
    for (const auto& [type, text] : {std::pair<uint8_t, const char*>{1, "Server map"},
                                     {4, "Invalid riff type"},
                                     {6, "Invalid riff type"},
                                     {7, "Invalid riff type"}}) {
        const std::string bytes = Container(type);
        Testing::LogCapture logs;
        TArray<uint8_t> out;
        uint32_t failed = 0;
        DownloadBloatFile(9, uint32_t(bytes.size()), bytes.data(), &failed, &out, nullptr);
        EXPECT_EQ(1u, failed) << int(type);
        EXPECT_TRUE(logs.Contains(text)) << int(type);
        // The fake is not reset in this loop, so the count runs over all four types: none may
        // reach a bloater.
        EXPECT_EQ(0u, s_fake.calls);
    }
}

// The owners' bloaters: a one-level DXT1 texture comes back with its whole mip chain, as the image
// library makes it; a terrain tile image comes back as a completed terrain texture file.
TEST(DownloadBloat, OwnersBloatTexturesAndTerrainTextures) {
    // 8 x 8 pixels are four DXT1 blocks of 8 bytes.
    uint8_t level[4 * 8];
    for (uint32_t i = 0; i < sizeof(level); ++i)
        level[i] = uint8_t(i * 13);
    const uint8_t* levels[1] = {level};
    TArray<uint8_t> source;
    ASSERT_TRUE(ImgAtexWrite(levels, nullptr, GR_FORMAT_DXT1, {8, 8}, 1, &source));
    TArray<uint8_t> expected;
    // The expected bytes come from the image library itself, so the test checks the routing and
    // not the content of the mip levels.
    ASSERT_TRUE(ImgAtexBloat(source.Count(), source.Ptr(), &expected, nullptr));
    TArray<uint8_t> out;
    uint32_t failed = 1;
    DownloadBloatFile(5, source.Count(), source.Ptr(), &failed, &out, nullptr);
    EXPECT_EQ(0u, failed);
    ASSERT_EQ(expected.Count(), out.Count());
    EXPECT_EQ(0, memcmp(expected.Ptr(), out.Ptr(), out.Count()));

    const std::vector<uint8_t> attx = Testing::TrnTexDeliveredFile(256, 1, u"attx");
    TArray<uint8_t> completed, expectedFile;
    DownloadBloatFile(6, uint32_t(attx.size()), attx.data(), &failed, &completed, nullptr);
    EXPECT_EQ(0u, failed);
    ASSERT_TRUE(TrnTexFileComplete(attx.size(), attx.data(), &expectedFile));
    ASSERT_EQ(expectedFile.Count(), completed.Count());
    EXPECT_EQ(0, memcmp(expectedFile.Ptr(), completed.Ptr(), completed.Count()));
    // A terrain texture that is not a 256 x 256 image fails the file.
    const std::string bad = "ATTX terrain texture";
    // failed is 0 from the call before, so the 1 has to come from this one.
    DownloadBloatFile(6, uint32_t(bad.size()), bad.data(), &failed, &completed, nullptr);
    EXPECT_EQ(1u, failed);
}

}  // namespace
