/*
 * Drives the client's network layer from start to shutdown against local peers: an HTTPS portal, a
 * login server and a fake store platform. A test sets up its peers, starts the client, calls it
 * through env.Run and then waits for the event it posts, whose bytes are decoded and compared.
 * Peers and addresses have to be in place before the client starts, since it connects to the login
 * server at once. Portal requests run on a web thread, but the results are acted on in the main
 * context, so it matters whether a wait pumps that context.
 */
#include "Game/Net/Cli/Tests/GcTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Net/Cli/GcPortal.h"
#include "Game/Net/Cli/GcWeb.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Game/Param/Param.h"
#include "Net/Msg/Msg.h"
#include "Platform/StorePlatform/FakeStorePlatform.h"
#include "Testing/HttpPeer.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

using GcTesting::Dword;
using GcTesting::GcTestEnv;
using GcTesting::Posted;

namespace {

// No name is resolved by these tests: the login server is a fixed loopback address.
uint32_t RefuseEveryName(const char*, uint32_t*, uint32_t, uint32_t* count) {
    *count = 0;
    return 1;
}

// Reads up to chars little-endian 16-bit units from a byte offset and ends early at a zero unit.
// The loop needs both bytes of a unit inside the data, so a short payload gives a shorter string
// and an odd last byte is ignored.
std::u16string WideAt(const std::vector<uint8_t>& data, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars && offset + 2 * i + 1 < data.size(); ++i) {
        char16_t c = static_cast<char16_t>(data[offset + 2 * i] | (data[offset + 2 * i + 1] << 8));
        if (!c)
            break;
        text += c;
    }
    return text;
}

// Decodes the payload of a GC_EVT_LOGIN post. A payload of the wrong size marks the test as failed
// but still returns, with a zeroed result, so an error of 0 means success only when the size check
// has passed.
GcLoginResult LoginResult(const Posted& posted) {
    GcLoginResult result{};
    EXPECT_EQ(posted.data.size(), GC_LOGIN_RESULT_BYTES);
    if (posted.data.size() == GC_LOGIN_RESULT_BYTES) {
        uint8_t bytes[GC_LOGIN_RESULT_BYTES];
        memcpy(bytes, posted.data.data(), sizeof(bytes));
        GcLoginResultRead(bytes, &result);
    }
    return result;
}

// Builds the JSON route value for a 200 reply. Quotes and backslashes are the only characters
// escaped, so the body must hold no raw line breaks or other control characters.
std::string PortalOk(const std::string& body) {
    std::string escaped;
    for (char c : body) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "{\"status\": 200, \"body\": \"" + escaped + "\"}";
}

const char* const GC_SESSION_REPLY = "<Reply><Session>s-1</Session></Reply>";
// The ids in this reply and the next are compared byte by byte with the login message in
// PortalLoginEndsAtTheLoginServer, so a change here needs the same change there.
const char* const GC_USER_REPLY = "<Reply><UserId>01234567-89ab-cdef-0123-456789abcdef</UserId></Reply>";
const char* const GC_TOKEN_REPLY = "<Reply><Token>00112233-4455-6677-8899-aabbccddeeff</Token></Reply>";

// The argument is a whole route value, not a body, so that a test can make the account list answer
// with an error status while the other three steps succeed.
std::string PortalRoutes(const std::string& accountsRoute) {
    return "{\"/session/create.xml\": " + PortalOk(GC_SESSION_REPLY) +
           ", \"/users/login.xml\": " + PortalOk(GC_USER_REPLY) +
           ", \"/my_account/game_accounts.xml\": " + accountsRoute +
           ", \"/my_account/token.xml\": " + PortalOk(GC_TOKEN_REPLY) + "}";
}

class GcApiTest : public ::testing::Test {
protected:
    // Shared by the whole suite: the certificate is minted once, and its directory has to last
    // until the last test because the client is given the certificate by file path.
    static inline std::unique_ptr<Testing::TempDir> s_certDir;
    static inline Testing::TestCertificate s_cert;

    static void SetUpTestSuite() {
        s_certDir = std::make_unique<Testing::TempDir>();
        // The address is named in the certificate itself because the client reaches the peer by IP
        // and not by a host name.
        ASSERT_TRUE(Testing::MintCertificate(*s_certDir, "portal", "127.0.0.1", "IP:127.0.0.1", &s_cert));
    }
    static void TearDownTestSuite() { s_certDir.reset(); }

