// The request machine and the account state, driven through links of the test's own (link
// statuses set by hand, sends recorded) inside a real event context.
#include "Game/Net/Cli/GcTrans.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Net/Msg/Msg.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace Gc;

namespace GcTransTestLocal {
using GcTesting::Dword;
using GcTesting::GcTestEnv;
using GcTesting::Posted;

namespace {

// One call of the send callback. The defaulted comparison lets a test check the whole record,
// order included, against a list literal in a single EXPECT_EQ.
struct Sent {
    uint32_t kind;
    uint32_t transId;
    bool operator==(const Sent&) const = default;
};

// The links as the test sets them.
struct FakeLinks {
    // 0 lets the head request send at once, NET_PENDING holds it in TRANS_STATE_LINK, and an error
    // code ends it.
    uint32_t loginStatus = 0;
    // Reported only while loginStatus is 0. Changing it while a request waits for its reply looks
    // to the request like a new link in place of the one it was sent on.
    uint32_t linkId = 1;
    // Works for game connects as loginStatus does for the rest: NET_PENDING holds a connect in
    // TRANS_STATE_LINK, 0 moves it on to wait for its reply, and another value ends it with that
    // value.
    uint32_t gameStatus = 0;
    // While true, a game connect at the head stays in TRANS_STATE_NEW and its connect callback is
    // not called.
    bool connecting = false;
    // Read by the account data upload: with it false, GcAccountSetData returns 0 and sends
    // nothing.
    bool loggedIn = true;
    uint32_t connectLogins = 0;
    std::vector<Sent> sent;
    std::vector<uint32_t> gameConnects;  // sequence ids
    std::vector<uint32_t> gameDisconnects;
};
// The callbacks below capture nothing, so they reach the running test's links through this
// pointer. SetUp points it at the fixture's m_links and TearDown clears it after the callbacks are
// detached.
FakeLinks* s_fake;

// The callbacks are matched to the fields of GcTransLinks by position alone. Two entries of the
// same signature that trade places would still compile, so keep the order in step with the struct.
const GcTransLinks s_fakeLinks = {
    [](uint32_t* linkId) {
        *linkId = s_fake->loginStatus ? 0 : s_fake->linkId;
        return s_fake->loginStatus;
    },
    [] { return s_fake->gameStatus; },
    [](uint32_t, const NetAddr&) {
        // Only counted. The false returned here does not hold a request back: what it learns of
        // the link comes from the status callback, so a request still sends when loginStatus is 0.
        ++s_fake->connectLogins;
        return false;
    },
    [] { return s_fake->connecting; },
    [](uint32_t transId, const NetAddr&, const void*, uint32_t bytes) {
        EXPECT_EQ(GC_GAME_HEADER_BYTES, bytes);
        s_fake->gameConnects.push_back(transId);
    },
    [](uint32_t reason) { s_fake->gameDisconnects.push_back(reason); },
    [] { return s_fake->loggedIn; },
    [](uint32_t kind, uint32_t transId) {
        s_fake->sent.push_back({kind, transId});
    },
};

// An id for calls where its value plays no part in what the test checks.
constexpr uint8_t ZERO_ID[16] = {};

// Reads count consecutive fields from offset, so one comparison covers a run of the payload. Dword
// gives 0 for a field past the end, which makes a short payload look like zeros; tests that depend
// on the length check it separately.
std::vector<uint32_t> Dwords(const std::vector<uint8_t>& data, size_t offset, size_t count) {
    std::vector<uint32_t> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(Dword(data, offset + 4 * i));
    return values;
}

// Reads a fixed-size text field up to its terminator, the field's length in characters or the
// payload's end, whichever comes first. Both bytes of a character must be present: with 3 bytes of
// data and offset 0, i = 0 passes (1 < 3) and i = 1 does not (3 < 3), so the odd byte is ignored.
std::u16string Wide(const std::vector<uint8_t>& data, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars && offset + 2 * i + 1 < data.size(); ++i) {
        const char16_t ch = char16_t(data[offset + 2 * i] | (data[offset + 2 * i + 1] << 8));
        if (!ch)
            break;
        text += ch;
    }
    return text;
}

// Each test changes m_links by hand, calls the client's operations inside the context through In,
// and reads the outcome from request states, recorded sends and posted events. No network is
// involved: a server reply is a direct call of a GcApiRecv or GcTrans function, after which the
// queue has to be run.
class GcTransTest : public testing::Test {
protected:
    // s_fake is set before the links are installed because the callbacks read it without a null
    // check. With the counter at 100 the first request of a test gets id 101, which the tests rely
    // on throughout.
    void SetUp() override {
        s_fake = &m_links;
        GcTransSetLinks(&s_fakeLinks);
        GcTransSetSequence(100);
        m_env.Run([] { GcApiReset(); });
    }
    // The requests go first, while the callbacks still have a FakeLinks to read. Only then are the
    // links detached and the pointer cleared.
    void TearDown() override {
        m_env.Run([] {
            GcDeleteRequests();
            GcApiReset();
        });
        GcTransSetLinks(nullptr);
        s_fake = nullptr;
    }

    // Returns once fn has run in the context, so the lines after it can look at the results
    // directly. Locals may be captured by reference for the same reason.
    void In(const std::function<void()>& fn) { m_env.Run(fn); }
    // Drops what was posted so far.
    void Forget() {
        // Events still queued in the context are not in the recorded list yet. Without this pass
        // they would appear after the clear and be taken for results of the next step.
        m_env.Pump();
        m_env.PostedEvents().clear();
    }
    // Gives the head request its next look at the links. Tests call it after changing m_links,
    // since a changed field does nothing until the queue runs.
    void RunQueue() {
        In([] { GcRunRequests(); });
    }
    // ~0u stands for a request that no longer exists, which is how tests see that it has ended.
    // The direct lookup outside the context works because the context runs only while this same
    // thread pumps it.
    uint32_t State(uint32_t transId) {
        GcTrans* trans = GcTransFind(transId);
        return trans ? trans->m_state : ~0u;
    }
    // The one posted event with that code; fails when there is none.
    Posted Take(uint32_t code) {
        // On a timeout the test is marked as failed but goes on with an empty payload, in which
        // Dword reads 0. A zero field after a failed Take therefore says nothing about success. Of
        // several events with the same code the oldest is returned.
        Posted posted{};
        EXPECT_TRUE(m_env.WaitPosted(code, &posted, 1000)) << "code " << code;
        return posted;
    }
    // Every posted code so far, in order.
    std::vector<uint32_t> Codes() {
        // Leaves the events in the list, unlike Take, so a test can check the order first and then
        // read the payloads by index through PostedEvents.
        m_env.Pump();
        std::vector<uint32_t> codes;
        for (const Posted& p : m_env.PostedEvents())
            codes.push_back(p.code);
        return codes;
    }
    void Complete(uint32_t transId, uint32_t error = 0) {
        // The reply and the queue run share one call into the context, so by the time this returns
        // the ended request has been dealt with and the one behind it has had its turn.
        In([&] {
            GcTransComplete(transId, error);
            GcRunRequests();
        });
    }
    // A login of user "user" through the portal provider that waits for its reply (id 101).
    void StartLogin(const char16_t* character) {
        // The fixed id needs a sequence counter of 100 and no request made before this one. A test
        // that logs in more than once has to reset the counter each time.
        In([&] {
            GcApiBeginLogin(u"Portal", u"user", u"secret", character);
            const uint8_t userId[16] = {1};
            const uint8_t token[16] = {2};
            GcApiMakeLoginRequest(userId, token);
        });
        // A failing ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_EQ(State(101), TRANS_STATE_REPLY);
    }

