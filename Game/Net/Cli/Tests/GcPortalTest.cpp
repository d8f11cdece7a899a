/*
 * Drives the portal client against a local HTTP peer and compares both sides: the results it calls
 * back with and the requests the peer recorded. OnResult stores a copy of each result in a list
 * under a mutex, and the tests wait for a result by its position in that list. The peer's routes
 * are JSON text built by Routes and Ok, and they must be set before the login that uses them. A
 * login takes two requests, one for a session and one for the user, and later operations reuse
 * that session. The last test leaves the portal out and runs the NTLM client against a server
 * context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Mem.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcPortal.h"
#include "Game/Net/Cli/GcWeb.h"
#include "Net/Sspi/Sspi.h"
#include "Testing/HttpPeer.h"
#include "Testing/LogCapture.h"
#include "Testing/Process.h"

namespace {

// A copy of one callback that stays valid after the callback returns. The record starts with
// 16-bit words, the error first; Error and Word read them with memcpy, so the byte buffer needs no
// alignment, but it must be long enough for the word asked for.
struct Result {
    uint32_t operation;
    uint32_t operationId;
    uint32_t bytes;
    std::vector<uint8_t> record;
    std::vector<std::u16string> aliases;
    uint16_t Error() const {
        uint16_t code;
        memcpy(&code, record.data(), 2);
        return code;
    }
    uint16_t Word(uint32_t index) const {
        uint16_t word;
        memcpy(&word, record.data() + 2 * index, 2);
        return word;
    }
};

std::mutex s_mutex;
std::vector<Result> s_results;

void OnResult(uint32_t operation, uint32_t bytes, const void* result, void*) {
    // The operation id is read during the callback, while it still belongs to this result; the
    // abort test compares it later.
    Result copy{operation, GcPortalGetResultOperationId(), bytes, {}, {}};
    const uint8_t* data = static_cast<const uint8_t*>(result);
    copy.record.assign(data, data + bytes);
    // The aliases are copied into strings of their own, so a test can compare them without the
    // client's record.
    if (operation == PORTAL_GAME_ACCOUNTS) {
        const GcPortalAliases* aliases = static_cast<const GcPortalAliases*>(result);
        for (uint32_t i = 0; i < aliases->count; ++i)
            copy.aliases.push_back(aliases->aliases[i]);
    }
    // The copy is made before the lock is taken, which keeps the lock to the append that
    // WaitResult competes with.
    std::lock_guard<std::mutex> lock(s_mutex);
    s_results.push_back(copy);
}

std::string GameCode() {
    return AppGetGameCodeA();
}

// The declaration, line breaks and tabs make the client's parser cope with more than bare
// elements. The session text comes back in the Authorization header of the requests that follow.
const char* const SESSION_REPLY =
    "<?xml version=\"1.0\"?>\n<Reply>\n\t<Session>abc-123</Session>\n</Reply>\n";
const char* const USER_REPLY = "<Reply><UserId>01234567-89ab-cdef-0123-456789abcdef</UserId></Reply>";

// Both arguments are finished JSON values, such as Ok returns. Without a login route just the
// session path is served, which is enough where the login is to end there.
std::string Routes(const std::string& sessionRoute, const std::string& loginRoute = "") {
    std::string routes = "{\"/session/create.xml\": " + sessionRoute;
    if (!loginRoute.empty())
        routes += ", \"/users/login.xml\": " + loginRoute;
    return routes + "}";
}

// Wraps a body as a JSON route with status 200. Quotes and backslashes get a backslash in front,
// line feeds and tabs become their two-character escapes, and the rest passes through unchanged,
// UTF-8 included. A body must therefore hold no other control characters.
std::string Ok(const std::string& body) {
    std::string escaped;
    for (char c : body) {
        // Adds just the backslash; the character itself is appended by the last branch below.
        if (c == '"' || c == '\\')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return "{\"status\": 200, \"body\": \"" + escaped + "\"}";
}

class GcPortalTest : public ::testing::Test {
protected:
    // The certificates are made once for the suite, and their files live in this directory, so it
    // has to last until the last test is done.
    static inline std::unique_ptr<Testing::TempDir> s_certDir;
    static inline Testing::TestCertificate s_good, s_wrongName;

    static void SetUpTestSuite() {
        s_certDir = std::make_unique<Testing::TempDir>();
        // Each certificate also serves as its own CA file in StartSecure. The first names the
        // address the peers listen on, the second another host, so the name check can be tested
        // apart from the trust check.
        ASSERT_TRUE(Testing::MintCertificate(*s_certDir, "good", "127.0.0.1", "IP:127.0.0.1", &s_good));
        ASSERT_TRUE(Testing::MintCertificate(*s_certDir, "wrong", "wrong.example", "DNS:wrong.example",
                                             &s_wrongName));
    }
    static void TearDownTestSuite() { s_certDir.reset(); }

    void SetUp() override {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The list is shared by the tests of the process; clearing it makes result 0 the first of
        // this test.
        s_results.clear();
    }
    // The portal goes first, while its callback and settings are still in place. The settings are
    // global and would otherwise carry over into the next test.
    void TearDown() override {
        GcPortalDestroy();
        GcPortalSetCallback(nullptr, nullptr);
        GcWebSetCaFile(nullptr);
        GcPortalSetNtlm(nullptr);
    }

    // The default (HTTPS) portal at this server, trusting ca.
    void StartSecure(const Testing::CHttpPeer& peer, const Testing::TestCertificate& ca) {
        // The CA file and the default host are in place before the init, whose null host selects
        // that default.
        GcWebSetCaFile(ca.cert.c_str());
        GcPortalSetDefaultHost("127.0.0.1", peer.Port());
        ASSERT_TRUE(GcPortalInit(nullptr, 0));
        GcPortalSetCallback(OnResult, nullptr);
    }

    // The index counts all results since the test began, whatever their operation, so a test with
    // several operations passes 0, 1, 2 and so on. The result is returned as a copy, since a later
    // callback may move the vector's elements.
    Result WaitResult(size_t index = 0) {
        bool arrived = Testing::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(s_mutex);
                return s_results.size() > index;
            },
            15000);
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!arrived) {
            // A fatal assertion cannot be used in a function that returns a value, so the timeout
            // is recorded as a plain failure and an empty result returned.
            ADD_FAILURE() << "no portal result " << index;
            return {};
        }
        return s_results[index];
    }
};

}  // namespace

// Runs four operations over one session. They make five requests, as the login first creates the
// session.
TEST_F(GcPortalTest, PasswordLoginAccountsTokenAndSecondFactorOverHttps) {
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(
        "{\"/session/create.xml\": " + Ok(SESSION_REPLY) + ", \"/users/login.xml\": " + Ok(USER_REPLY) +
        ", \"/my_account/game_accounts.xml\": " +
        Ok("<Reply><Row><Alias>first</Alias></Row><Row><Other/></Row><Row><Alias>zw\xc3\xb6lf</Alias>"
           "</Row></Reply>") +
        ", \"/my_account/token.xml\": " +
        Ok("<Reply><Token>{00112233-4455-6677-8899-aabbccddeeff}</Token></Reply>") +
        ", \"/my_account/upgrade_login.xml\": " + Ok(USER_REPLY) + "}");
    StartSecure(peer, s_good);

    // The characters special to XML have to arrive escaped in the request body compared below.
    GcPortalLogin(u"me&<you>", u"pw");
    Result login = WaitResult(0);
    EXPECT_EQ(login.operation, PORTAL_LOGIN);
    // Eight bytes are the four 16-bit words of the error part, which the longer results also begin
    // with.
    EXPECT_EQ(login.bytes, 8u);
    EXPECT_EQ(login.Error(), 0);
    uint8_t userId[16];
    GcPortalGetUserId(userId);
    // The first three fields of the id are stored little-endian and the last eight bytes in text
    // order: 01234567 becomes 67 45 23 01, then 89ab becomes ab 89.
    const uint8_t expectedId[16] = {0x67, 0x45, 0x23, 0x01, 0xab, 0x89, 0xef, 0xcd,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(memcmp(userId, expectedId, 16), 0);

    GcPortalGetGameAccounts(u"G&C");
    Result accounts = WaitResult(1);
    EXPECT_EQ(accounts.operation, PORTAL_GAME_ACCOUNTS);
    EXPECT_EQ(accounts.Error(), 0);
    // Three rows give two aliases: the row without an Alias element is skipped. The UTF-8 bytes c3
    // b6 become the single character U+00F6.
    EXPECT_EQ(accounts.aliases, (std::vector<std::u16string>{u"first", u"zw\u00f6lf"}));

    GcPortalGetToken(u"GC", u"it's");
    Result token = WaitResult(2);
    EXPECT_EQ(token.operation, PORTAL_TOKEN);
    ASSERT_EQ(token.bytes, sizeof(GcPortalTokenResult));
    EXPECT_EQ(token.Error(), 0);
    // The token starts after the eight error bytes, so its 16 bytes are 8 to 23. The braces around
    // the text are accepted.
    EXPECT_EQ(token.record[8], 0x33);  // Data1 little-endian
    EXPECT_EQ(token.record[23], 0xff);

    GcPortalSendOtp(u"12\"3", true);
    Result otp = WaitResult(3);
    EXPECT_EQ(otp.operation, PORTAL_LOGIN);  // a confirmed second factor ends as a login
    EXPECT_EQ(otp.Error(), 0);

    std::vector<Testing::HttpRecord> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 5u);
    char agent[128];
    // In this narrow format %S takes the wide product name.
    StrPrintfA(agent, sizeof(agent), "%S/%u.0 (Win32)", AppGetProductName(), AppGetBuildId());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/session/create.xml");
    // Before there is a session the header carries 0 in its place; from the second request on it
    // carries the session text of the first reply.
    EXPECT_EQ(requests[0].authorization, "Kestrane 0");
    EXPECT_EQ(requests[0].userAgent, agent);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/users/login.xml");
    EXPECT_EQ(requests[1].authorization, "Kestrane abc-123");
    // The password travels as Base64, so pw becomes cHc=, while the login name is plain text with
    // XML entities.
    EXPECT_EQ(requests[1].body,
              "<Request>\n\t<GameCode>" + GameCode() +
                  "</GameCode>\n\t<LoginName>me&amp;&lt;you&gt;</LoginName>\n"
                  "\t<Provider>Portal</Provider>\n\t<Password>cHc=</Password>\n</Request>\n");
    EXPECT_EQ(requests[2].path, "/my_account/game_accounts.xml");
    EXPECT_EQ(requests[2].body, "<Request>\n\t<GameCode>G&amp;C</GameCode>\n</Request>\n");
    EXPECT_EQ(requests[3].path, "/my_account/token.xml");
    EXPECT_EQ(requests[3].body,
              "<Request>\n\t<GameCode>GC</GameCode>\n\t<AccountAlias>it&apos;s</AccountAlias>\n</Request>\n");
    EXPECT_EQ(requests[4].path, "/my_account/upgrade_login.xml");
    EXPECT_EQ(requests[4].authorization, "Kestrane abc-123");
    EXPECT_EQ(requests[4].body, "<Request>\n\t<Otp>12&quot;3</Otp>\n\t<AllowlistIp/>\n</Request>\n");
}

TEST_F(GcPortalTest, RepliesMapToPortalErrors) {
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    StartSecure(peer, s_good);
    // The four words are the error code, server, module and line. Attributes of an Error element
    // fill them: code -5 is kept as its 16-bit form 65536 - 5 = 0xFFFB. In the 403 case the code
    // x1 is no number and gives 243, the server -2 gives 0, and the absent line stays 0. Replies
    // with status 200 fail too when the root or the session is missing, the text is cut off or the
    // body is too large.
    struct Case {
        std::string route;
        uint16_t words[4];
    } cases[] = {
        {"{\"status\": 404}", {52, 0, 0, 0}},
        {"{\"status\": 503}", {48, 0, 0, 0}},
        {"{\"status\": 302}", {243, 0, 0, 0}},
        {"{\"status\": 400, \"body\": \"<Error code=\\\"-5\\\" server=\\\"2\\\" module=\\\"3\\\" "
         "line=\\\"77\\\"/>\"}",
         {0xFFFB, 2, 3, 77}},
        {"{\"status\": 403, \"body\": \"<Error code=\\\"x1\\\" server=\\\"-2\\\" module=\\\"9\\\"/>\"}",
         {243, 0, 9, 0}},
        {"{\"status\": 409, \"body\": \"<Reply/>\"}", {243, 0, 0, 0}},
        {Ok("<Other><Session>s</Session></Other>"), {243, 0, 0, 0}},
        {Ok("<Reply><NoSession/></Reply>"), {243, 0, 0, 0}},
        {Ok("<Reply><Session>unterminated"), {243, 0, 0, 0}},
        {"{\"status\": 200, \"size\": 1100000}", {48, 0, 0, 0}},
    };
    size_t index = 0;
    for (const Case& c : cases) {
        // The session request is the one that fails, so no login route is needed and the next case
        // begins again with a session request. The same portal serves all the cases.
        peer.SetRoutes(Routes(c.route));
        GcPortalLogin(u"user", u"pw");
        Result result = WaitResult(index++);
        EXPECT_EQ(result.operation, PORTAL_LOGIN) << c.route;
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(result.Word(i), c.words[i]) << c.route << " word " << i;
    }
}

TEST_F(GcPortalTest, CertificateAndConnectionFailuresAreNoConnection) {
    Testing::LogCapture log;
    {
        Testing::CHttpPeer wrongName(&s_wrongName);
        ASSERT_TRUE(wrongName.Started());
        // The peer's own certificate is the CA here, so the name is the one thing left to refuse.
        StartSecure(wrongName, s_wrongName);  // trusted, but named for another host
        GcPortalLogin(u"user", u"pw");
        EXPECT_EQ(WaitResult(0).Error(), PORTAL_ERR_CONNECT);
        EXPECT_TRUE(log.Contains("Web request invalid certificate (invalid common name: '"));
        EXPECT_TRUE(log.Contains("wrong.example"));
        // The connection is given up before any HTTP is sent, so the peer sees no request.
        EXPECT_TRUE(wrongName.Requests().empty());
        // The portal is destroyed while its peer still exists; the next StartSecure sets it up
        // again with another CA and port.
        GcPortalDestroy();
    }
    {
        Testing::CHttpPeer untrusted(&s_wrongName);
        ASSERT_TRUE(untrusted.Started());
        StartSecure(untrusted, s_good);  // signed by nobody we trust
        // The first half logged the common name message, which would make the check for its
        // absence below fail.
        log.Clear();
        GcPortalLogin(u"user", u"pw");
        // Results are not cleared between the parts of a test, so this one has index 1 and the
        // last one index 2.
        EXPECT_EQ(WaitResult(1).Error(), PORTAL_ERR_CONNECT);
        EXPECT_TRUE(log.Contains("Web request invalid certificate"));
        EXPECT_FALSE(log.Contains("invalid common name"));
        GcPortalDestroy();
    }
    uint16_t closedPort;
    {
        // Gives a port that was just in use and has no listener once this peer is destroyed at the
        // end of the block.
        Testing::CHttpPeer gone;
        closedPort = gone.Port();
    }
    GcPortalSetDefaultHost("127.0.0.1", closedPort);
    ASSERT_TRUE(GcPortalInit(nullptr, 0));
    GcPortalSetCallback(OnResult, nullptr);
    log.Clear();
    GcPortalLogin(u"user", u"pw");
    EXPECT_EQ(WaitResult(2).Error(), PORTAL_ERR_CONNECT);
    EXPECT_TRUE(log.Contains("Web request error: "));
}

TEST_F(GcPortalTest, CustomHostUsesPlainHttpUnderTheGateAndWarnsAboutThePassword) {
    Testing::CHttpPeer peer;
    ASSERT_TRUE(peer.Started());
    // Written out because Routes has the paths without the prefix that a custom host gets.
    peer.SetRoutes("{\"/Spawned/WebGate/session/create.xml\": " + Ok(SESSION_REPLY) +
                   ", \"/Spawned/WebGate/users/login.xml\": " + Ok(USER_REPLY) + "}");
    Testing::LogCapture log;
    // A named host switches to plain HTTP, which is why the peer was made without a certificate.
    ASSERT_TRUE(GcPortalInit(u"127.0.0.1", peer.Port()));
    GcPortalSetCallback(OnResult, nullptr);
    GcPortalLogin(u"user", u"pw");
    EXPECT_EQ(WaitResult(0).Error(), 0);
    std::vector<Testing::HttpRecord> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/Spawned/WebGate/session/create.xml");
    EXPECT_EQ(requests[1].path, "/Spawned/WebGate/users/login.xml");
    EXPECT_TRUE(log.Contains("BeginRequest host 127.0.0.1 target /Spawned/WebGate/users/login.xml"));
    EXPECT_TRUE(log.Contains("Portal host 127.0.0.1 receives the password over plain HTTP"));
}

TEST_F(GcPortalTest, AbortAnswersAtOnceAndDropsTheLateReply) {
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(
        Routes("{\"status\": 200, \"delay_ms\": 300, \"body\": \"<Reply><Session>s</Session></Reply>\"}"));
    StartSecure(peer, s_good);
    GcPortalLogin(u"user", u"pw");
    // Waits until the peer holds the session request, so that the abort meets an operation in
    // flight and not one still to be sent.
    ASSERT_TRUE(Testing::WaitUntil([&] { return !peer.Requests().empty(); }, 10000));
    uint32_t before = GcPortalGetOperationId();
    GcPortalAbort();
    Result aborted = WaitResult(0);
    // The answer names the operation that was aborted, not the session request it was busy with.
    EXPECT_EQ(aborted.operation, PORTAL_LOGIN);
    EXPECT_EQ(aborted.Error(), PORTAL_ERR_ABORTED);
    // The abort's own answer belongs to the new operation id; the old one is stale.
    EXPECT_NE(aborted.operationId, before);
    EXPECT_EQ(aborted.operationId, GcPortalGetOperationId());
    // The late reply must neither call back nor go on to the login request.
    Testing::WaitUntil([] { return false; }, 800);
    std::lock_guard<std::mutex> lock(s_mutex);
    EXPECT_EQ(s_results.size(), 1u);
    EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(GcPortalTest, WithoutSessionTheAccountOperationsFailAtOnce) {
    // Nothing has to listen on this port, since without a session the operations fail before any
    // request.
    ASSERT_TRUE(GcPortalInit(u"127.0.0.1", 1));
    GcPortalSetCallback(OnResult, nullptr);
    GcPortalSendOtp(u"1", false);
    GcPortalGetGameAccounts(u"GC");
    GcPortalGetToken(u"GC", u"a");
    // No wait is needed: the three callbacks have run by the time the calls return, in the order
    // of the calls.
    std::lock_guard<std::mutex> lock(s_mutex);
    ASSERT_EQ(s_results.size(), 3u);
    // A failed second factor keeps its own operation, whereas a confirmed one is reported as a
    // login.
    EXPECT_EQ(s_results[0].operation, PORTAL_OTP);
    EXPECT_EQ(s_results[1].operation, PORTAL_GAME_ACCOUNTS);
    EXPECT_EQ(s_results[2].operation, PORTAL_TOKEN);
    for (const Result& result : s_results)
        EXPECT_EQ(result.Error(), PORTAL_ERR_ABORTED);
}

TEST_F(GcPortalTest, SecondFactorTypesAndProviderLogin) {
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    StartSecure(peer, s_good);
    // An AuthType in the login reply turns the result into a request for a second factor. The
    // UserId x is no valid id, yet the result carries no error.
    peer.SetRoutes(
        Routes(Ok(SESSION_REPLY), Ok("<Reply><UserId>x</UserId><AuthType>Totp</AuthType></Reply>")));
    GcPortalLoginProvider(u"Steam", u"7656", "00ff", false, nullptr);
    Result otp = WaitResult(0);
    EXPECT_EQ(otp.operation, PORTAL_OTP);
    ASSERT_EQ(otp.bytes, 12u);
    EXPECT_EQ(otp.Error(), 0);
    // The type of the second factor follows the eight error bytes, which makes the record 12 bytes
    // long.
    EXPECT_EQ(otp.record[8], 5);

    peer.SetRoutes(Routes(Ok(SESSION_REPLY), Ok("<Reply><AuthType>Pigeon</AuthType></Reply>")));
    // Nothing is pending, so this abort adds no result and the next login has index 1.
    GcPortalAbort();  // a new login starts from a new session
    GcPortalLoginProvider(u"Steam", u"7656", "00ff", true, u"named");
    Result unknown = WaitResult(1);
    EXPECT_EQ(unknown.operation, PORTAL_LOGIN);
    // An unknown AuthType is an error of the login and does not ask for a second factor.
    EXPECT_EQ(unknown.Error(), PORTAL_ERR_BAD_REPLY);

    std::vector<Testing::HttpRecord> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The ticket's text is encoded as it stands, not the bytes its hex digits describe: the four
    // characters 00ff give MDBmZg==. With false and no name the body has NoCreate and the account
    // id as login name.
    EXPECT_EQ(requests[1].body,
              "<Request>\n\t<GameCode>" + GameCode() +
                  "</GameCode>\n\t<LoginName>7656</LoginName>\n\t<Provider>Steam</Provider>\n"
                  "\t<Password>MDBmZg==</Password>\n\t<NoCreate />\n\t<NoSync />\n</Request>\n");
    // With true and a name, NoCreate is gone and the given name replaces the account id.
    EXPECT_EQ(requests[3].body,
              "<Request>\n\t<GameCode>" + GameCode() +
                  "</GameCode>\n\t<LoginName>named</LoginName>\n\t<Provider>Steam</Provider>\n"
                  "\t<Password>MDBmZg==</Password>\n\t<NoSync />\n</Request>\n");
}

TEST_F(GcPortalTest, PasswordIsCutOnACharacterBoundary) {
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    peer.SetRoutes(Routes(Ok(SESSION_REPLY), Ok(USER_REPLY)));
    StartSecure(peer, s_good);
    // The password takes 201 + 2 + 2 = 205 bytes in UTF-8. The limit cuts into the first accented
    // character, which must then go as a whole: 201 bytes remain, not 202 with half a character at
    // the end.
    std::u16string password(201, u'a');
    password += u"\u00e9\u00e9";  // 201 + 2 + 2 bytes of UTF-8
    GcPortalLogin(u"user", password.c_str());
    EXPECT_EQ(WaitResult(0).Error(), 0);
    std::vector<Testing::HttpRecord> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string& body = requests[1].body;
    // Ten is the length of the opening tag, so start is the first character of the Base64 text.
    size_t start = body.find("<Password>") + 10;
    std::string b64 = body.substr(start, body.find("</Password>") - start);
    // Larger than the uncut 205 bytes, so a password that was not cut would show in the count and
    // not be hidden by the buffer.
    char decoded[300] = {};
    uint32_t bytes = Base64Decode(static_cast<uint32_t>(b64.size()), b64.c_str(), sizeof(decoded), decoded);
    EXPECT_EQ(bytes, 201u);
    EXPECT_EQ(std::string(decoded, bytes), std::string(201, 'a'));
}

namespace {

// Stands in for the security context with fixed tokens and records what the client passes to it.
// The tokens are allocated with ALLOC because the caller takes them over and frees them. The
// object itself is the context handle, so Free just counts.
class FakeNtlm : public IGcPortalNtlm {
public:
    std::string credentials;
    std::string stepInput;
    int freed = 0;
    void* Start(const char* domain, const char* user, const char* password, uint8_t** token,
                uint32_t* bytes) override {
        credentials = std::string(domain) + "|" + user + "|" + password;
        *token = static_cast<uint8_t*>(ALLOC(3));
        memcpy(*token, "T1!", 3);
        *bytes = 3;
        // Any non-null handle would do; null is what the test of the real implementation treats as
        // a failed start.
        return this;
    }
    uint32_t Step(void*, const uint8_t* in, uint32_t inBytes, uint8_t** token, uint32_t* bytes) override {
        stepInput.assign(reinterpret_cast<const char*>(in), inBytes);
        *token = static_cast<uint8_t*>(ALLOC(2));
        memcpy(*token, "T2", 2);
        *bytes = 2;
        return 0;
    }
    void Free(void*) override { ++freed; }
};

}  // namespace

TEST_F(GcPortalTest, DomainAccountLogsInThroughTheSecurityContext) {
    FakeNtlm ntlm;
    GcPortalSetNtlm(&ntlm);
    Testing::CHttpPeer peer(&s_good);
    ASSERT_TRUE(peer.Started());
    // The login reply carries a new session and a challenge instead of a user id; the user id
    // comes with the reply to the third request.
    peer.SetRoutes("{\"/session/create.xml\": " + Ok(SESSION_REPLY) + ", \"/users/login.xml\": " +
                   Ok("<Reply><Session>s2</Session><KeyData>Y2hhbA==</KeyData></Reply>") +
                   ", \"/my_account/upgrade_login.xml\": " + Ok(USER_REPLY) + "}");
    StartSecure(peer, s_good);
    // The domain stands before the backslash and the password after the semicolon, with the
    // password argument left empty.
    GcPortalLogin(u"corp\\jo;secret", u"");
    EXPECT_EQ(WaitResult(0).Error(), 0);
    EXPECT_EQ(ntlm.credentials, "corp|jo|secret");
    // The challenge reaches Step decoded: Y2hhbA== is Base64 for chal.
    EXPECT_EQ(ntlm.stepInput, "chal");
    // The context is released exactly once in a login that succeeds.
    EXPECT_EQ(ntlm.freed, 1);
    std::vector<Testing::HttpRecord> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The name is sent without the password part, and the first token T1! travels as VDEh.
    EXPECT_EQ(requests[1].body, "<Request>\n\t<GameCode>" + GameCode() +
                                    "</GameCode>\n\t<LoginName>corp\\jo</LoginName>\n"
                                    "\t<Provider>Ad</Provider>\n\t<KeyData>VDEh</KeyData>\n</Request>\n");
    // The answer token T2 becomes VDI=, and the session from the login reply goes into the body.
    EXPECT_EQ(requests[2].body,
              "<Request>\n\t<Session>s2</Session>\n\t<KeyData>VDI=</KeyData>\n</Request>\n");
}

// Passes the three NTLM messages by hand between the client the portal uses and a server context:
// negotiate, challenge, authenticate. This shows that the tokens work with a real implementation,
// which the fake cannot.
TEST(GcPortalSspi, DomainLoginTokensAreAcceptedByARealNtlmServer) {
    Testing::TempDir dir;
    dir.Write("users", "CORP:jo:secret\n");
    std::string users = dir.File("users");
    // Points the NTLM provider at the user file for the length of the test, and is set before
    // either context is created.
    Testing::EnvScope env("NTLM_USER_FILE", users.c_str());
    IGcPortalNtlm* ntlm = GcPortalGetSspiNtlm();

    uint8_t* negotiate = nullptr;
    uint32_t negotiateBytes = 0;
    void* client = ntlm->Start("CORP", "jo", "secret", &negotiate, &negotiateBytes);
    ASSERT_NE(client, nullptr);
    // Twelve bytes hold the 8-byte signature and the 32-bit message type.
    ASSERT_GE(negotiateBytes, 12u);
    // Compares nine bytes: the signature with its closing zero and the low byte of the type, 1 for
    // negotiate. A string comparison would stop at the zero.
    EXPECT_EQ(memcmp(negotiate, "NTLMSSP\0\1", 9), 0);

    CSspiContext* server = SspiCreate("NTLM", SSPI_KIND_SERVER);
    ASSERT_EQ(server->AcquireDefaultCredentials(), SSPI_OK);
    TArray<uint8_t> challenge, last;
    bool serverDone = false;
    ASSERT_EQ(server->Step(negotiate, negotiateBytes, &challenge, &serverDone), SSPI_OK);
    // The token belongs to the caller once Start returns, and the server has finished reading it.
    FREE(negotiate);

    uint8_t* authenticate = nullptr;
    uint32_t authenticateBytes = 0;
    ASSERT_EQ(ntlm->Step(client, challenge.Ptr(), challenge.Count(), &authenticate, &authenticateBytes), 0u);
    ASSERT_NE(authenticate, nullptr);
    // The server accepts the response only if it matches the password in the user file, so this
    // step proves the client's calculation.
    EXPECT_EQ(server->Step(authenticate, authenticateBytes, &last, &serverDone), SSPI_OK);
    EXPECT_TRUE(serverDone);
    FREE(authenticate);
    ntlm->Free(client);
    SspiDestroy(server);
}