    void SetUp() override {
        ParamReset();
        AddrLookupSetResolver(RefuseEveryName);
        char16_t server[32];
        // A port reported as free, so the client has a loopback address to try even in tests
        // without a login server. ServeLogin replaces it with the port of a listening peer.
        StrPrintf(server, 32, u"127.0.0.1:%u", uint32_t(Testing::LoopbackFreePort()));
        GcConnSetLoginServer(server);
        // Libraries that every system has stand in for the graphics and sound ones.
        GcDllConfig config{};
        config.egl = "libc.so.6";
        config.gles = "libm.so.6";
        config.openAl = "libc.so.6";
        GcDllSetConfig(config);
    }
    void TearDown() override {
        // The client ends first, while its settings still stand. This also runs after tests that
        // never started the client and after those that already ended it, so GcDestroy has to bear
        // both.
        env.Run([] { GcDestroy(); });
        GcDllSetConfig(GcDllConfig{});
        GcWebSetCaFile(nullptr);
        AddrLookupSetResolver(nullptr);
        ParamReset();
    }

    // Starts the client inside the test context. The result comes back through a local captured by
    // reference, which relies on Run finishing the call before it returns.
    bool Init() {
        bool ok = false;
        env.Run([&] { ok = GcInit(6112); });
        return ok;
    }
    // The portal at this HTTPS peer, trusting the test certificate.
    bool InitWithPortal(const Testing::CHttpPeer& peer) {
        GcWebSetCaFile(s_cert.cert.c_str());
        // Port and certificate file are set ahead of Init, so the client has them from its start.
        GcPortalSetDefaultHost("127.0.0.1", peer.Port());
        return Init();
    }
    // The login server of the client's set-up: it says hello once the link is keyed.
    static bool ServeLogin(Testing::MsgPeer& login) {
        // The handlers are set before Listen, so that the first connection already finds them.
        // Callers in turn run this before Init, because the client connects during its start.
        GcTesting::ServeLoginProtocol(login);
        // The 77 is the value that arrives as the first dword of GC_EVT_HELLO.
        login.OnKeyed([](Testing::MsgPeerSession& session) { session.Send({1, 0x1234, 77}); });
        if (!login.Listen())
            return false;
        char16_t server[32];
        StrPrintf(server, 32, u"127.0.0.1:%u", uint32_t(login.Port()));
        GcConnSetLoginServer(server);
        return true;
    }
    // Runs frames as the game does: each lets the queued messages leave once their interval
    // has passed on the context's clock.
    bool WaitPostedSending(uint32_t code, Posted* posted) {
        // The predicate does the work of a frame on each pass: it moves the clock by 16 and sets
        // an interval of 16, so a queued message is due by the next pass. A plain env.WaitPosted
        // does not move the clock this way.
        bool sent = env.PumpUntil(
            [&] {
                env.Advance(16);
                GcSetSendInterval(16);
                return env.CountPosted(code) != 0;
            },
            15000);
        // The post has been counted by now, so a timeout of 0 is enough to take it out of the
        // record.
        return sent && env.WaitPosted(code, posted, 0);
    }

    // Bound only by the tests that call Install.
    FakeStorePlatform fake;
    GcTestEnv env;
};

}  // namespace

TEST(GcTestEnvTest, CodeRunsInTheContextAndItsPostsAreRecorded) {
    GcTestEnv env;
    env.Run([] {
        uint32_t value = 7;
        GcPost(10, &value, sizeof(value));
    });
    Posted posted;
    ASSERT_TRUE(env.WaitPosted(10, &posted));
    // The value was a local of the lambda and is gone by now; what is read here is the recorded
    // copy.
    EXPECT_EQ(7u, Dword(posted.data, 0));
}