    // Members are destroyed in reverse order, so m_links goes away before the context does. That
    // works because TearDown has already deleted the requests and detached the callbacks.
    GcTestEnv m_env;
    FakeLinks m_links;
};

// The pending login link stops the first request halfway, which gives the second one every chance
// to overtake it. It must stay in TRANS_STATE_NEW until the first has its reply and its result is
// posted.
TEST_F(GcTransTest, RequestsRunOneAtATimeInTheOrderTheyWereMade) {
    m_links.loginStatus = NET_PENDING;
    In([] {
        GcAccountResendEmail();
        GcDistrictCounts(1, 2, 3);
    });
    // The operations start the queue themselves: 101 has begun although the test has not called
    // RunQueue.
    EXPECT_EQ(TRANS_STATE_LINK, State(101));
    EXPECT_EQ(TRANS_STATE_NEW, State(102));
    EXPECT_TRUE(m_links.sent.empty());

    m_links.loginStatus = 0;
    RunQueue();
    EXPECT_EQ(TRANS_STATE_REPLY, State(101));
    EXPECT_EQ(TRANS_STATE_NEW, State(102));
    EXPECT_EQ((std::vector<Sent>{{TRANS_ACCOUNT_RESEND_EMAIL, 101}}), m_links.sent);

    Complete(101);
    EXPECT_EQ(0u, Dword(Take(GC_EVT_ACCOUNT_RESEND_EMAIL).data, 0));
    // A request is gone once its result is posted, and the same queue run has already sent 102.
    EXPECT_EQ(~0u, State(101));
    EXPECT_EQ(TRANS_STATE_REPLY, State(102));
    EXPECT_EQ((std::vector<Sent>{{TRANS_ACCOUNT_RESEND_EMAIL, 101}, {TRANS_DISTRICT_COUNTS, 102}}),
              m_links.sent);
}

// Cancelling the head ends it at once, but a cancelled request further back keeps its place and
// reports only when its turn comes, so results are posted in the order the requests were made.
TEST_F(GcTransTest, CancelledRequestBehindTheHeadEndsWithError1WithoutBeginning) {
    In([] {
        GcAccountResendEmail();
        GcDistrictCounts(1, 2, 3);
        GcCancelRequest(TRANS_DISTRICT_COUNTS);
    });
    EXPECT_EQ(1u, m_links.connectLogins);  // the head's Begin only
    EXPECT_EQ(TRANS_STATE_REPLY, State(101));
    EXPECT_EQ(0u, m_env.CountPosted(GC_EVT_DISTRICT_COUNTS));

    Complete(101);
    const Posted counts = Take(GC_EVT_DISTRICT_COUNTS);
    EXPECT_EQ(GC_ERR_CANCELLED, Dword(counts.data, 0));
    // Both counts are unchanged: request 102 went from new to ended without asking for a link or
    // sending anything.
    EXPECT_EQ(1u, m_links.connectLogins);
    EXPECT_EQ(1u, m_links.sent.size());
}

// Once a request is sent, its reply can only come on the link it was sent on. A different link id,
// a pending link or a failed one all end it with GC_ERR_LINK_LOST, and the link's own status is
// not passed on.
TEST_F(GcTransTest, LinkChangesWhileARequestWaits) {
    struct Case {
        uint32_t loginStatus;
        uint32_t linkId;
        uint32_t error;  // ~0: still waiting
    };
    const Case cases[] = {
        {0, 1, ~0u},
        {0, 2, GC_ERR_LINK_LOST},  // replaced by a new link
        {NET_PENDING, 0, GC_ERR_LINK_LOST},
        {GC_ERR_NO_CONNECTION, 0, GC_ERR_LINK_LOST},  // no new link could be made
    };
    for (const Case& c : cases) {
        m_links.loginStatus = 0;
        m_links.linkId = 1;
        In([] { GcAccountResendEmail(); });
        ASSERT_FALSE(m_links.sent.empty());
        // The counter runs on from case to case, so the id is read from the latest send and not
        // assumed to be 101.
        const uint32_t id = m_links.sent.back().transId;
        m_links.loginStatus = c.loginStatus;
        m_links.linkId = c.linkId;
        RunQueue();
        if (c.error == ~0u) {
            EXPECT_EQ(TRANS_STATE_REPLY, State(id));
            // The request of the unchanged link is still waiting here. Left at the head, it would
            // block the request of the next case.
            In([] { GcDeleteRequests(); });
        } else {
            EXPECT_EQ(c.error, Dword(Take(GC_EVT_ACCOUNT_RESEND_EMAIL).data, 0)) << c.loginStatus;
        }
    }
}

// Before anything is sent, the link's own error becomes the result; GC_ERR_LINK_LOST is kept for
// requests already waiting for a reply. The payload holds the error at 0 and the name at 4, and
// the name comes back in lower case.
TEST_F(GcTransTest, LinkFailureBeforeSendingEndsTheRequestWithTheLinkError) {
    m_links.loginStatus = GC_ERR_NO_ADDRESS;
    In([] { GcAccountResetPass(u"Some.One"); });
    const Posted posted = Take(GC_EVT_ACCOUNT_RESET_PASS);
    EXPECT_EQ(GC_ERR_NO_ADDRESS, Dword(posted.data, 0));
    EXPECT_EQ(u"some.one", Wide(posted.data, 4, 64));
    EXPECT_TRUE(m_links.sent.empty());
}

// The counter is raised before it is used: 0xFFFFFFFE gives 0xFFFFFFFF for the first request, and
// the second would get 0 but takes 1. The pending link keeps both in the queue so that they can be
// looked up.
TEST_F(GcTransTest, SequenceIdsSkipZeroWhenTheCounterWraps) {
    GcTransSetSequence(0xFFFFFFFE);
    m_links.loginStatus = NET_PENDING;
    In([] {
        GcAccountResendEmail();
        GcAccountResendEmail();
    });
    EXPECT_NE(nullptr, GcTransFind(0xFFFFFFFF));
    EXPECT_NE(nullptr, GcTransFind(1));
    EXPECT_EQ(nullptr, GcTransFind(0));
}

// A reply counts only if a request with its id exists, is in TRANS_STATE_REPLY and is of the
// matching kind. The calls below break one of these conditions at a time, and neither the states,
// the stored error nor the posted events may show a trace of them.
TEST_F(GcTransTest, RepliesForAbsentOrNonWaitingRequestsChangeNothing) {
    In([] {
        GcAccountResendEmail();     // 101 waits
        GcDistrictCounts(1, 2, 3);  // 102 new
    });
    const uint8_t pairs[] = {0, 5};
    const NetAddr addr = {NET_AF_INET, 0, 0x0100007F, {}};
    In([&] {
        // 999 was never given out and 102 has not been sent. Both report false to the caller.
        EXPECT_FALSE(GcTransComplete(999, 0));
        EXPECT_FALSE(GcTransComplete(102, 0));
        GcTransRecvAddress(102, 1, addr, 0);
        GcTransCompleteValues(102, 1, 2, 0);
        GcTransRecvText(102, u"text");
        GcApiRecvDistrictCounts(102, 1, pairs);   // of the right kind, but not sent yet
        GcApiRecvGameServer(101, 1, 2, addr, 3);  // waiting, but of another kind
        GcApiRecvDistrictCounts(101, 1, pairs);
        GcApiRecvFriendInfo(102, 1, ZERO_ID, u"F");
        GcRunRequests();
    });
    EXPECT_EQ(TRANS_STATE_REPLY, State(101));
    EXPECT_EQ(TRANS_STATE_NEW, State(102));
    // The replies above carried no error for 102 that could be seen in its state alone, so the
    // stored error is checked as well.
    EXPECT_EQ(0u, GcTransFind(102)->m_error);
    EXPECT_TRUE(Codes().empty());
}

// The pairs are an index and a count. The total takes in each of them, while only indexes that
// have a slot in the payload are stored: 5 + 6 + 7 + 8 = 26, with slots filled for 0 and 10 and
// none for 11 or 200.
TEST_F(GcTransTest, DistrictCountsReplyFillsTheCountsOfItsWaitingRequest) {
    In([] { GcDistrictCounts(7, 8, 9); });
    const uint8_t pairs[] = {0, 5, 10, 6, 11, 7, 200, 8};  // the last two only add to the total
    In([&] {
        GcApiRecvDistrictCounts(101, 4, pairs);
        GcRunRequests();
    });
    const Posted posted = Take(GC_EVT_DISTRICT_COUNTS);
    // Five dwords (error, the three arguments, the total) take 20 bytes and leave 44, which is 11
    // slots for the indexes 0 to 10.
    ASSERT_EQ(64u, posted.data.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 7, 8, 9, 26, 5}), Dwords(posted.data, 0, 6));
    // The slot of index 10 is at 20 + 4 * 10 = 60, the last dword of the payload.
    EXPECT_EQ(6u, Dword(posted.data, 20 + 40));
}

