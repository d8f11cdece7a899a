#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace missionmanifesttest {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

TEST(MissionManifestList, DecodesStepsAndRejectsTruncation) {
    const struct {
        const char* name;
        std::string data;
        bool ok;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"steps", Bytes({3, 0, 0xE8, 3, 0, 0, 0, 254, 1, 0}), true, {1000, 1001, 1257}},
        {"long step", Bytes({2, 0, 1, 0, 0, 0, 255, 0, 0, 1, 0}), true, {1, 0x10001}},
        {"empty", "", true, {}},
        {"count 0", Bytes({0, 0, 5, 0, 0, 0, 3}), true, {}},
        {"first only", Bytes({1, 0, 5, 0, 0, 0}), true, {5}},
        {"short header", Bytes({1, 0, 5}), false, {}},
        {"step past the end", Bytes({2, 0, 5, 0, 0, 0, 254, 1}), false, {}},
        {"long step past the end", Bytes({2, 0, 5, 0, 0, 0, 255, 1, 0, 0}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<uint32_t> ids;
        EXPECT_EQ(c.ok, MissionCliDecodeManifest(reinterpret_cast<const uint8_t*>(c.data.data()),
                                                 uint32_t(c.data.size()), &ids));
        EXPECT_EQ(c.ids, std::vector<uint32_t>(ids.begin(), ids.end()));
    }
}

struct Download {
    uint32_t count, flags;
    std::vector<uint32_t> ids;
};
std::vector<Download> s_downloads;
std::vector<bool> s_whenDone;
uint32_t s_cancels;
uint32_t s_loadingScreen;

const MissionDownloadOps kFakeDownload = {
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        s_downloads.push_back({count, flags, std::vector<uint32_t>(ids, ids + count)});
    },
    [](void (*)(), bool idle) { s_whenDone.push_back(idle); },
    [](void (*)()) {},
    [] { ++s_cancels; },
    [] { return s_loadingScreen; },
    [](TArray<uint32_t>* files) { files->Add(7777); },
    [](const uint32_t* composites, uint32_t count, TArray<uint32_t>* files) {
        for (uint32_t i = 0; i < count; ++i)
            files->Add(composites[i] + 100000);
    },
};

class MissionManifestTest : public MissionTest::CFixture {
protected:
    void SetUp() override {
        s_downloads.clear();
        s_whenDone.clear();
        s_cancels = 0;
        s_loadingScreen = 0;
        MissionCliSetDownloadOps(&kFakeDownload);
        MissionTest::CFixture::SetUp();
    }
    void TearDown() override {
        MissionCliSetDownloadOps(nullptr);
        MissionTest::CFixture::TearDown();
    }
    // One phase's list through 408 and 406.
    void Phase(uint32_t phase, const std::string& data) {
        ASSERT_TRUE(harness.Deliver({408, phase}));
        ASSERT_TRUE(harness.Deliver({406, data.size(), uintptr_t(data.data())}));
    }
    void InOutpost() {
        uint32_t map = 0;
        ASSERT_TRUE(harness.Deliver({409, 1, map, MISSION_MAP_OUTPOST, 1, 0, 0}));
    }

    MissionTest::CArchiveScope archive{props.Context()};
};