// Runs three full cycles of start and shutdown in one context. Each cycle checks what the switches
// turned on and then that nothing of it is left, so state carried over from one start shows up in
// the next.
TEST_F(GcApiTest, SetUpAndShutDownFollowTheSwitchesAndRepeat) {
    fake.Install();
    Testing::MsgPeer login;
    ASSERT_TRUE(ServeLogin(login));
    // The last row gives both name switches and still expects 0: -nofqdn wins even when -fqdn
    // follows it. The sound library is expected in every row but the one with -fmod.
    const struct {
        const char16_t* line;
        bool gles;
        bool openAl;
        uint32_t fqdn;
    } cases[] = {
        {u"", false, true, 1},
        {u"-fmod -nofqdn", true, false, 0},
        {u"-nofqdn -fqdn", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Testing::Utf8(c.line));
        ParamReset();
        ParamParseCommandLine(c.line);
        // Graphics loading is steered by this flag and not by the row's command line. It is set
        // after the parse, so nothing on the line can override it.
        ParamSetFlag(11, c.gles);
        // Cleared so that front() below is the first call of this round and not of an earlier one.
        fake.calls.clear();
        ASSERT_TRUE(Init());
        EXPECT_EQ(GcGetContext(), env.Context());
        EXPECT_NE(GcGetMsgQueue(), nullptr);
        EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), c.fqdn);
        EXPECT_EQ(GcGlesLoaded(), c.gles);
        EXPECT_EQ(GcOpenAlLoaded(), c.openAl);
        EXPECT_EQ(fake.calls.front(), "Init");
        // Exactly one thread: a second would mean that an earlier round's thread had survived.
        EXPECT_EQ(Testing::CountSystemThreads("GcWeb"), 1u);
        // The login server is connected at once and says hello.
        Testing::MsgPeerSession* session = login.WaitSession();
        ASSERT_TRUE(session);
        Posted hello;
        ASSERT_TRUE(env.WaitPosted(GC_EVT_HELLO, &hello));
        EXPECT_EQ(Dword(hello.data, 0), 77u);

        env.Run([] { GcDestroy(); });
        EXPECT_TRUE(session->WaitClosed());
        EXPECT_EQ(GcGetMsgQueue(), nullptr);
        EXPECT_FALSE(GcGlesLoaded());
        EXPECT_FALSE(GcOpenAlLoaded());
        EXPECT_EQ(fake.calls.back(), "Shutdown");
        EXPECT_EQ(fake.registered, 0u);
        EXPECT_TRUE(Testing::SystemThreadsGone("GcWeb"));
    }
}

namespace {

// The row needs a handler, but the test looks the row up and sends no message to it.
bool GcTestIgnore(const void*, void*) {
    return true;
}

// A game-state client's rows: the ids are far above the game link's own.
const MsgField kGcTestClientSend[] = {901, MSG_DWORD};
// The first entry is the message id, which GameChannelHoldsClientRows looks up; the field types
// follow it.
const MsgField kGcTestClientRecv[] = {902, MSG_WORD};
const MsgSendDef kGcTestClientSendRows[] = {{kGcTestClientSend, arrsize(kGcTestClientSend)}};
const MsgRecvDef kGcTestClientRecvRows[] = {{kGcTestClientRecv, arrsize(kGcTestClientRecv), GcTestIgnore}};

// Whether the game protocol's channel holds the client table's receive row.
bool GameChannelHoldsClientRows() {
    uint32_t bytes = 0;
    // The channel taken here has to be given back on each path that got one. With no channel, as
    // after the client's end, the answer is simply false.
    CMsgChannel* channel = MsgChannelAcquire(0, nullptr, &bytes);
    if (!channel)
        return false;
    // Looked up before the release, as the channel may not be used after it.
    const bool held = MsgChannelGetRecvMsg(channel, 902) != nullptr;
    MsgChannelRelease(channel);
    return held;
}

}  // namespace

// The end of the client drops the game protocol's channel with every module's rows; each start
// brings the added tables back, and a table added while the client runs is in force at once.
TEST_F(GcApiTest, ClientTablesAreInForceAfterEveryStart) {
    // Static because the client is given the table's address and is expected to bring its rows
    // back at later starts, so the table must outlive this test.
    static GcGameMsgTable table = {kGcTestClientSendRows, arrsize(kGcTestClientSendRows),
                                   kGcTestClientRecvRows, arrsize(kGcTestClientRecvRows), nullptr};
    static bool added = false;
    ASSERT_TRUE(Init());
    // Keeps a repeated run of this test in the same process from adding the table a second time.
    if (!added) {
        env.Run([] { GcGameAddMsgTable(&table); });
        added = true;
    }
    EXPECT_TRUE(GameChannelHoldsClientRows());
    for (int round = 0; round < 2; ++round) {
        env.Run([] { GcDestroy(); });
        // Shows that the rows really went away, so the check after the next Init proves that they
        // were brought back.
        EXPECT_FALSE(GameChannelHoldsClientRows());
        ASSERT_TRUE(Init());
        EXPECT_TRUE(GameChannelHoldsClientRows()) << round;
    }
}

