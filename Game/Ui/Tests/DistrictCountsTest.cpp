// The district counts cache against a loopback login server: requests go out as login message 11,
// the server's answer (26) comes back through the game client as its posted code 27, and the
// cache keeps, ages and announces the counts.
#include "Base/Rtl/Time.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcTrans.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Tests/DistrictCountsPeer.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class DistrictCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_files.Archive());
        ASSERT_TRUE(m_link.Open());
        m_env.Run([&] {
            DistrictCountsCreate();
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            m_sink->Listen(UI_MSG_DISTRICT_COUNTS, 2);
        });
    }
    void TearDown() override {
        m_env.Run([&] {
            m_sink.reset();
            DistrictCountsDestroy();
        });
        m_link.Close();
    }

    uint32_t Status(uint32_t map, int32_t territory) {
        uint32_t status = 99;
        m_env.Run([&] { status = DistrictCountsGetStatus(map, territory); });
        return status;
    }
    uint32_t Count(uint32_t map, int32_t territory, uint32_t language) {
        uint32_t count = 99;
        m_env.Run([&] { count = DistrictCountsGet(map, territory, language); });
        return count;
    }
    void Request(uint32_t map, int32_t territory) {
        m_env.Run([&] { DistrictCountsRequest(map, territory); });
    }
    // The request's id when message 11 reached the server within the time, else 0.
    uint32_t Asked(uint32_t ms = 5000) { return UiTesting::DistrictCountsAsked(m_env, m_link.Session(), ms); }
    // The server's answer: pairs of (language, districts).
    void Answer(uint32_t trans, std::initializer_list<std::pair<uint32_t, uint32_t>> counts) {
        ASSERT_TRUE(UiTesting::DistrictCountsAnswer(m_env, m_link.Session(), trans, counts));
    }

    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_files;
    GcTesting::LoginSession m_link{m_env};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(DistrictCountsTest, AnAnswerIsKeptAgedAndAnnounced) {
    EXPECT_EQ(DISTRICT_STATUS_NONE, Status(7, 2));
    Request(7, 2);
    EXPECT_EQ(DISTRICT_STATUS_FRESH, Status(7, 2));
    EXPECT_EQ(0u, Count(7, 2, 0)) << "no counts yet";
    const uint32_t trans = Asked();
    ASSERT_NE(0u, trans);
    // A second request while the first is outstanding sends nothing.
    Request(7, 2);
    Answer(trans, {{0, 3}, {10, 5}});
    ASSERT_EQ(1u, m_sink->Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{7, 2}), m_sink->Heard()[0].words);
    EXPECT_EQ(3u, Count(7, 2, 0));
    EXPECT_EQ(5u, Count(7, 2, 10));
    m_env.Run([] {
        EXPECT_ASSERT(DistrictCountsGet(7, 2, 11),
                      "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    });
    m_env.Run([] { EXPECT_ASSERT(DistrictCountsGet(8, 2, 0), "queryRecord"); });

    // Fresh for 31 s; a request 10 s on sends nothing.
    m_env.Advance(10000);
    Request(7, 2);
    m_env.Advance(20999);
    EXPECT_EQ(DISTRICT_STATUS_FRESH, Status(7, 2));
    m_env.Advance(1);
    EXPECT_EQ(DISTRICT_STATUS_STALE, Status(7, 2));
    EXPECT_EQ(0u, Asked(200)) << "only one request went out so far";

    // At 40 s a request goes out again and the old counts stay readable meanwhile.
    m_env.Advance(9000);
    Request(7, 2);
    const uint32_t again = Asked();
    EXPECT_NE(0u, again);
    EXPECT_EQ(3u, Count(7, 2, 0));
    Answer(again, {{0, 4}});
    EXPECT_EQ(4u, Count(7, 2, 0));
    EXPECT_EQ(DISTRICT_STATUS_FRESH, Status(7, 2));
}

TEST_F(DistrictCountsTest, AnAnswerForAResetKeyIsDroppedAndUnansweredRecordsExpire) {
    Request(9, 1);
    const uint32_t trans = Asked();
    ASSERT_NE(0u, trans);
    m_env.Run([] { DistrictCountsReset(); });
    EXPECT_EQ(DISTRICT_STATUS_NONE, Status(9, 1));
    Answer(trans, {{0, 2}});
    EXPECT_TRUE(m_sink->Heard().empty()) << "nothing is announced for a key reset away";
    EXPECT_EQ(DISTRICT_STATUS_NONE, Status(9, 1));

    // A record that never got counts ages from the clock's start: gone once it passed 300999.
    Request(10, 1);
    uint32_t now = 0;
    m_env.Run([&] { now = TimeGetMs(); });
    m_env.Advance(uint32_t(300998 - now));  // the clock may wrap on the way
    m_env.Run([] { DistrictCountsExpire(); });
    EXPECT_EQ(DISTRICT_STATUS_FRESH, Status(10, 1));
    m_env.Advance(1);
    m_env.Run([] { DistrictCountsExpire(); });
    EXPECT_EQ(DISTRICT_STATUS_NONE, Status(10, 1));
    // The request still waiting for its answer ends with its link.
    const uint32_t waiting = Asked();
    ASSERT_NE(0u, waiting);
    m_link.Close();
    m_env.Run([&] { EXPECT_EQ(nullptr, Gc::GcTransFind(waiting)); });
}

// A failed answer (the transaction's error) keeps the record waiting: it is logged and announced
// so that the selector stops waiting, and no request goes out again until the record expires.
TEST_F(DistrictCountsTest, AFailedAnswerIsLoggedAnnouncedAndNotAskedAgainUntilExpiry) {
    Request(7, 2);
    const uint32_t trans = Asked();
    ASSERT_NE(0u, trans);
    Testing::LogCapture log;
    m_link.Session().Send({3, trans, 5});
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_DISTRICT_COUNTS));
    ASSERT_EQ(1u, m_sink->Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{7, 2}), m_sink->Heard()[0].words);
    EXPECT_TRUE(log.Contains("District counts for map 7, territory 2 failed: 5"));
    EXPECT_EQ(0u, Count(7, 2, 0));
    Request(7, 2);
    EXPECT_EQ(0u, Asked(200)) << "no new request for a record that failed";

    uint32_t now = 0;
    m_env.Run([&] { now = TimeGetMs(); });
    m_env.Advance(uint32_t(300999 - now));
    m_env.Run([] { DistrictCountsExpire(); });
    EXPECT_EQ(DISTRICT_STATUS_NONE, Status(7, 2));
    Request(7, 2);
    const uint32_t again = Asked();
    EXPECT_NE(0u, again);
    Answer(again, {{0, 1}});
}

}  // namespace