TEST_F(MissionManifestTest, DownloadsByTypeAndPriority) {
    InOutpost();
    Phase(0, Bytes({2, 0, 10, 0, 0, 0, 0}));
    Phase(1, Bytes({1, 0, 5, 0, 0, 0}));
    ASSERT_TRUE(harness.Deliver({407, 0, 3, 9}));
    ASSERT_EQ(1u, s_downloads.size());
    EXPECT_EQ((std::vector<uint32_t>{10, 11, 7777, 100005}), s_downloads[0].ids);
    EXPECT_EQ(0x03u, s_downloads[0].flags);
    EXPECT_EQ(std::vector<bool>{true}, s_whenDone);

    // Equal priority runs beside; lower is dropped; higher cancels.
    ASSERT_TRUE(harness.Deliver({407, 2, 3, 9}));
    EXPECT_EQ(2u, s_downloads.size());
    EXPECT_EQ(1u, s_whenDone.size());  // type 2 does not wait for its end
    ASSERT_TRUE(harness.Deliver({407, 1, 3, 9}));
    EXPECT_EQ(2u, s_downloads.size());
    MissionCliOnManifestDone();  // the running one is now the type 2
    EXPECT_TRUE(SentIds().empty());
    ASSERT_TRUE(harness.Deliver({407, 0, 3, 9}));
    MissionCliOnManifestDone();
    EXPECT_EQ(std::vector<uint32_t>{136}, SentIds());
    ASSERT_TRUE(harness.Deliver({407, 3, 3, 9}));
    ASSERT_TRUE(harness.Deliver({407, 1, 3, 9}));
    EXPECT_EQ(1u, s_cancels);
    EXPECT_EQ(5u, s_downloads.size());

    // Low priority under the loading screen is dropped.
    MissionCliOnManifestDone();
    s_loadingScreen = 1;
    ASSERT_TRUE(harness.Deliver({407, 3, 3, 9}));
    EXPECT_EQ(5u, s_downloads.size());
    EXPECT_EQ(0u, log.Count(LOG_ERROR));

    // A corrupt list, a bad type, a phase above 1 and data without a phase: logged, nothing asked.
    s_loadingScreen = 0;
    Phase(0, Bytes({2, 0, 10, 0, 0, 0, 255}));
    ASSERT_TRUE(harness.Deliver({407, 1, 3, 9}));
    ASSERT_TRUE(harness.Deliver({407, 4, 3, 9}));
    ASSERT_TRUE(harness.Deliver({408, 2}));
    ASSERT_TRUE(harness.Deliver({406, 1, uintptr_t("x")}));
    EXPECT_EQ(5u, s_downloads.size());
    EXPECT_EQ(4u, log.Count(LOG_ERROR));
}

TEST_F(MissionManifestTest, QueryWalkAndTheCacheFile) {
    InOutpost();
    // Nothing cached: 398 in an outpost sends the (empty) mask at once.
    ASSERT_TRUE(harness.Deliver({398}));
    std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(146u, sent[0].id);
    EXPECT_EQ(4u + 4 + MISSION_MASK_BYTES, sent[0].record.size());

    // Two versions differ from the cache: queried one by one; a completed type 3 goes on.
    ASSERT_TRUE(harness.Deliver({415, 2, 10, 4, 11, 0}));
    sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(147u, sent[0].id);
    EXPECT_EQ(10, sent[0].record[4]);
    ASSERT_TRUE(harness.Deliver({407, 3, 10, 4}));
    MissionCliOnManifestDone();
    sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(146u, sent[0].id);
    // Mission 10 (bit 2 of byte 1) completed; mission 11's version 0 matched the empty cache.
    EXPECT_EQ((1 << 2) | (1 << 3), sent[0].record[8 + 1]);
}

TEST_F(MissionManifestTest, CacheKeepsItsMaskForADay) {
    InOutpost();
    MissionCliRestartCache();                       // the period starts now
    ASSERT_TRUE(harness.Deliver({415, 1, 10, 0}));  // matches: confirmed and saved
    harness.Sent();
    const struct {
        uint32_t hours;
        bool maskKept;
    } cases[] = {{23, true}, {25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        // A fresh context reads the file at a later time.
        Testing::PropScope later;
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME + uint64_t(c.hours) * 36000000000ull, 1000);
        MissionCliSetSendConn(harness.Conn());
        InOutpost();
        ASSERT_TRUE(harness.Deliver({398}));
        const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.maskKept ? 1 << 2 : 0, sent[0].record[8 + 1]);
    }
    // The file is a type 4 container of three chunks.
    char16_t path[3];
    MakeArchiveFilePath(MISSION_CACHE_FILE_ID, path);
    uint32_t bytes = 0;
    void* data = FileLoadAll(path, &bytes);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(4u, RiffGetType(bytes, data));
    EXPECT_EQ(5u + 3 * 8 + 12 + 112 + 3532, bytes);
    FileLoadFree(data);
}

}  // namespace missionmanifesttest