TEST_F(GcApiTest, PortalResultsAreActedOnInTheMainContext) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(PortalRoutes(PortalOk("<Reply><Row><Alias>main</Alias></Row></Reply>")));
    ASSERT_TRUE(InitWithPortal(peer));
    env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });

    // Session and login run on the web layer; the next step waits for the context.
    ASSERT_TRUE(Testing::WaitUntil([&] { return peer.Requests().size() == 2; }, 15000));
    // The predicate never holds, so this lets the full 300 ms pass and gives a wrong third request
    // time to appear.
    Testing::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(peer.Requests().size(), 2u);

    // Pumping hands the login result to the context, which asks for the game accounts; their
    // result in turn leads to the token request. That makes 2 + 2 = 4.
    ASSERT_TRUE(env.PumpUntil([&] { return peer.Requests().size() == 4; }, 15000));
    std::vector<Testing::HttpRecord> requests = peer.Requests();
    EXPECT_EQ(requests[2].path, "/my_account/game_accounts.xml");
    EXPECT_EQ(requests[2].body,
              "<Request>\n\t<GameCode>" + std::string(AppGetGameCodeA()) + "</GameCode>\n</Request>\n");
    EXPECT_EQ(requests[3].path, "/my_account/token.xml");
    EXPECT_EQ(requests[3].body, "<Request>\n\t<GameCode>" + std::string(AppGetGameCodeA()) +
                                    "</GameCode>\n\t<AccountAlias>main</AccountAlias>\n</Request>\n");
}

// A login goes on to a token only with exactly one game account. The rows cover an empty list, a
// portal error with a code, a server failure without a body and two accounts.
TEST_F(GcApiTest, GameAccountCountDecidesTheLogin) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(InitWithPortal(peer));
    Testing::LogCapture log;
    const char* const none = "No Vh1 account associated with this portal account";
    const struct {
        std::string accounts;
        const char* logged;
        uint32_t error;
        uint16_t portalCode;
        std::vector<std::u16string> aliases;
    } cases[] = {
        {PortalOk("<Reply></Reply>"), none, GC_ERR_NO_GAME_ACCOUNT, 0, {}},
        {"{\"status\": 400, \"body\": \"<Error code=\\\"77\\\"/>\"}",
         none,
         GC_ERR_NO_GAME_ACCOUNT_PORTAL,
         77,
         {}},
        {"{\"status\": 503}", none, GC_ERR_NO_GAME_ACCOUNT_PORTAL, PORTAL_ERR_SERVER, {}},
        {PortalOk("<Reply><Row><Alias>one</Alias></Row><Row><Alias>two</Alias></Row></Reply>"),
         "Too many Vh1 accounts associated with this portal account (n=2)",
         GC_ERR_SEVERAL_GAME_ACCOUNTS,
         0,
         {u"one", u"two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accounts);
        peer.SetRoutes(PortalRoutes(c.accounts));
        // The peer lives through all rows and keeps counting, so each row compares with the count
        // from before its own login.
        size_t before = peer.Requests().size();
        log.Clear();
        env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });
        Posted posted;
        ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted, 15000));
        GcLoginResult result = LoginResult(posted);
        EXPECT_EQ(result.error, c.error);
        // The portal's own code passes through, as with 77 for the 400 reply; a bare 503 has none
        // and gives PORTAL_ERR_SERVER. Rows where the portal answered normally keep 0.
        EXPECT_EQ(result.portalError[0], c.portalCode);
        EXPECT_EQ(std::u16string(result.provider), u"Portal");
        EXPECT_EQ(std::u16string(result.loginName), u"user");
        EXPECT_EQ(std::u16string(result.characterName), u"Hero");
        EXPECT_TRUE(log.Contains(c.logged));
        // No token is asked for.
        env.PumpUntil([] { return false; }, 100);
        // Three requests per login: session, user login and account list. A fourth would be the
        // token.
        EXPECT_EQ(peer.Requests().size(), before + 3);
        GcAccountAliases aliases{};
        GcGetAccountAliases(&aliases);
        std::vector<std::u16string> names(aliases.aliases, aliases.aliases + aliases.count);
        // The aliases are kept for a choice only when there are several; the other rows leave an
        // empty list.
        EXPECT_EQ(names, c.aliases);
    }

    // The player picks one of the accounts: its token is asked for.
    env.Run([] { GcSelectAccountAlias(u"two"); });
    ASSERT_TRUE(env.PumpUntil([&] { return peer.Requests().back().path == "/my_account/token.xml"; }, 15000));
    EXPECT_NE(peer.Requests().back().body.find("<AccountAlias>two</AccountAlias>"), std::string::npos);
}