// Walks a game connect through its states: new while another connect is in progress, then waiting
// for the game link, then for its reply. The current game link is closed as soon as the operation
// is called, even though the new connect cannot start yet.
TEST_F(GcTransTest, GameConnectWaitsWhileAnotherConnectIsInProgress) {
    m_links.connecting = true;
    const NetAddr server = {NET_AF_INET, 0x2A00, 0x0100007F, {}};
    In([&] { GcGameConnect(1, 2, server, 3, 4, 5); });
    EXPECT_EQ((std::vector<uint32_t>{0}), m_links.gameDisconnects);  // the old link closes
    EXPECT_EQ(TRANS_STATE_NEW, State(101));
    RunQueue();
    EXPECT_EQ(TRANS_STATE_NEW, State(101));
    EXPECT_TRUE(m_links.gameConnects.empty());

    // Both fields change before the queue runs. With gameStatus left at 0 the connect would pass
    // through TRANS_STATE_LINK in the same run and the test could not see it.
    m_links.connecting = false;
    m_links.gameStatus = NET_PENDING;
    RunQueue();
    EXPECT_EQ((std::vector<uint32_t>{101}), m_links.gameConnects);
    EXPECT_EQ(TRANS_STATE_LINK, State(101));

    m_links.gameStatus = 0;
    RunQueue();
    EXPECT_EQ(TRANS_STATE_REPLY, State(101));
    EXPECT_TRUE(m_links.sent.empty());  // nothing goes out on the login link
    Complete(101);
    const Posted posted = Take(GC_EVT_GAME_CONNECT);
    // The layout adds up as the error and two values (12 bytes), the 24-byte address up to 36, and
    // three more values up to 48.
    ASSERT_EQ(48u, posted.data.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Dwords(posted.data, 0, 3));
    EXPECT_EQ(0, memcmp(&server, posted.data.data() + 12, 24));
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), Dwords(posted.data, 36, 3));
}

// Here the game link's code is passed on unchanged even though the connect is already waiting for
// its reply, where a lost login link would give GC_ERR_LINK_LOST. The second value shows that an
// arbitrary code gets through too.
TEST_F(GcTransTest, GameLinkEndWhileConnectingEndsTheConnectWithItsCode) {
    for (uint32_t endCode : {uint32_t(GC_ERR_CONNECT_FAILED), 44u}) {
        In([] { GcGameConnect(1, 2, NetAddr{}, 3, 4, 5); });
        EXPECT_EQ(TRANS_STATE_REPLY, State(m_links.gameConnects.back()));
        m_links.gameStatus = endCode;
        RunQueue();
        EXPECT_EQ(endCode, Dword(Take(GC_EVT_GAME_CONNECT).data, 0));
        // The next connect needs a link that is up to reach TRANS_STATE_REPLY.
        m_links.gameStatus = 0;
    }
}

// The rows differ by single bits. 0x20000000 closes the game link: 0xDFFFFFFF is the full mask
// without it and cancels the same requests but leaves the link open. 0x40000000 picks the group of
// 27 and 29, and 0x60000000 is both together. A request kind used as a mask picks that kind alone.
TEST_F(GcTransTest, CancelMasksPickRequestsByGroupOrKind) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> cancelledCodes;
        bool closesGameLink;
    };
    const Case cases[] = {
        {0xFFFFFFFF, {17, 27, 29, 38}, true}, {0xDFFFFFFF, {17, 27, 29, 38}, false},
        {0x40000000, {27, 29}, false},        {0x60000000, {27, 29}, true},
        {TRANS_FRIEND_UPDATE, {38}, false},
    };
    for (const Case& c : cases) {
        // Keeps the first request from being sent, so that all four are still in the queue when
        // the mask is applied.
        m_links.loginStatus = NET_PENDING;
        m_links.gameDisconnects.clear();
        Forget();
        In([&] {
            GcAccountResendEmail();
            GcDistrictCounts(1, 2, 3);
            uint8_t id[16] = {9};
            NEW(GcTransGameServer, 0, 0, 0, 0, 0, id, id);  // without the operation's own cancel
            GcFriendAdd(u"me", u"you", 1);
            GcCancelRequests(c.mask);
        });
        // Only whether a disconnect was asked for matters here, which is why the list is emptied
        // at the start of each case.
        EXPECT_EQ(c.closesGameLink, !m_links.gameDisconnects.empty()) << std::hex << c.mask;
        m_links.loginStatus = GC_ERR_NO_ADDRESS;  // everything not cancelled ends with 26
        RunQueue();
        for (uint32_t code : {17u, 27u, 29u, 38u}) {
            // The two groups end with different errors, so one look at each result tells whether
            // the mask reached that request. A single queue run is enough for all four, since each
            // one that ends makes way for the next.
            const bool cancelled =
                std::find(c.cancelledCodes.begin(), c.cancelledCodes.end(), code) != c.cancelledCodes.end();
            EXPECT_EQ(cancelled ? GC_ERR_CANCELLED : GC_ERR_NO_ADDRESS, Dword(Take(code).data, 0))
                << std::hex << c.mask << std::dec << " code " << code;
        }
        In([] { GcDeleteRequests(); });
    }
}

// Compares the size of each posted result with what GcEventPayloadBytes declares for its code.
// Cancelling is the cheapest way to make every kind post: no kind needs a reply of its own, and
// the result must have its full size even when the request never began. A new request kind belongs
// in both the calls and the code list.
TEST_F(GcTransTest, EveryRequestKindPostsItsResultWithItsPayloadSize) {
    m_links.loginStatus = NET_PENDING;
    const uint8_t id[16] = {3};
    const uint8_t summary[4] = {1, 2, 3, 4};
    In([&] {
        GcApiBeginLogin(u"Other", u"user", u"pw", u"Hero");
        GcApiMakeLoginRequest(id, id);
        GcAccountChangeName(u"newname", u"pw");
        GcAccountResendEmail();
        GcAccountResetPass(u"user");
        GcAccountChangePass(u"old", u"new");
        GcCharacterDelete(u"Hero");
        GcCharacterPlay(u"Hero");
        GcCharacterCreate(u"Hero", id, sizeof(summary), summary);
        GcCharacterRename(u"Hero", u"Heroine");
        GcCharacterPaidRename(u"Hero", u"Heroine");
        GcFriendUpdate(id, u"pal", 2);
        GcFriendGetName(id, u"pal");
        GcDistrictCounts(1, 2, 3);
        GcGameConnect(1, 2, NetAddr{}, 3, 4, 5);
        // The full mask without the game link bit, so the requests are cancelled and the game link
        // is not asked to close.
        GcCancelRequests(0xDFFFFFFF);
        GcRunRequests();
    });
    const uint32_t codes[] = {14, 16, 17, 18, 19, 33, 35, 36, 37, 203, 38, 39, 27, 30};
    for (uint32_t code : codes) {
        const Posted posted = Take(code);
        uint32_t bytes = 0;
        ASSERT_TRUE(GcEventPayloadBytes(code, &bytes));
        EXPECT_EQ(bytes, posted.data.size()) << "code " << code;
        EXPECT_EQ(GC_ERR_CANCELLED, Dword(posted.data, 0)) << "code " << code;
    }
}

// This request normally posts only its own result. With this error the general event follows it,
// in that order.
TEST_F(GcTransTest, Error14PostsRequestEndWhateverTheType) {
    In([] { GcAccountResendEmail(); });
    Complete(101, GC_ERR_REQUEST_END);
    EXPECT_EQ((std::vector<uint32_t>{GC_EVT_ACCOUNT_RESEND_EMAIL, GC_EVT_REQUEST_END}), Codes());
}