namespace missionmanifesttest {

// A manifest list of arbitrary ids: the first, then long steps.
std::string List(const std::vector<uint32_t>& ids) {
    std::string out = Bytes({int(ids.size() & 0xFF), int(ids.size() >> 8)});
    auto dword = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out += char(v >> (8 * k));
    };
    dword(ids[0]);
    for (size_t i = 1; i < ids.size(); ++i) {
        out += char(255);
        dword(ids[i] - ids[i - 1]);
    }
    return out;
}

// The skill file set holds the art columns of the skill rows (two images and the further file);
// a game map's manifests collect those files and its type 0 manifest hands them to the interface.
TEST_F(MissionManifestTest, SkillFilesOfAGameMapArePreloadedAfterItsFirstManifest) {
    uint32_t image0 = 0, image1 = 0, further = 0;
    for (uint32_t id = 0; id < SKILL_COUNT; ++id) {
        const ConstSkill* row = ConstSkillGet(id);
        image0 = image0 ? image0 : row->images[0];
        image1 = image1 ? image1 : row->images[1];
        further = further ? further : row->fileId;
    }
    ASSERT_NE(0u, image0);
    EXPECT_FALSE(MissionCliIsSkillFile(image0));  // built when the game link comes up
    MissionCliBuildSkillFiles();
    std::vector<uint32_t> skillFiles = {image0};
    for (uint32_t id : {image1, further}) {
        if (id) {
            EXPECT_TRUE(MissionCliIsSkillFile(id));
            skillFiles.push_back(id);
        }
    }
    EXPECT_TRUE(MissionCliIsSkillFile(image0));
    uint32_t other = 1;
    while (MissionCliIsSkillFile(other))
        ++other;
    EXPECT_FALSE(MissionCliIsSkillFile(0));

    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_SKILL_ICONS_PRELOAD, [](const void* data, Testing::FrameMsgHeard* heard) {
        MissionSkillIconsPreload preload;
        std::memcpy(&preload, data, sizeof(preload));
        heard->words.assign(preload.fileIds, preload.fileIds + preload.count);
    });
    std::vector<uint32_t> manifest = skillFiles;
    manifest.insert(manifest.begin() + 1, other);

    // In an outpost nothing is collected.
    InOutpost();
    Phase(0, List(manifest));
    ASSERT_TRUE(harness.Deliver({407, 0, 3, 9}));
    MissionCliOnManifestDone();
    EXPECT_TRUE(sink.Heard().empty());

    // In a game map a type 2 manifest collects nothing, a type 1 and the type 0 do.
    ASSERT_TRUE(harness.Deliver({409, 1, 3, MISSION_MAP_GAME, 1, 0, 0}));
    Phase(0, List(manifest));
    ASSERT_TRUE(harness.Deliver({407, 2, 3, 9}));
    MissionCliOnManifestDone();
    Phase(0, List({image0, other}));
    ASSERT_TRUE(harness.Deliver({407, 1, 3, 9}));
    MissionCliOnManifestDone();
    EXPECT_TRUE(sink.Heard().empty());
    Phase(0, List(manifest));
    ASSERT_TRUE(harness.Deliver({407, 0, 3, 9}));
    EXPECT_TRUE(sink.Heard().empty());
    MissionCliOnManifestDone();
    std::vector<uint32_t> expected = {image0};
    expected.insert(expected.end(), skillFiles.begin(), skillFiles.end());
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(expected, sink.Heard()[0].words);

    // The list went with the message.
    Phase(0, List({other}));
    ASSERT_TRUE(harness.Deliver({407, 0, 3, 9}));
    MissionCliOnManifestDone();
    EXPECT_EQ(1u, sink.Heard().size());
}

}  // namespace missionmanifesttest