TEST_F(GcApiTest, SecondFactorAsksForTheCodeAndTheLoginGoesOn) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    // The login route answers with an AuthType in place of a UserId, which makes the client stop
    // and ask for a code. The user id then comes from the upgrade_login route.
    peer.SetRoutes("{\"/session/create.xml\": " + PortalOk(GC_SESSION_REPLY) +
                   ", \"/users/login.xml\": " + PortalOk("<Reply><AuthType>SMS</AuthType></Reply>") +
                   ", \"/my_account/upgrade_login.xml\": " + PortalOk(GC_USER_REPLY) +
                   ", \"/my_account/game_accounts.xml\": " + PortalOk("<Reply></Reply>") + "}");
    ASSERT_TRUE(InitWithPortal(peer));
    env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });
    Posted posted;
    ASSERT_TRUE(env.WaitPosted(GC_EVT_PORTAL_SECOND_FACTOR, &posted, 15000));
    EXPECT_EQ(posted.data.size(), 4u);
    EXPECT_EQ(Dword(posted.data, 0), 1u);  // SMS

    env.Run([] { GcPortalSendOtp(u"123456", false); });
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted, 15000));
    // The account list is empty, so the login ends with this error. Reaching it shows that the
    // login went on past the code.
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_NO_GAME_ACCOUNT));
    std::vector<Testing::HttpRecord> requests = peer.Requests();
    // Session, login, upgrade and account list: sending the code repeats neither of the first two
    // steps.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].body, "<Request>\n\t<Otp>123456</Otp>\n\t\n</Request>\n");
    EXPECT_EQ(requests[3].path, "/my_account/game_accounts.xml");
}

TEST_F(GcApiTest, ANewLoginDropsTheOneUnderwayWithoutANotice) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(PortalRoutes(PortalOk("<Reply></Reply>")));
    ASSERT_TRUE(InitWithPortal(peer));
    env.Run([] { GcLoginPortal(u"first", u"pw", u"Hero"); });
    // Its session is made; the second login starts while the first one's results are on their way.
    ASSERT_TRUE(Testing::WaitUntil([&] { return peer.Requests().size() >= 2; }, 15000));
    env.Run([] { GcLoginPortal(u"second", u"pw", u"Hero"); });
    Posted posted;
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted, 15000));
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_NO_GAME_ACCOUNT));
    EXPECT_EQ(std::u16string(LoginResult(posted).loginName), u"second");
    env.PumpUntil([] { return false; }, 300);
    // The second login's event was already taken out of the record, so any count left here would
    // be a notice for the first.
    EXPECT_EQ(env.CountPosted(GC_EVT_LOGIN), 0u);
}

TEST_F(GcApiTest, AnAbortedPortalLoginEndsCancelledAndItsLateReplyIsDropped) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    // The 300 ms delay keeps the reply open long enough for the abort to come first.
    peer.SetRoutes("{\"/session/create.xml\": {\"status\": 200, \"delay_ms\": 300, \"body\": \"" +
                   std::string(GC_SESSION_REPLY) + "\"}}");
    ASSERT_TRUE(InitWithPortal(peer));
    env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });
    // The request must have reached the peer before the abort; otherwise there would be no late
    // reply to drop.
    ASSERT_TRUE(Testing::WaitUntil([&] { return !peer.Requests().empty(); }, 15000));
    env.Run([] { GcPortalAbort(); });  // as a cancel of the login does
    Posted posted;
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted));
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_CANCELLED));
    // Pumps for 600 ms, twice the reply's delay, so that the late reply has arrived and had its
    // chance to be acted on.
    env.PumpUntil([] { return false; }, 600);
    EXPECT_EQ(env.CountPosted(GC_EVT_LOGIN), 0u);
    // Only the session request was made: the dropped reply did not start the user login.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(GcApiTest, UnknownPortalNotificationsFailAndStaleResultsAreDropped) {
    ASSERT_TRUE(Init());
    Testing::LogCapture log;
    // Results with these operations are posted by hand. Each one with a name has to log it and
    // fail the login; 6 is passed over in silence. The last two rows lie past 16, the highest
    // operation that is named here.
    const struct {
        uint32_t operation;
        const char* name;  // null: ignored
    } cases[] = {
        {3, "PORTAL_NOTIFY_UNKNOWN_CODE"},
        {5, "PORTAL_NOTIFY_MIGRATE_ACCOUNT"},
        {6, nullptr},
        {7, "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE"},
        {14, "PORTAL_NOTIFY_WHITELIST_IP"},
        {16, "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"},
        {17, "PORTAL_NOTIFY_UNKNOWN_CODE"},
        {0xFFFFFFFF, "PORTAL_NOTIFY_UNKNOWN_CODE"},
    };
    const GcPortalError error{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        log.Clear();
        // Carries the current operation id, so the result counts as fresh and its operation number
        // decides what happens.
        GcPortalPostResult(env.Context(), GcPortalGetOperationId(), c.operation, sizeof(error), &error);
        env.Pump();
        Posted posted;
        if (c.name) {
            EXPECT_TRUE(log.Contains(std::string("Unknown PortalNotify code = ") + c.name));
            // One Pump has already handled the result, so no waiting time is given.
            ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted, 0));
            EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_PORTAL_FAILED));
        } else {
            EXPECT_FALSE(log.Contains("Unknown PortalNotify code"));
            EXPECT_EQ(env.CountPosted(GC_EVT_LOGIN), 0u);
        }
    }

    // A result posted before an abort reaches the context after it: dropped.
    log.Clear();
    // The operation id is read here, before the abort, so by the time of the pump the result
    // belongs to an operation that has ended. No login is underway, so the abort posts no event
    // either.
    GcPortalPostResult(env.Context(), GcPortalGetOperationId(), 5, sizeof(error), &error);
    GcPortalAbort();
    env.Pump();
    EXPECT_FALSE(log.Contains("Unknown PortalNotify code"));
    EXPECT_EQ(env.CountPosted(GC_EVT_LOGIN), 0u);
}