// Plays a whole login reply by reply and checks the three places it ends up in: the posted result,
// the account getters and the character list.
TEST_F(GcTransTest, LoginFillsTheAccountStateAndPicksItsCharacter) {
    struct Case {
        const char16_t* requested;
        const char16_t* current;
    };
    const Case cases[] = {
        {nullptr, u"Alpha"},  // without a character: the first listed
        {u"Beta", u"Beta"},
    };
    for (const Case& c : cases) {
        Forget();
        m_links.sent.clear();
        // Makes this login number 101 again, as StartLogin expects. The login of the case before
        // has ended by then, so the id is free.
        GcTransSetSequence(100);
        StartLogin(c.requested);
        EXPECT_EQ((std::vector<Sent>{{TRANS_LOGIN, 101}}), m_links.sent);
        const uint8_t accountId[16] = {0xAA};
        const uint8_t characterId[16] = {0xCC};
        const uint8_t blob[3] = {1, 2, 3};
        const NetAddr server = {NET_AF_INET, 0x2A00, 0x0200007F, {}};
        // The address reply comes last because it also completes the request; no GcTransComplete
        // is needed. Its 78 replaces the 77 of the account reply, so the check of the territory
        // shows which of the two wins.
        In([&] {
            GcApiRecvAccountStatus(101, 2);
            GcApiRecvAccountData(101, sizeof(blob), blob);
            GcApiRecvCharacter(101, characterId, 4, u"Alpha", 2, blob);
            GcApiRecvCharacter(101, characterId, 5, u"Beta", 0, nullptr);
            GcApiRecvAccount(101, 77, 6, accountId, characterId, 0x5A, 3);
            GcTransRecvAddress(101, 78, server, 0);
            GcRunRequests();
        });
        // The account status is posted as an event of its own besides being part of the login
        // result.
        EXPECT_EQ(2u, Dword(Take(GC_EVT_ACCOUNT_STATUS).data, 0));
        const Posted posted = Take(GC_EVT_LOGIN);
        ASSERT_EQ(GC_LOGIN_RESULT_BYTES, posted.data.size());
        uint8_t raw[GC_LOGIN_RESULT_BYTES];
        memcpy(raw, posted.data.data(), sizeof(raw));
        GcLoginResult result;
        GcLoginResultRead(raw, &result);
        EXPECT_EQ(0u, result.error);
        EXPECT_EQ(std::u16string(u"Portal"), result.provider);
        EXPECT_EQ(std::u16string(u"user"), result.loginName);
        EXPECT_EQ(78u, result.territory);  // the address reply's value
        EXPECT_EQ(2u, result.accountStatus);
        EXPECT_EQ(6u, result.accountValue);
        EXPECT_EQ(0, memcmp(accountId, result.accountId, 16));
        EXPECT_EQ(0, memcmp(characterId, result.characterId, 16));
        EXPECT_EQ(0x5A, result.accountByte);
        EXPECT_EQ(3u, result.renameCount);
        EXPECT_EQ(0, memcmp(&server, result.serverAddress, 24));
        EXPECT_EQ(1u, Dword(Take(GC_EVT_REQUEST_END).data, 0));  // a character and logged in

        EXPECT_EQ(1u, GcGetLoginKind());
        EXPECT_EQ(78u, GcGetTerritory());
        EXPECT_EQ(78u, GcGetCurrentTerritory());
        EXPECT_EQ(3u, GcGetRenameCount());
        char16_t name[64];
        GcGetAccountName(name, 64);
        EXPECT_EQ(std::u16string(u"user"), name);
        GcCharacterInfo info;
        // A null name asks for the current character.
        ASSERT_TRUE(GcGetCharacterInfo(nullptr, &info));
        EXPECT_EQ(std::u16string(c.current), info.name);
        ASSERT_TRUE(GcGetCharacterByIndex(0, &info));
        EXPECT_EQ(2u, info.summaryBytes);
        EXPECT_EQ(4u, info.value);
        // A failed lookup also clears the caller's record, so the name left from index 0 must be
        // gone.
        EXPECT_FALSE(GcGetCharacterByIndex(2, &info));
        EXPECT_EQ(0u, info.name[0]);
        uint8_t data[8];
        // Holds the buffer's size on the way in and the stored size on the way out: 8 becomes 3.
        uint32_t bytes = sizeof(data);
        GcAccountGetData(data, &bytes);
        EXPECT_EQ(3u, bytes);
    }
}

// The login is at the head and waiting for its reply, so the cancel alone ends it and no queue run
// is needed. The request end event carries 0 because nobody is logged in.
TEST_F(GcTransTest, CancelledLoginEndsWithError1) {
    StartLogin(u"Hero");
    In([] { GcCancelRequest(TRANS_LOGIN); });
    EXPECT_EQ(GC_ERR_CANCELLED, Dword(Take(GC_EVT_LOGIN).data, 0));
    EXPECT_EQ(0u, Dword(Take(GC_EVT_REQUEST_END).data, 0));
    EXPECT_EQ(0u, GcGetLoginKind());
}

// The character arrives before the login fails, so it is in the list for a moment and has to be
// dropped again. The two values that come with the error are stored near the end of the login
// result, at 344 and 348.
TEST_F(GcTransTest, FailedLoginForgetsTheCharacters) {
    StartLogin(u"Hero");
    const uint8_t characterId[16] = {0xCC};
    In([&] {
        GcApiRecvCharacter(101, characterId, 4, u"Hero", 0, nullptr);
        GcTransCompleteValues(101, 11, 12, 9);
        GcRunRequests();
    });
    const Posted posted = Take(GC_EVT_LOGIN);
    EXPECT_EQ(9u, Dword(posted.data, 0));
    EXPECT_EQ(11u, Dword(posted.data, 344));
    EXPECT_EQ(12u, Dword(posted.data, 348));
    GcCharacterInfo info;
    EXPECT_FALSE(GcGetCharacterByIndex(0, &info));
    EXPECT_FALSE(GcGetCharacterInfo(nullptr, &info));
    EXPECT_EQ(0u, GcGetLoginKind());
}

// GcAccountSetData returns 1 when the data is accepted, whether or not that needs an upload, and 0
// when it is refused. It refuses while the server's copy is unknown or the client is not logged
// in.
TEST_F(GcTransTest, AccountDataUploadsOnlyWhenChangedAndLoggedIn) {
    const uint8_t blob[3] = {1, 2, 3};
    uint32_t result = 9;
    In([&] { result = GcAccountSetData(sizeof(blob), blob); });
    EXPECT_EQ(0u, result);  // not known yet

    StartLogin(u"Hero");
    In([&] {
        GcApiRecvAccountData(101, sizeof(blob), blob);
        GcTransComplete(101, 0);
        GcRunRequests();
    });
    m_links.sent.clear();
    // Equal to what the login delivered: accepted, but no request is made.
    In([&] { result = GcAccountSetData(sizeof(blob), blob); });
    EXPECT_EQ(1u, result);
    EXPECT_TRUE(m_links.sent.empty());
    EXPECT_EQ(nullptr, GcTransFind(102));

    const uint8_t changed[2] = {7, 8};
    m_links.loggedIn = false;
    In([&] { result = GcAccountSetData(sizeof(changed), changed); });
    EXPECT_EQ(0u, result);
    m_links.loggedIn = true;
    In([&] { result = GcAccountSetData(sizeof(changed), changed); });
    EXPECT_EQ(1u, result);
    // The id is 102, so the refused call before it used up no sequence id.
    EXPECT_EQ((std::vector<Sent>{{TRANS_ACCOUNT_DATA, 102}}), m_links.sent);
    uint8_t data[8];
    uint32_t bytes = sizeof(data);
    GcAccountGetData(data, &bytes);
    EXPECT_EQ(2u, bytes);  // replaced at once
    EXPECT_EQ(7u, data[0]);

    Complete(102, 5);
    EXPECT_EQ(5u, Dword(Take(GC_EVT_ACCOUNT_DATA).data, 0));
    // These bytes already equal the local copy, so a plain comparison would skip them. The failure
    // of 102 has to be remembered for the upload to be repeated.
    In([&] { result = GcAccountSetData(sizeof(changed), changed); });
    EXPECT_EQ(1u, result);  // the failed upload goes out again
    EXPECT_NE(nullptr, GcTransFind(103));
    // One byte over the limit must trip the assert before anything is copied into the request's
    // fixed buffer.
    uint8_t big[GC_ACCOUNT_DATA_BYTES + 1] = {};
    EXPECT_ASSERT(GcAccountSetData(sizeof(big), big), "bytes <= sizeof(trans->m_authData)");
}

