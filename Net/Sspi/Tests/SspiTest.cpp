/*
 * Runs the client and server contexts of an integrated login against each other in one process and
 * checks tokens, result codes, user name and session key. The fixture writes a user file holding
 * one account and points NTLM_USER_FILE at it, so the server side can check a password. A full
 * exchange alternates between the sides, each output token being the other's next input: client,
 * server, client, server. The name and key are read after the last step.
 */
#include "Net/Sspi/Sspi.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char NTLMSSP[] = "NTLMSSP";

// Needs 12 bytes: the 8-byte signature, whose last byte is the array's own terminating zero, and a
// 32-bit type. Anything else gives 0, which is not a type the tests expect.
uint32_t MessageType(const TArray<uint8_t>& token) {
    if (token.Count() < 12 || std::memcmp(token.Ptr(), NTLMSSP, 8))
        return 0;
    uint32_t type;
    std::memcpy(&type, token.Ptr() + 8, 4);
    return type;
}

// The accepting side finds accounts in a user file of the mechanism's own.
class SspiTest : public ::testing::Test {
protected:
    // Member order matters: m_dir must exist before UsersFile writes into it, and m_users before
    // its c_str is handed to m_env.
    SspiTest() : m_users(UsersFile()), m_env("NTLM_USER_FILE", m_users.c_str()) {}
    std::string UsersFile() {
        m_dir.Write("users", "HALVANE:maya:Secret1\n");
        return m_dir.File("users");
    }
    static uint32_t Acquire(CSspiContext* context, const char* password) {
        return context->AcquireCredentials("HALVANE", 7, "maya", 4, password,
                                           uint32_t(std::strlen(password)));
    }

    Testing::TempDir m_dir;
    std::string m_users;
    Testing::EnvScope m_env;
};

TEST_F(SspiTest, FirstClientStepYieldsANegotiateToken) {
    CSspiContext* client = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    EXPECT_FALSE(client->HasContext());
    ASSERT_EQ(SSPI_OK, Acquire(client, "Secret1"));
    TArray<uint8_t> token;
    // Starts as true so that the check below proves the step wrote false.
    bool done = true;
    EXPECT_EQ(SSPI_OK, client->Step(nullptr, 0, &token, &done));
    EXPECT_FALSE(done);
    EXPECT_EQ(1u, MessageType(token));
    EXPECT_TRUE(client->HasContext());
    SspiDestroy(client);
}

TEST_F(SspiTest, FullExchangeAuthenticatesAndSharesTheSessionKey) {
    // Lower case on this side shows that the package name is matched without regard to case.
    CSspiContext* client = SspiCreate("ntlm", SSPI_KIND_CLIENT);
    CSspiContext* server = SspiCreate("NTLM", SSPI_KIND_SERVER);
    ASSERT_EQ(SSPI_OK, Acquire(client, "Secret1"));
    ASSERT_EQ(SSPI_OK, server->AcquireDefaultCredentials());
    TArray<uint8_t> negotiate, challenge, authenticate, last;
    bool clientDone = false, serverDone = false;
    ASSERT_EQ(SSPI_OK, client->Step(nullptr, 0, &negotiate, &clientDone));
    ASSERT_EQ(SSPI_OK, server->Step(negotiate.Ptr(), negotiate.Count(), &challenge, &serverDone));
    EXPECT_FALSE(serverDone);
    EXPECT_EQ(2u, MessageType(challenge));
    ASSERT_EQ(SSPI_OK, client->Step(challenge.Ptr(), challenge.Count(), &authenticate, &clientDone));
    EXPECT_TRUE(clientDone);
    EXPECT_EQ(3u, MessageType(authenticate));
    ASSERT_EQ(SSPI_OK, server->Step(authenticate.Ptr(), authenticate.Count(), &last, &serverDone));
    EXPECT_TRUE(serverDone);

    TArray<uint8_t> name;
    ASSERT_EQ(SSPI_OK, server->GetUserName(&name));
    // More than one byte means there is a name before the terminating zero; strstr below relies on
    // that zero.
    ASSERT_GT(name.Count(), 1u);
    EXPECT_EQ(0, name[name.Count() - 1]);
    EXPECT_NE(nullptr, std::strstr(reinterpret_cast<const char*>(name.Ptr()), "maya"));
    TArray<uint8_t> clientKey, serverKey;
    ASSERT_EQ(SSPI_OK, client->GetSessionKey(&clientKey));
    ASSERT_EQ(SSPI_OK, server->GetSessionKey(&serverKey));
    ASSERT_EQ(16u, clientKey.Count());
    ASSERT_EQ(clientKey.Count(), serverKey.Count());
    EXPECT_EQ(0, std::memcmp(clientKey.Ptr(), serverKey.Ptr(), clientKey.Count()));
    SspiDestroy(client);
    SspiDestroy(server);
}

TEST_F(SspiTest, WrongPasswordIsDenied) {
    CSspiContext* client = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    CSspiContext* server = SspiCreate("NTLM", SSPI_KIND_SERVER);
    ASSERT_EQ(SSPI_OK, Acquire(client, "wrong"));
    ASSERT_EQ(SSPI_OK, server->AcquireDefaultCredentials());
    TArray<uint8_t> a, b, c, d;
    bool done;
    ASSERT_EQ(SSPI_OK, client->Step(nullptr, 0, &a, &done));
    ASSERT_EQ(SSPI_OK, server->Step(a.Ptr(), a.Count(), &b, &done));
    ASSERT_EQ(SSPI_OK, client->Step(b.Ptr(), b.Count(), &c, &done));
    // The client cannot tell that its password is wrong, so its own steps succeed; the denial
    // comes when the server checks the third token.
    EXPECT_EQ(SSPI_LOGON_DENIED, server->Step(c.Ptr(), c.Count(), &d, &done));
    EXPECT_FALSE(done);
    SspiDestroy(client);
    SspiDestroy(server);
}

TEST_F(SspiTest, UnknownPackageAndMissingContextFail) {
    CSspiContext* unknown = SspiCreate("Digest", SSPI_KIND_CLIENT);
    EXPECT_EQ(SSPI_FAILED, unknown->AcquireDefaultCredentials());
    TArray<uint8_t> token;
    bool done;
    // Stepping after the failed acquisition must report failure as well.
    EXPECT_EQ(SSPI_FAILED, unknown->Step(nullptr, 0, &token, &done));
    SspiDestroy(unknown);

    // Destroyed before any step: no context to delete.
    CSspiContext* fresh = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    // Without a context both getters fail, each with its own code, and leave the array empty.
    EXPECT_EQ(SSPI_FAILED, fresh->GetUserName(&token));
    EXPECT_EQ(SSPI_NO_SESSION_KEY, fresh->GetSessionKey(&token));
    EXPECT_EQ(0u, token.Count());
    EXPECT_FALSE(fresh->HasContext());
    SspiDestroy(fresh);
}

}  // namespace