TEST_F(GcApiTest, PlatformTicketIsAnnouncedAndLogsInThroughThePortal) {
    Testing::CHttpPeer peer(&s_cert);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(PortalRoutes(PortalOk("<Reply></Reply>")));
    fake.accountId = 76561197960287930ull;
    // These two bytes are what the password in the login request below is made from: they become
    // the hex text ab01, and base64 of that text is YWIwMQ==.
    fake.ticket = {0xAB, 0x01};
    fake.Install();
    ASSERT_TRUE(InitWithPortal(peer));

    // With a handle of 0 the platform has given no ticket, and the event reports that at once
    // without a response.
    fake.nextTicketHandle = 0;
    env.Run([] { GcPlatformRequestTicket(); });
    Posted posted;
    ASSERT_TRUE(env.WaitPosted(GC_EVT_PLATFORM_TICKET, &posted));
    EXPECT_EQ(posted.data.size(), 4u);
    EXPECT_EQ(Dword(posted.data, 0), uint32_t(GC_ERR_NO_TICKET));

    // Without a ticket the platform login ends at once, and nothing is asked of the portal.
    Testing::LogCapture log;
    env.Run([] { GcLoginPlatform(false, nullptr); });
    EXPECT_TRUE(log.Contains("Platform login without a session ticket"));
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted));
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_NO_TICKET));
    EXPECT_EQ(std::u16string(LoginResult(posted).provider), u"Steam");
    EXPECT_TRUE(peer.Requests().empty());

    fake.nextTicketHandle = 9;
    env.Run([&] {
        GcPlatformRequestTicket();
        // The response names handle 9, the one the request was just given, so the request has to
        // come first. The poll's input events are of no interest and go to an empty handler.
        fake.QueueTicketResponse(9, 1);
        OsInputOskPoll([](const OsInputEvent&, void*) {}, nullptr);
    });
    ASSERT_TRUE(env.WaitPosted(GC_EVT_PLATFORM_TICKET, &posted));
    EXPECT_EQ(Dword(posted.data, 0), 0u);

    env.Run([] { GcLoginPlatform(true, nullptr); });
    // The first request creates the session, so the platform login is the one at index 1. Its
    // LoginName is the fake account id in decimal.
    ASSERT_TRUE(env.PumpUntil([&] { return peer.Requests().size() >= 2; }, 15000));
    EXPECT_EQ(peer.Requests()[1].body,
              "<Request>\n\t<GameCode>" + std::string(AppGetGameCodeA()) +
                  "</GameCode>\n\t<LoginName>76561197960287930</LoginName>\n\t<Provider>Steam</Provider>\n"
                  "\t<Password>YWIwMQ==</Password>\n\t<NoSync />\n</Request>\n");
}