// GC_TERRITORY_CURRENT is a marker and never a territory itself: storing it is ignored, and in a
// request it is replaced by the current value, here 7, when the request is made.
TEST_F(GcTransTest, GameServerRequestUsesTheCurrentTerritoryForMinus3) {
    GcSetCurrentTerritory(7);
    GcSetCurrentTerritory(GC_TERRITORY_CURRENT);  // ignored
    EXPECT_EQ(7u, GcGetCurrentTerritory());
    const uint8_t characterId[16] = {0x11};
    const uint8_t secondId[16] = {0x22};
    const NetAddr server = {NET_AF_INET, 0x2A00, 0x0300007F, {}};
    In([&] { GcGameRequestServer(1, 2, 3, GC_TERRITORY_CURRENT, u"Hero", characterId, secondId, 4); });
    auto* trans = static_cast<GcTransGameServer*>(GcTransFind(101));
    ASSERT_NE(nullptr, trans);
    EXPECT_EQ(7u, trans->m_territory);
    In([&] {
        GcApiRecvGameServer(101, 21, 22, server, 23);
        GcRunRequests();
    });
    const Posted posted = Take(GC_EVT_GAME_SERVER);
    ASSERT_EQ(84u, posted.data.size());
    // The reply's 21 and 22 take the place of the first two arguments, while 3, the territory 7
    // and 4 are still the request's own. The two ids follow at 24 and 40, the address at 56 and
    // the reply's last value at 80.
    EXPECT_EQ((std::vector<uint32_t>{0, 21, 22, 3, 7, 4}), Dwords(posted.data, 0, 6));
    EXPECT_EQ(0x11, posted.data[24]);
    EXPECT_EQ(0x22, posted.data[40]);
    EXPECT_EQ(0, memcmp(&server, posted.data.data() + 56, 24));
    EXPECT_EQ(23u, Dword(posted.data, 80));
    Take(GC_EVT_REQUEST_END);

    // An address reply replaces the territory, which becomes the current one.
    In([&] { GcGameRequestDefaultServer(); });
    // The second request gets 102. This reply carries an address and a territory but no server
    // values, so the 11 found at offset 4 comes from the default request itself.
    In([&] {
        GcTransRecvAddress(102, 9, server, 0);
        GcRunRequests();
    });
    const Posted second = Take(GC_EVT_GAME_SERVER);
    EXPECT_EQ(11u, Dword(second.data, 4));
    EXPECT_EQ(9u, Dword(second.data, 16));
    EXPECT_EQ(9u, GcGetCurrentTerritory());
}

// The list changes only when a request succeeds, so each operation is completed before the next is
// made and the ids run from 102 to 105.
TEST_F(GcTransTest, CharacterResultsChangeTheList) {
    StartLogin(u"Hero");
    const uint8_t id[16] = {5};
    In([&] {
        GcApiRecvCharacter(101, id, 1, u"Hero", 0, nullptr);
        GcApiRecvCharacter(101, id, 2, u"Other", 0, nullptr);
        GcApiRecvAccount(101, 0, 0, id, id, 0, 0);
        GcTransComplete(101, 0);
        GcRunRequests();
    });
    // Drops the events of the login so that Codes below sees only those of the four operations.
    Forget();

    const uint8_t newId[16] = {6};
    const uint8_t summary[2] = {8, 9};
    In([&] { GcCharacterDelete(u"Hero"); });
    Complete(102);
    In([&] { GcCharacterCreate(u"Newbie", newId, sizeof(summary), summary); });
    Complete(103);
    In([&] { GcCharacterRename(u"Other", u"Renamed"); });
    Complete(104);
    In([&] { GcCharacterPaidRename(u"Renamed", u"Paid"); });
    Complete(105, 3);  // failed: no change

    // 43 appears only after the delete (33), since that is the step that takes away the current
    // character.
    EXPECT_EQ((std::vector<uint32_t>{33, 43, 36, 37, 203}), Codes());
    EXPECT_EQ(0u, Dword(m_env.PostedEvents()[1].data, 0));  // the current character was deleted
    GcCharacterInfo info;
    // The lookup ignores case, and a deleted character stays in the list, marked as pending.
    ASSERT_TRUE(GcGetCharacterInfo(u"hero", &info));
    EXPECT_EQ(GC_DELETION_PENDING, info.deletion);
    // The delete left no current character, and creating a new one did not fill the gap.
    EXPECT_FALSE(GcGetCharacterInfo(nullptr, &info));
    ASSERT_TRUE(GcGetCharacterInfo(u"Newbie", &info));
    EXPECT_EQ(2u, info.summaryBytes);
    EXPECT_EQ(6u, info.id[0]);
    EXPECT_EQ(9u, info.summary[1]);
    ASSERT_TRUE(GcGetCharacterInfo(u"Renamed", &info));
    // The value was 2 when the server listed this character as Other; the rename resets it.
    EXPECT_EQ(0u, info.value);
    EXPECT_FALSE(GcGetCharacterInfo(u"Paid", &info));
}

// The request knows only the name. The character's id comes with the account reply and the server
// and territory with the address reply, which also completes the request. In the result the name
// fills 4 to 44 (20 characters), the id 44 to 60, the address 60 to 84 and the territory the last
// dword.
TEST_F(GcTransTest, CharacterPlayTakesTheIdOfItsAccountReply) {
    In([] { GcCharacterPlay(u"Hero"); });
    const uint8_t accountId[16] = {1};
    const uint8_t characterId[16] = {0x42};
    const NetAddr server = {NET_AF_INET, 0x2A00, 0x0400007F, {}};
    In([&] {
        GcApiRecvAccount(101, 0, 0, accountId, characterId, 0, 0);
        GcTransRecvAddress(101, 31, server, 0);
        GcRunRequests();
    });
    const Posted posted = Take(GC_EVT_CHARACTER_PLAY);
    EXPECT_EQ(u"Hero", Wide(posted.data, 4, 20));
    EXPECT_EQ(0x42, posted.data[44]);
    EXPECT_EQ(0, memcmp(&server, posted.data.data() + 60, 24));
    EXPECT_EQ(31u, Dword(posted.data, 84));
    EXPECT_EQ(0u, Dword(Take(GC_EVT_REQUEST_END).data, 0));  // the name was cleared by the send
}

// Both the info reply and the end of the add post GC_EVT_FRIEND. Take returns the oldest first, so
// the order of the two calls below decides which payload is which.
TEST_F(GcTransTest, FriendRequestsTakeTheServersText) {
    const uint8_t friendId[16] = {0xF0};
    In([&] { GcFriendAdd(u"me", u"pal", 3); });
    In([&] {
        GcTransRecvText(101, u"");  // empty: the name stays
        GcApiRecvFriendInfo(101, 8, friendId, u"Info");
        GcTransComplete(101, 0);
        GcRunRequests();
    });
    const Posted info = Take(GC_EVT_FRIEND);
    EXPECT_EQ(8u, Dword(info.data, 4));
    // The info reply has no name for this field, so it stays empty; in the result of the add the
    // same field holds u"me".
    EXPECT_EQ(u"", Wide(info.data, 24, 20));
    EXPECT_EQ(u"Info", Wide(info.data, 64, 20));
    const Posted added = Take(GC_EVT_FRIEND);
    EXPECT_EQ(3u, Dword(added.data, 4));
    EXPECT_EQ(u"me", Wide(added.data, 24, 20));
    EXPECT_EQ(u"pal", Wide(added.data, 64, 20));

    In([&] { GcFriendGetName(friendId, u"old"); });
    In([&] {
        GcTransRecvText(102, u"ANameLongerThanTwentyCharacters");
        GcTransComplete(102, 0);
        GcRunRequests();
    });
    const Posted name = Take(GC_EVT_FRIEND_NAME);
    EXPECT_EQ(0xF0, name.data[4]);
    // The field has 20 characters including the terminator, so 19 of the server's 30 are kept.
    EXPECT_EQ(u"ANameLongerThanTwen", Wide(name.data, 20, 20));
}

