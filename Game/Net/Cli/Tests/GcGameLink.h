// The game side of the client against a loopback game server of the test's own, for the link
// tests of the subsystems above the client: the server's protocol, a system record the server
// does not look at, the connect until the session is keyed, the waits for the server's messages,
// the stop in both halves, and scripted steps whose requests and interface messages are goldens.
#pragma once

#include "Base/Os/SysInfo.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace GcTesting {

// Rows of the game protocol on the test's server: a subsystem's client tables mirrored.
inline void ServeGameRows(Testing::MsgPeer& peer, const MsgSendDef* send, uint32_t sendCount,
                          const MsgRecvDef* recv, uint32_t recvCount) {
    peer.AddProtocol({GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
}

// The game link's own tables mirrored.
inline void ServeGameProtocol(Testing::MsgPeer& peer) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    ServeGameRows(peer, send, sendCount, recv, recvCount);
}

// A system record of one processor and nothing else.
inline void OneProcessorSystem(OsSystemInfo* info) {
    *info = {};
    info->processors = 1;
}

// Connects the game link to server; the server's session once the client holds the link and the
// session is keyed, null when either fails.
inline Testing::MsgPeerSession* ConnectGameLink(GcTestEnv& env, Testing::MsgPeer& peer,
                                                const NetAddr& server) {
    env.Run([&] { GcGameConnect(1, 2, server, 3, 4, 5); });
    Testing::MsgPeerSession* session = peer.WaitSession();
    if (!session)
        return nullptr;
    const bool keyed = env.PumpUntil([&] {
        bool linked = false;
        env.Run([&] { linked = GcGetGameConn() != nullptr; });
        return linked && session->Keyed();
    });
    return keyed ? session : nullptr;
}

// Pumps the client (and flushes its output, as its loop does) until the server has message id.
inline bool AwaitMessage(GcTestEnv& env, MsgQueue* queue, Testing::MsgPeerSession* session, uint32_t id,
                         Testing::MsgPeerMessage* message = nullptr) {
    return env.PumpUntil([&] {
        MsgQueueFlush(queue);
        return session->WaitMessage(id, message, 0);
    });
}

// The server asks for the frame time; once the reply is in, the client has handled everything the
// server sent before and its own messages sent before are in.
inline bool SyncFrameTime(GcTestEnv& env, MsgQueue* queue, Testing::MsgPeerSession* session) {
    session->Send({12});
    return AwaitMessage(env, queue, session, 9);
}

// Both halves of the stop: cleanUp (may be empty) inside the context before the requests stop,
// beforeTables (may be empty) inside it before the tables go.
inline void StopGameLink(GcTestEnv& env, MsgQueue* queue, const std::function<void()>& cleanUp = {},
                         const std::function<void()>& beforeTables = {}) {
    env.Run([&] {
        if (cleanUp)
            cleanUp();
        StopGameLinkRequests();
    });
    GcConnWait();
    env.Run([&] {
        if (beforeTables)
            beforeTables();
        StopGameLinkTables(queue);
    });
}

using Words = std::vector<uint32_t>;
using Values = std::vector<uintptr_t>;
using Heard = std::pair<uint32_t, Words>;

// One step of a scripted session.
struct GameStep {
    const char* name;
    std::function<void()> client;  // run on the client's thread, may be empty
    std::vector<Words> sent;       // what the server must get: the record words of each message
    std::vector<Values> server;    // what the server answers
    std::vector<Heard> heard;      // the interface messages of the whole step
};

// The requests (the ids isRequest holds for, none above lastId) the server got since the last
// call, as record words.
inline std::vector<Words> TakeRequests(Testing::MsgPeerSession* session,
                                       const std::function<bool(uint32_t)>& isRequest, uint32_t lastId) {
    std::vector<Words> requests;
    for (const Testing::MsgPeerMessage& message : session->Messages()) {
        if (!isRequest(message.id))
            continue;
        Words words(message.record.size() / 4);
        std::memcpy(words.data(), message.record.data(), words.size() * 4);
        requests.push_back(words);
    }
    for (uint32_t id = 0; id <= lastId; ++id)
        if (isRequest(id))
            while (session->WaitMessage(id, nullptr, 0)) {
            }
    return requests;
}

// One step of a scripted session: runs the step's client call, compares the requests the server
// got (as TakeRequests takes them), sends the server's answers and compares what sink heard; then
// checks the subsystem's invariants (a reason where they fail).
inline void RunGameStep(GcTestEnv& env, MsgQueue* queue, Testing::MsgPeerSession* session,
                        Testing::CFrameMsgSink& sink, const GameStep& step,
                        const std::function<bool(uint32_t)>& isRequest, uint32_t lastRequestId,
                        const std::function<bool(const char** reason)>& checkInvariants) {
    SCOPED_TRACE(step.name);
    env.Run([&] { sink.Clear(); });
    if (step.client)
        env.Run(step.client);
    ASSERT_TRUE(SyncFrameTime(env, queue, session));
    std::vector<Words> sent = TakeRequests(session, isRequest, lastRequestId);
    // Only the leading words of a request that carries a string are compared.
    for (size_t i = 0; i < sent.size() && i < step.sent.size(); ++i)
        sent[i].resize(std::min(sent[i].size(), step.sent[i].size()));
    EXPECT_EQ(step.sent, sent);
    for (const Values& message : step.server)
        session->SendValues(message.data(), uint32_t(message.size()));
    ASSERT_TRUE(SyncFrameTime(env, queue, session));
    env.Run([&] {
        std::vector<Heard> heard;
        for (const Testing::FrameMsgHeard& one : sink.Heard())
            heard.push_back({one.id, one.words});
        EXPECT_EQ(step.heard, heard);
        const char* reason = nullptr;
        EXPECT_TRUE(checkInvariants(&reason)) << reason;
    });
}

// A link test's fixture: a loopback game server that serves the game link's own tables (and the
// rows a test adds before StartLink), the client's game link connected to it, and a sink for the
// interface messages.
class CGameLinkTest : public ::testing::Test {
protected:
    // envFlags: EVT_CONTEXT_INTERACTIVE where the client runs beside frames, textures and a map.
    explicit CGameLinkTest(uint32_t envFlags = 0) : m_env(envFlags) {}
    // Listens, starts the client's game link on the server's port and makes the sink, runs inside
    // (may be empty) in the context, and connects until the session is keyed.
    void StartLink(const std::function<void()>& inside) {
        const uint16_t port = m_peer.Listen();
        ASSERT_TRUE(AddrFromString(&m_server, u"127.0.0.1", port));
        m_env.Run([&] {
            m_queue = StartGameLink(port, OneProcessorSystem);
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            if (inside)
                inside();
        });
        m_session = ConnectGameLink(m_env, m_peer, m_server);
        ASSERT_TRUE(m_session);
    }
    void TearDown() override {
        StopGameLink(m_env, m_queue, [&] {
            CleanUp();
            m_sink.reset();
        });
    }
    // The subsystem's own clean-up, inside the context before the link stops.
    virtual void CleanUp() {}

    // A message from the server.
    void Send(std::initializer_list<uintptr_t> values) { m_session->Send(values); }
    // Waits until the client has handled all the server sent.
    bool Sync() { return SyncFrameTime(m_env, m_queue, m_session); }
    // Syncs until cond holds in the client's context (a handful of round trips at most).
    bool SyncUntil(const std::function<bool()>& cond) {
        for (int i = 0; i < 50; ++i) {
            if (!Sync())
                return false;
            bool held = false;
            m_env.Run([&] { held = cond(); });
            if (held)
                return true;
        }
        return false;
    }
    // The next message of the id from the client as the server got it: its words, the message id
    // first (an empty list and a failed expectation when none comes).
    std::vector<uint32_t> Got(uint32_t id) {
        Testing::MsgPeerMessage message;
        EXPECT_TRUE(AwaitMessage(m_env, m_queue, m_session, id, &message)) << id;
        std::vector<uint32_t> words(message.record.size() / 4);
        if (!words.empty())
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
        return words;
    }

    GcTestEnv m_env;
    Testing::MsgPeer m_peer;
    Testing::MsgPeerSession* m_session = nullptr;
    NetAddr m_server = {};
    MsgQueue* m_queue = nullptr;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

}  // namespace GcTesting