TEST_F(GcApiTest, RememberedLoginIsStoredReadAndDeleted) {
    Testing::TempDir dir;
    // Points the store at a temporary directory, so the test neither sees nor changes a login that
    // the user has saved.
    Testing::EnvScope data("XDG_DATA_HOME", dir.Path().c_str());
    Posted posted;
    // Returns the result code and leaves the whole event in posted, which the checks on name and
    // password read afterwards.
    auto read = [&] {
        env.Run([] { GcCredentialRead(); });
        EXPECT_TRUE(env.WaitPosted(GC_EVT_CRED_READ, &posted));
        // A 4-byte code, 64 characters of name and 101 of password: 4 + 128 + 202 = 334, rounded
        // up to a multiple of four.
        EXPECT_EQ(posted.data.size(), 336u);
        return Dword(posted.data, 0);
    };
    auto result = [&](uint32_t code) {
        EXPECT_TRUE(env.WaitPosted(code, &posted));
        EXPECT_EQ(posted.data.size(), 4u);
        return Dword(posted.data, 0);
    };

    EXPECT_EQ(read(), uint32_t(GC_ERR_CRED_READ));
    const std::u16string longName(80, u'n');
    env.Run([&] { GcCredentialWrite(longName.c_str(), u"p\u00e4ss"); });
    EXPECT_EQ(result(GC_EVT_CRED_STORED), 0u);
    EXPECT_EQ(read(), 0u);
    // The 80 characters are cut to 63, which leaves the last of the 64 places for the terminator.
    // The password starts at 4 + 128 = 132.
    EXPECT_EQ(WideAt(posted.data, 4, 64), std::u16string(63, u'n'));
    EXPECT_EQ(WideAt(posted.data, 132, 101), u"p\u00e4ss");
    // Byte 4 + 2 * 63 = 130 is the low byte of the 64th character, the terminator. WideAt would
    // return 63 characters for a zero there or for data that ended early.
    EXPECT_EQ(posted.data[4 + 126], 0);

    env.Run([] { GcCredentialDelete(); });
    EXPECT_EQ(result(GC_EVT_CRED_DELETED), 0u);
    // A second delete finds nothing stored and reports an error instead of success.
    env.Run([] { GcCredentialDelete(); });
    EXPECT_EQ(result(GC_EVT_CRED_DELETED), uint32_t(GC_ERR_CRED_DELETE));
    EXPECT_EQ(read(), uint32_t(GC_ERR_CRED_READ));

    // A store that cannot be written, and a missing name.
    dir.Write("blocked", "");
    // The data directory is now the path of a plain file, so no directory or file can be made
    // below it.
    Testing::EnvScope blocked("XDG_DATA_HOME", dir.File("blocked").c_str());
    env.Run([] { GcCredentialWrite(u"u", u"p"); });
    EXPECT_EQ(result(GC_EVT_CRED_STORED), uint32_t(GC_ERR_CRED_STORE));
    env.Run([] { GcCredentialWrite(nullptr, u"p"); });
    EXPECT_EQ(result(GC_EVT_CRED_STORED), uint32_t(GC_ERR_CRED_STORE));
}