// The end of the list posts nothing when no message has arrived and the error is 0. With a record
// present it posts 50, and with an error it posts 46 and carries that error in the first dword.
TEST_F(GcTransTest, MessageRecordsAndTheListEnd) {
    uint8_t key[16] = {1};
    In([&] {
        GcApiMessageListEnd(0);  // empty list: nothing
        GcApiAddMessage(5, 0x02000001, key, u"from", u"to", u"hello", true);
        GcApiMessageListEnd(0);
        GcApiMessageListEnd(12);
    });
    EXPECT_EQ((std::vector<uint32_t>{48, 50, 46}), Codes());
    // The last argument of GcApiAddMessage arrives as the first byte of the event.
    EXPECT_EQ(1u, m_env.PostedEvents()[0].data[0]);
    EXPECT_EQ(1u, Dword(m_env.PostedEvents()[1].data, 0));
    EXPECT_EQ(2056u, m_env.PostedEvents()[2].data.size());
    EXPECT_EQ(12u, Dword(m_env.PostedEvents()[2].data, 0));
    GcMessageInfo info;
    ASSERT_TRUE(GcGetMessageInfo(key, &info));
    EXPECT_EQ(5u, info.value);
    EXPECT_EQ(std::u16string(u"hello"), info.text);
    EXPECT_NE(0u, info.time);
    key[0] = 2;
    EXPECT_FALSE(GcGetMessageInfo(key, &info));
    // A miss clears the record, so the 5 from the lookup before must not remain.
    EXPECT_EQ(0u, info.value);
}

// The server decides how many entries it sends, so both lists are offered five more than they
// hold. The last entry within the cap must be found, the first beyond it must not, and the log
// must mention each full list.
TEST_F(GcTransTest, ServerFilledListsStopAtTheirCaps) {
    Testing::LogCapture log;
    StartLogin(u"Hero");
    In([&] {
        for (uint32_t i = 0; i < GC_MAX_CHARACTERS + 5; ++i) {
            // Each name is different, so every call asks for an entry of its own. The text is
            // plain ASCII, which is why widening it byte by byte gives the right characters.
            const std::string narrow = "C" + std::to_string(i);
            const std::u16string name(narrow.begin(), narrow.end());
            GcApiRecvCharacter(101, ZERO_ID, i, name.c_str(), 0, nullptr);
        }
        for (uint32_t i = 0; i < GC_MAX_MESSAGES + 5; ++i) {
            uint8_t key[16] = {};
            // The index is the start of the key, so any message can be looked up later by its
            // number alone.
            memcpy(key, &i, sizeof(i));
            GcApiAddMessage(i, 0, key, u"a", u"b", u"c", false);
        }
    });
    GcCharacterInfo info;
    EXPECT_TRUE(GcGetCharacterByIndex(GC_MAX_CHARACTERS - 1, &info));
    EXPECT_FALSE(GcGetCharacterByIndex(GC_MAX_CHARACTERS, &info));
    GcMessageInfo message;
    uint8_t key[16] = {};
    uint32_t last = GC_MAX_MESSAGES - 1;
    memcpy(key, &last, sizeof(last));
    EXPECT_TRUE(GcGetMessageInfo(key, &message));
    ++last;
    memcpy(key, &last, sizeof(last));
    EXPECT_FALSE(GcGetMessageInfo(key, &message));
    EXPECT_TRUE(log.Contains("Character list full"));
    EXPECT_TRUE(log.Contains("Message list full"));
}

// Logs out with a request still in the queue. Its cancelled result must come before event 43, and
// afterwards the login kind, the characters and the account data are all unknown again.
TEST_F(GcTransTest, LogoutCancelsEverythingAndClearsTheAccount) {
    StartLogin(u"Hero");
    In([&] {
        GcApiRecvCharacter(101, ZERO_ID, 1, u"Hero", 0, nullptr);
        GcTransComplete(101, 0);
        GcRunRequests();
    });
    Forget();
    // Holds the request in the queue, so that the logout finds something to cancel.
    m_links.loginStatus = NET_PENDING;
    In([] {
        GcAccountResendEmail();
        GcLogout();
    });
    EXPECT_EQ((std::vector<uint32_t>{0}), m_links.gameDisconnects);
    EXPECT_EQ((std::vector<uint32_t>{17, 43}), Codes());
    EXPECT_EQ(GC_ERR_CANCELLED, Dword(m_env.PostedEvents()[0].data, 0));
    EXPECT_EQ(0u, Dword(m_env.PostedEvents()[1].data, 0));
    EXPECT_EQ(0u, GcGetLoginKind());
    GcCharacterInfo info;
    EXPECT_FALSE(GcGetCharacterByIndex(0, &info));
    uint32_t result = 9;
    const uint8_t blob[1] = {1};
    // Refused as before the first login, because the logout also forgot the server's copy of the
    // data.
    In([&] { result = GcAccountSetData(1, blob); });
    EXPECT_EQ(0u, result);
}

// The link is up from the start here, so NET_PENDING means that the server has not sent the value
// yet. Once the link fails, its error takes precedence over a value that is already known.
TEST_F(GcTransTest, HelloAndFileStatusStayPendingUntilTheServerSpeaks) {
    uint32_t value = 0;
    EXPECT_EQ(NET_PENDING, GcGetHelloValue(&value));
    EXPECT_EQ(NET_PENDING, GcGetFileStatus());
    GcApiSetHello(77);
    GcApiSetFileStatus(0);
    EXPECT_EQ(0u, GcGetHelloValue(&value));
    EXPECT_EQ(77u, value);
    EXPECT_EQ(0u, GcGetFileStatus());
    m_links.loginStatus = GC_ERR_NO_CONNECTION;
    EXPECT_EQ(GC_ERR_NO_CONNECTION, GcGetHelloValue(&value));
    EXPECT_EQ(GC_ERR_NO_CONNECTION, GcCheckLoginLink());
}

TEST_F(GcTransTest, PingWithoutEntriesIsZero) {
    GcGameClearPings();
    // Starts at a value other than 0, so the check shows that the call writes it.
    uint32_t average = 9;
    EXPECT_EQ(0u, GcGetPing(&average));
    EXPECT_EQ(0u, average);
}

// No request exists here, so the result is built from what GcApiBeginLogin stored, except that the
// name passed with the failure replaces u"user". The text fields follow the error: 4 + 2 * 32 = 68
// for the name and 68 + 2 * 64 = 196 for the character.
TEST_F(GcTransTest, PortalFailureBeforeAnyRequestPostsTheLoginResult) {
    In([] {
        GcApiBeginLogin(u"Portal", u"user", u"pw", u"Hero");
        const uint16_t portalError[4] = {42, 1, 2, 3};
        GcApiPostLoginFailure(GC_ERR_NO_GAME_ACCOUNT, portalError, u"account");
    });
    const Posted posted = Take(GC_EVT_LOGIN);
    ASSERT_EQ(GC_LOGIN_RESULT_BYTES, posted.data.size());
    EXPECT_EQ(GC_ERR_NO_GAME_ACCOUNT, Dword(posted.data, 0));
    EXPECT_EQ(u"Portal", Wide(posted.data, 4, 32));
    EXPECT_EQ(u"account", Wide(posted.data, 68, 64));
    EXPECT_EQ(u"Hero", Wide(posted.data, 196, 20));
    EXPECT_EQ(42u, posted.data[264]);
    // The fourth of the 16-bit values, at 264 + 3 * 2.
    EXPECT_EQ(3u, posted.data[270]);
}

}  // namespace

// ---- End to end: the whole client against a loopback login server ----

namespace {

using RecordBytes = std::vector<uint8_t>;

// In the records that the scripts read, the request's id is the dword at 4, and a reply has to
// repeat it to reach its request.
uint32_t At(const RecordBytes& record, size_t offset) {
    return Dword(record, offset);
}

// A record carries the address and not the bytes, so the data must still exist when the peer reads
// it. The scripts use static arrays, literals or locals of the test that outlive the exchange.
uintptr_t RecordPtr(const void* data) {
    return reinterpret_cast<uintptr_t>(data);
}

// The client set up as the game does it (without portal, store platform and libraries), served by
// a message peer that speaks the login server's side of protocol 3 and answers what the test
// scripts.
class GcTransNetTest : public testing::Test {
protected:
    using Reply = std::function<void(Testing::MsgPeerSession&, const RecordBytes&)>;

    void SetUp() override {
        ASSERT_TRUE(m_archive.Archive());
        GcAuthCmdForgetRecords();

        Testing::MsgPeerProtocol protocol = {};
        protocol.protocol = GC_PROTOCOL_LOGIN;
        protocol.headerProtocol = 4;
        protocol.headerBytes = GC_LOGIN_HEADER_BYTES;
        // The peer takes the message tables from the client itself, so both ends agree on the
        // layouts. What the client sends is what the peer receives, and the other way round.
        GcAuthCmdGetTables(&protocol.clientSend, &protocol.clientSendCount, &protocol.clientRecv,
                           &protocol.clientRecvCount);
        m_peer.AddProtocol(protocol);
        m_peer.OnKeyed([](Testing::MsgPeerSession& session) { session.Send({1, 0x5150, 77}); });
        m_peer.OnMessage([this](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            // The handler runs on the peer's thread while the test's thread may be changing the
            // scripts. The script is copied under the lock and called after it is released, so a
            // slow reply does not hold up the test, and a script may itself use OnReceive or
            // Received without a deadlock. The message is stored before the reply goes out, so a
            // test that has seen the result also finds the message.
            Reply reply;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_received.push_back(message);
                auto it = m_replies.find(message.id);
                if (it != m_replies.end())
                    reply = it->second;
            }
            if (reply)
                reply(session, message.record);
            return true;
        });
        // The queue exists and is set before the command tables are registered and the connections
        // start.
        m_env.Run([this] {
            m_queue = MsgQueueCreate(16);
            GcSetMsgQueue(m_queue);
            GcAuthCmdRegister();
            GcGameCmdRegister();
            GcConnInit(6112);
            GcSrvInit();
            GcApiReset();
        });
        // The peer begins to listen only after its protocol and handlers are in place, and the
        // client learns the port last.
        SetLoginServer(m_peer.Listen());
    }
    void TearDown() override {
        // The shutdown is split around GcConnWait. Requests and connections end first, and the
        // wait happens outside the context. The handlers and the message queue are removed only
        // after it has returned, and the client lets go of the queue before it is destroyed.
        m_env.Run([this] {
            GcDeleteRequests();
            MsgQueueFlush(m_queue);
            GcSrvDisconnectAll();
            GcConnShutdown();
            GcSrvShutdown();
        });
        GcConnWait();
        m_env.Run([this] {
            GcAuthCmdUnregister();
            GcGameCmdUnregister();
            GcSetMsgQueue(nullptr);
            MsgQueueDestroy(m_queue);
            GcApiReset();
        });
        // The server setting outlives the fixture, so it is emptied to keep the next test from
        // connecting to this one's port.
        GcConnSetLoginServer(u"");
        GcAuthCmdForgetRecords();
    }

    void SetLoginServer(uint16_t port) {
        const std::string server = "127.0.0.1:" + std::to_string(port);
        const std::u16string wide(server.begin(), server.end());
        GcConnSetLoginServer(wide.c_str());
    }

    void OnReceive(uint32_t id, Reply reply) {
        // Replaces an earlier script for the same id. Set it before the operation that makes the
        // client send the message, or the message is recorded and goes unanswered.
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies[id] = std::move(reply);
    }
    // The messages of that id the server received so far, in order.
    std::vector<RecordBytes> Received(uint32_t id) {
        // Returns copies, because the peer's thread may add to the list as soon as the lock is
        // released.
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<RecordBytes> records;
        for (const Testing::MsgPeerMessage& message : m_received)
            if (message.id == id)
                records.push_back(message.record);
        return records;
    }

    // Pumps the client as its frame loop would (the send queue flushed each pass) until cond.
    bool Until(const std::function<bool()>& cond) {
        return m_env.PumpUntil([&] {
            GcSetSendInterval(0);
            return cond();
        });
    }
    Posted Wait(uint32_t code) {
        Posted posted{};
        // WaitPosted would pump without flushing the send queue, so the waiting is done by Until.
        // The WaitPosted call after it only takes the event out of the list: PumpUntil checks its
        // condition once before looking at the time, so a bound of 0 is enough.
        EXPECT_TRUE(Until([&] { return m_env.CountPosted(code) > 0; })) << "code " << code;
        m_env.WaitPosted(code, &posted, 0);
        return posted;
    }

    // Logs in as "user" without a character; the server lists Alpha and Beta.
    void Login() {
        // Message 56 is the login request. The script answers with the status, the account data,
        // two characters and the account record, and completes with message 3 last, since replies
        // to a request that has ended are ignored. No address reply is sent, so the account
        // record's 77 remains the territory.
        OnReceive(56, [](Testing::MsgPeerSession& session, const RecordBytes& record) {
            const uint32_t trans = At(record, 4);
            static const uint8_t blob[3] = {1, 2, 3};
            static const uint8_t accountId[16] = {0xAA};
            static const uint8_t characterId[16] = {0xCC};
            static const uint8_t pad[8] = {};
            session.Send({20, trans, 2});
            session.Send({22, trans, sizeof(blob), RecordPtr(blob)});
            session.Send(
                {7, trans, RecordPtr(characterId), 4, RecordPtr(u"Alpha"), sizeof(blob), RecordPtr(blob)});
            session.Send({7, trans, RecordPtr(characterId), 5, RecordPtr(u"Beta"), 0, RecordPtr(blob)});
            session.Send({17, trans, 77, 6, RecordPtr(pad), RecordPtr(pad), RecordPtr(accountId),
                          RecordPtr(characterId), 0, 0, RecordPtr(blob), 0x5A, 3});
            session.Send({3, trans, 0});
        });
        m_env.Run([] {
            GcApiBeginLogin(u"Portal", u"user", u"pw", nullptr);
            const uint8_t userId[16] = {1};
            const uint8_t token[16] = {2};
            GcApiMakeLoginRequest(userId, token);
        });
        const Posted login = Wait(GC_EVT_LOGIN);
        // A failed ASSERT ends this helper only; the calling test goes on.
        ASSERT_EQ(GC_LOGIN_RESULT_BYTES, login.data.size());
        ASSERT_EQ(0u, Dword(login.data, 0));
    }

    GcTestEnv m_env;
    GcTesting::GcTestArchive m_archive;
    MsgQueue* m_queue = nullptr;
    std::mutex m_lock;
    std::vector<Testing::MsgPeerMessage> m_received;
    std::map<uint32_t, Reply> m_replies;
    // Declared last and so destroyed first: its handlers use the lock, the message list and the
    // scripts above through the fixture, and these must outlive it.
    Testing::MsgPeer m_peer;
};