TEST_F(GcApiTest, PortalLoginEndsAtTheLoginServer) {
    Testing::CHttpPeer portal(&s_cert);
    ASSERT_TRUE(portal.Started());
    portal.SetRoutes(PortalRoutes(PortalOk("<Reply><Row><Alias>main</Alias></Row></Reply>")));

    // The login server: hello at once; a login gets the account, one character and success.
    static const uint8_t accountId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const uint8_t characterId[16] = {0xC1, 0xC2, 0xC3};
    static const uint8_t zero[16] = {};
    Testing::MsgPeer login;
    login.OnMessage([](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
        // Messages other than the login are accepted without an answer.
        if (message.id != 56)
            return true;
        // The record starts with the message id, so the transaction number is at offset 4. Each
        // reply repeats it, which ties the reply to this login.
        uintptr_t trans = Dword(message.record, 4);
        // The result checks below find three of these values again: 5 as the territory, 2 as the
        // rename count, and the two ids.
        session.Send({17, trans, 5, 6, uintptr_t(zero), uintptr_t(zero), uintptr_t(accountId),
                      uintptr_t(characterId), 0, 0, uintptr_t(zero), 9, 2});
        session.Send({7, trans, uintptr_t(characterId), 3, uintptr_t(u"Hero"), 0, uintptr_t(zero)});
        // Sent last, since its 0 is the result that ends the login; the account and the character
        // have to be known by then.
        session.Send({3, trans, 0});
        return true;
    });
    ASSERT_TRUE(ServeLogin(login));
    ASSERT_TRUE(InitWithPortal(portal));

    env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });
    Posted posted;
    // The login message waits in the send queue until its interval has passed, so the wait has to
    // move the clock as frames do.
    ASSERT_TRUE(WaitPostedSending(GC_EVT_LOGIN, &posted));
    GcLoginResult result = LoginResult(posted);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.provider), u"Portal");
    EXPECT_EQ(std::u16string(result.loginName), u"user");
    EXPECT_EQ(std::u16string(result.characterName), u"Hero");
    EXPECT_EQ(result.territory, 5u);
    EXPECT_EQ(memcmp(result.accountId, accountId, 16), 0);
    EXPECT_EQ(memcmp(result.characterId, characterId, 16), 0);
    EXPECT_EQ(result.renameCount, 2u);
    EXPECT_EQ(GcGetLoginKind(), 1u);

    // The login message carried the portal's user id and one-time token.
    Testing::MsgPeerSession* session = login.WaitSession(0);
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(session && session->WaitMessage(56, &message));
    // The first three groups of the id are stored low byte first and the last eight bytes as
    // written: 01234567 becomes 67 45 23 01, 89ab becomes ab 89 and cdef becomes ef cd. The token
    // follows the same rule.
    const uint8_t userId[16] = {0x67, 0x45, 0x23, 0x01, 0xab, 0x89, 0xef, 0xcd,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const uint8_t token[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // The user id takes bytes 8 to 23 and the token 24 to 39, so a record shorter than 40 bytes
    // must stop the test before the compares.
    ASSERT_GE(message.record.size(), 40u);
    EXPECT_EQ(memcmp(message.record.data() + 8, userId, 16), 0);
    EXPECT_EQ(memcmp(message.record.data() + 24, token, 16), 0);

    // Resuming the portal session asks for a new token for the same account and logs in again,
    // as the same player, with the current character.
    size_t before = portal.Requests().size();
    env.Run([] { GcLoginPortal(nullptr, nullptr, nullptr); });
    ASSERT_TRUE(WaitPostedSending(GC_EVT_LOGIN, &posted));
    result = LoginResult(posted);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(std::u16string(result.provider), u"Portal");
    EXPECT_EQ(std::u16string(result.loginName), u"user");
    EXPECT_EQ(std::u16string(result.characterName), u"Hero");
    std::vector<Testing::HttpRecord> requests = portal.Requests();
    // Just one request more: the session, the user login and the account list are not repeated.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().path, "/my_account/token.xml");
    EXPECT_NE(requests.back().body.find("<AccountAlias>main</AccountAlias>"), std::string::npos);
}

TEST_F(GcApiTest, LoginFailuresBeforeAnyRequestPostTheirCodes) {
    Testing::CHttpPeer portal(&s_cert);
    ASSERT_TRUE(portal.Started());
    Posted posted;

    // Without a portal: code 14 with 248, nothing asked of anyone.
    env.Run([] { GcLoginPortal(u"user", u"pw", u"Hero"); });
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted));
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_NO_PORTAL));

    ASSERT_TRUE(InitWithPortal(portal));

    // A portal error 42 is reported as 242, with the portal's fields.
    portal.SetRoutes("{\"/session/create.xml\": " + PortalOk(GC_SESSION_REPLY) +
                     ", \"/users/login.xml\": {\"status\": 401, \"body\": \"<Error code=\\\"42\\\" "
                     "server=\\\"3\\\" module=\\\"4\\\" line=\\\"5\\\"/>\"}}");
    env.Run([] { GcLoginPortal(u"user", u"wrong", nullptr); });
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted, 15000));
    GcLoginResult result = LoginResult(posted);
    EXPECT_EQ(result.error, uint32_t(GC_ERR_PORTAL_42));
    // The portal's fields keep their own values here: 42 is the code at index 0, 3 the server at
    // index 1 and 5 the line at index 3. Only the error field above has 200 added to the code.
    EXPECT_EQ(result.portalError[0], 42);
    EXPECT_EQ(result.portalError[1], 3);
    EXPECT_EQ(result.portalError[3], 5);

    // Without the store platform there is no ticket.
    env.Run([] { GcLoginPlatform(false, u"named"); });
    ASSERT_TRUE(env.WaitPosted(GC_EVT_LOGIN, &posted));
    EXPECT_EQ(LoginResult(posted).error, uint32_t(GC_ERR_NO_TICKET));
    EXPECT_EQ(std::u16string(LoginResult(posted).provider), u"Steam");
}