// Takes one login through each kind of exchange in turn: a single reply, several replies to one
// request, an upload in pieces, a name change and the logout. Each script is installed just before
// the operation it answers, and later steps build on the account state left by earlier ones.
TEST_F(GcTransNetTest, LoginAndRequestsRoundTripThroughTheLoginServer) {
    Login();
    const std::vector<RecordBytes> logins = Received(56);
    ASSERT_EQ(1u, logins.size());
    // The record starts with two dwords, then the 16-byte user id at 8 and the token at 24.
    EXPECT_EQ(1u, logins[0][4 + 4]);   // user id
    EXPECT_EQ(2u, logins[0][4 + 20]);  // token
    EXPECT_EQ(1u, Dword(Wait(GC_EVT_REQUEST_END).data, 0));
    EXPECT_EQ(2u, Dword(Wait(GC_EVT_ACCOUNT_STATUS).data, 0));
    uint32_t hello = 0;
    EXPECT_EQ(0u, GcGetHelloValue(&hello));
    EXPECT_EQ(77u, hello);
    GcCharacterInfo info;
    ASSERT_TRUE(GcGetCharacterInfo(nullptr, &info));
    EXPECT_EQ(std::u16string(u"Alpha"), info.name);
    EXPECT_EQ(77u, GcGetTerritory());
    EXPECT_EQ(1u, GcIsCharacterReady());

    OnReceive(11, [](Testing::MsgPeerSession& session, const RecordBytes& record) {
        // Three pairs: 5 at index 0, 7 at index 3 and 1 at index 40. The last has no slot and only
        // counts in the total, 5 + 7 + 1 = 13.
        session.Send({26, At(record, 4), 3, 0, 5, 3, 7, 40, 1});
    });
    m_env.Run([] { GcDistrictCounts(1, 2, 3); });
    const Posted counts = Wait(GC_EVT_DISTRICT_COUNTS);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 13, 5, 0, 0, 7}), Dwords(counts.data, 0, 9));

    const NetAddr gameServer = {NET_AF_INET, 0x2A00, 0x0500007F, {}};
    // The account record brings the character's id and message 8 the address, which completes the
    // request, so it has to be sent second.
    OnReceive(10, [&](Testing::MsgPeerSession& session, const RecordBytes& record) {
        static const uint8_t id[16] = {0x42};
        static const uint8_t pad[16] = {};
        const uint32_t trans = At(record, 4);
        session.Send({17, trans, 0, 0, RecordPtr(pad), RecordPtr(pad), RecordPtr(pad), RecordPtr(id), 0, 0,
                      RecordPtr(pad), 0, 0});
        session.Send({8, trans, 31, RecordPtr(&gameServer), 0});
    });
    m_env.Run([] { GcCharacterPlay(u"Beta"); });
    const Posted play = Wait(GC_EVT_CHARACTER_PLAY);
    EXPECT_EQ(0u, Dword(play.data, 0));
    EXPECT_EQ(u"Beta", Wide(play.data, 4, 20));
    EXPECT_EQ(0x42, play.data[44]);
    EXPECT_EQ(0, memcmp(&gameServer, play.data.data() + 60, 24));
    EXPECT_EQ(31u, Dword(play.data, 84));

    uint32_t uploaded = 0;
    OnReceive(32, [&uploaded](Testing::MsgPeerSession& session, const RecordBytes& record) {
        // Adds up the piece sizes and completes the request only when all 1300 bytes have arrived.
        // An answer to the first piece would end the upload too early.
        uploaded += At(record, 8);
        if (uploaded == 1300)
            session.Send({3, At(record, 4), 0});
    });
    std::vector<uint8_t> blob(1300, 0x33);
    uint32_t stored = 0;
    m_env.Run([&] { stored = GcAccountSetData(uint32_t(blob.size()), blob.data()); });
    EXPECT_EQ(1u, stored);
    EXPECT_EQ(0u, Dword(Wait(GC_EVT_ACCOUNT_DATA).data, 0));
    // The completion was sent after the last piece, so by now the server has recorded the whole
    // upload: the total size once in message 33, and pieces of at most 512 bytes, 1300 - 2 * 512 =
    // 276 for the last.
    ASSERT_EQ(1u, Received(33).size());
    EXPECT_EQ(1300u, At(Received(33)[0], 8));
    std::vector<uint32_t> chunks;
    for (const RecordBytes& chunk : Received(32))
        chunks.push_back(At(chunk, 8));
    EXPECT_EQ((std::vector<uint32_t>{512, 512, 276}), chunks);

    OnReceive(27, [](Testing::MsgPeerSession& session, const RecordBytes& record) {
        // The text must come before the completion, because the request is gone after message 3
        // and the name would be ignored.
        session.Send({4, At(record, 4), RecordPtr(u"Pal")});
        session.Send({3, At(record, 4), 0});
    });
    const uint8_t friendId[16] = {0xF0};
    m_env.Run([&] { GcFriendGetName(friendId, u"old"); });
    EXPECT_EQ(u"Pal", Wide(Wait(GC_EVT_FRIEND_NAME).data, 20, 20));

    OnReceive(5, [](Testing::MsgPeerSession& session, const RecordBytes& record) {
        session.Send({3, At(record, 4), 0});
    });
    // Differs from the account's name only in case, which counts as the same name.
    m_env.Run([] { GcAccountChangeName(u"USER", u"pw"); });
    EXPECT_EQ(0u, Dword(Wait(GC_EVT_ACCOUNT_CHANGE_NAME).data, 0));
    m_env.Run([] { GcAccountChangeName(u"Other", u"pw"); });
    EXPECT_EQ(0u, Dword(Wait(GC_EVT_ACCOUNT_CHANGE_NAME).data, 0));
    const std::vector<RecordBytes> changes = Received(5);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(u"", Wide(changes[0], 4 + 4 + 4 + 20 + 20, 64));  // the same name goes out empty
    EXPECT_EQ(u"other", Wide(changes[1], 4 + 4 + 4 + 20 + 20, 64));
    char16_t accountName[64];
    GcGetAccountName(accountName, 64);
    EXPECT_EQ(std::u16string(u"other"), accountName);  // account status 2 allows the change

    // The character play posts a request end event that no step above takes. Left in the list, it
    // would be found in place of the logout's.
    m_env.PostedEvents().clear();
    m_env.Run([] { GcLogout(); });
    // Until also flushes the send queue, so the logout message can reach the server although no
    // request waits for an answer.
    EXPECT_TRUE(Until([&] { return !Received(13).empty(); }));
    EXPECT_EQ(0u, Dword(Wait(GC_EVT_REQUEST_END).data, 0));
    EXPECT_EQ(0u, GcGetLoginKind());
}

// The server drops the connection in place of an answer, so the real link layer has to produce
// what the hand-set link changes do in the other fixture.
TEST_F(GcTransNetTest, LoginLinkLostWhileARequestWaitsEndsItWith7) {
    Login();
    OnReceive(11, [](Testing::MsgPeerSession& session, const RecordBytes&) { session.Reset(); });
    m_env.Run([] { GcDistrictCounts(1, 2, 3); });
    EXPECT_EQ(GC_ERR_LINK_LOST, Dword(Wait(GC_EVT_DISTRICT_COUNTS).data, 0));
}

// All replies travel over one link in order, so when the real answer ends the request the stray
// ones have been handled already. Had one of them been accepted, the result would not be 0 or an
// event of the wrong kind would have been posted.
TEST_F(GcTransNetTest, StrayRepliesLeaveTheWaitingRequestAlone) {
    Login();
    // Replies for an unknown id, and a district-count and game-server reply for a request that
    // is not of their kind, then the real answer.
    OnReceive(23, [](Testing::MsgPeerSession& session, const RecordBytes& record) {
        const uint32_t trans = At(record, 4);
        static const uint8_t address[24] = {};
        // The id belongs to no request. Error 5 would show in the result if it were applied to the
        // waiting one.
        session.Send({3, trans + 1000, 5});
        session.Send({26, trans, 1, 0, 9});
        session.Send({9, trans, 1, 2, RecordPtr(address), 3});
        session.Send({3, trans, 0});
    });
    m_env.Run([] { GcAccountResendEmail(); });
    EXPECT_EQ(0u, Dword(Wait(GC_EVT_ACCOUNT_RESEND_EMAIL).data, 0));
    EXPECT_EQ(0u, m_env.CountPosted(GC_EVT_DISTRICT_COUNTS));
    EXPECT_EQ(0u, m_env.CountPosted(GC_EVT_GAME_SERVER));
}

TEST_F(GcTransNetTest, LoginWithoutALoginServerEndsWith58) {
    // Nothing listens on this port. It replaces the peer's port from SetUp before the login asks
    // for a connection, so the attempt fails and the login ends with the link's error.
    SetLoginServer(Testing::LoopbackFreePort());
    m_env.Run([] {
        GcApiBeginLogin(u"Portal", u"user", u"pw", u"Hero");
        const uint8_t id[16] = {1};
        GcApiMakeLoginRequest(id, id);
    });
    EXPECT_EQ(GC_ERR_NO_CONNECTION, Dword(Wait(GC_EVT_LOGIN).data, 0));
}

}  // namespace

}  // namespace GcTransTestLocal
