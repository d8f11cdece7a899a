/*
 * Runs client connections against an in-process peer and checks both the raw bytes and the records
 * that come out. A client writes its output into a string; the test hands that to a peer session
 * and feeds the session's answer back through MsgConnReceive, where a Recorder collects callbacks
 * and records. No network is involved, so a test can cut, join or falsify the stream at any byte.
 * The handshake must be finished before messages pass, which the fixture's Keyed does for tests
 * that start after it.
 */
#include "Base/Rtl/Prop.h"
#include "Net/Msg/RandomPool.h"
#include "Net/Msg/Tests/MsgTestUtil.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace MsgTest;

namespace {

// Fixed, so that each client made with it sends the same public value and derives the same key
// from the same reply.
const uint8_t SEED[MSG_KEY_SEED_BYTES] = {0x5E, 0xED, 3,  4,  5,  6,  7,  8,  9,  10,
                                          11,   12,   13, 14, 15, 16, 17, 18, 19, 20};
// The 20 bytes the peer puts into its key reply. Being fixed, they let tests compare the reply
// byte for byte.
const uint8_t MASK[MSG_SESSION_KEY_BYTES] = {0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0, 0x96, 0x69, 0x11, 0x22,
                                             0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};

// Each test gets its own peer and client list, while the sample messages are registered once for
// the whole suite.
class MsgConnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSample(); }
    static void TearDownTestSuite() { UnregisterSample(); }

    void SetUp() override {
        m_peer.AddProtocol({PROTOCOL, 0, 0, Testing::MSG_SAMPLE_CLIENT_SEND,
                            arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), s_recvRows.rows,
                            arrsize(s_recvRows.rows)});
        m_peer.SetMask(MASK);
    }
    void TearDown() override {
        // Destroys whatever is still listed. A test that destroys a connection itself must take it
        // off the list, or it would be destroyed twice.
        for (CMsgConn* mc : m_clients)
            MsgConnDestroy(mc, false, 0);
    }

    // Creation already writes the client's public value to out, with no flush needed. A failed
    // creation returns null and is not listed for destruction.
    CMsgConn* NewClient(std::string* out, const uint8_t* seed = SEED) {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        CMsgConn* mc = MsgConnCreateWithWriter(PROTOCOL, &RecordCallback, paramBytes, params,
                                               MSG_KEY_SEED_BYTES, seed, &Capture, out);
        if (mc)
            m_clients.push_back(mc);
        return mc;
    }

    // A client and a local session with the key exchange done; returns the server's bytes after
    // the key reply (none unless a keyed handler sent some).
    CMsgConn* Keyed(Testing::MsgPeerSession** session, Recorder* recorder, std::string* out) {
        // The result is the client connection; the session comes back through the pointer.
        // Whatever the peer had ready, key reply included, has been received by then.
        CMsgConn* mc = NewClient(out);
        *session = m_peer.LocalSession();
        (*session)->Input(out->data(), uint32_t(out->size()));
        // Removes the handshake bytes, so that out later shows only what the test itself sends.
        out->clear();
        const std::string reply = (*session)->TakeOutput();
        EXPECT_TRUE(MsgConnReceive(mc, reply.data(), uint32_t(reply.size()), recorder));
        EXPECT_EQ(MSGCONN_MODE_ENCRYPTED, MsgConnGetMode(mc));
        return mc;
    }

    Testing::MsgPeer m_peer;
    // Kept in order of creation, so pop_back takes off the newest client.
    std::vector<CMsgConn*> m_clients;
};

// Walks through the whole handshake and then sends one message in each direction to show that both
// ends hold the same key.
TEST_F(MsgConnTest, ClientSendsItsPublicValueAndTheKeyReplyKeysBothEnds) {
    std::string out;
    CMsgConn* mc = NewClient(&out);
    ASSERT_TRUE(mc);
    EXPECT_EQ(MSGCONN_MODE_KEY_EXCHANGE, MsgConnGetMode(mc));
    ASSERT_GE(out.size(), 6u);
    // Byte 0 is the handshake message's type and byte 1 its whole length, these two bytes
    // included. The public value after them is a multiple of 4 bytes, at most 64.
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(out.size(), uint8_t(out[1]));
    EXPECT_EQ(0u, (out.size() - 2) % 4);
    EXPECT_LE(out.size() - 2, 64u);

    // The same seed gives the same public value; another seed another.
    std::string again;
    NewClient(&again);
    EXPECT_EQ(out, again);
    uint8_t otherSeed[MSG_KEY_SEED_BYTES] = {1};
    std::string other;
    NewClient(&other, otherSeed);
    EXPECT_NE(out, other);

    Testing::MsgPeerSession* session = m_peer.LocalSession();
    session->Input(out.data(), uint32_t(out.size()));
    out.clear();
    const std::string reply = session->TakeOutput();
    // Type 1 and length 22: two header bytes and the 20 mask bytes.
    EXPECT_EQ(Bytes({1, 22}) + std::string(reinterpret_cast<const char*>(MASK), 20), reply);
    EXPECT_TRUE(session->Keyed());

    Recorder recorder;
    const uintptr_t early[] = {1, 7};
    MsgConnSend(mc, early, 2);  // dropped: no key yet
    MsgConnFlush(mc);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(MsgConnReceive(mc, reply.data(), uint32_t(reply.size()), &recorder));
    // An accepted key exchange is reported to the callback once, with code 0.
    EXPECT_EQ(std::vector<uint32_t>{0}, recorder.callbacks);

    const uintptr_t heartbeat[] = {1, 0x12345678};
    MsgConnSend(mc, heartbeat, 2);
    MsgConnFlush(mc);
    session->Input(out.data(), uint32_t(out.size()));
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(session->WaitMessage(1, &message, 0));
    // The peer's record holds id and value as 32 bits each, 8 bytes, though the id is shorter on
    // the wire.
    EXPECT_EQ(Le32(1) + Le32(0x12345678), std::string(message.record.begin(), message.record.end()));

    session->Send({30});
    const std::string back = session->TakeOutput();
    ASSERT_TRUE(MsgConnReceive(mc, back.data(), uint32_t(back.size()), &recorder));
    ASSERT_EQ(1u, recorder.records.size());
    EXPECT_EQ(30u, recorder.records[0].id);
}

TEST_F(MsgConnTest, ServerSecretMatchesTheBuiltInBlock) {
    uint32_t bytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
    // The test relies on this layout: version at 0, generator at 4 and the server's public value
    // from 72.
    ASSERT_EQ(136u, bytes);
    uint32_t version, generator;
    std::memcpy(&version, params, 4);
    std::memcpy(&generator, params + 4, 4);
    EXPECT_EQ(1u, version);
    EXPECT_EQ(2u, generator);
    // With the client's value g^1 = g, the server's secret is g^y = S, the block's public value.
    uint8_t secret[MSG_SESSION_KEY_BYTES];
    // The generator's four bytes are passed as if they were a client's public value. The first 20
    // bytes of the result must then equal the start of the block's public value.
    ASSERT_TRUE(Testing::MsgPeerSharedSecret(params + 4, 4, secret));
    EXPECT_EQ(0, std::memcmp(secret, params + 72, 20));
}

TEST_F(MsgConnTest, KeyReplyAndMessagesInOneChunkAreDispatchedInThatCall) {
    // The handler sends as soon as the peer has its key, so both messages end up in the same
    // output as the key reply.
    m_peer.OnKeyed([](Testing::MsgPeerSession& session) {
        session.Send({24, 1, uintptr_t("\x01\x02\x03\x04")});
        session.Send({30});
    });
    std::string out;
    CMsgConn* mc = NewClient(&out);
    Testing::MsgPeerSession* session = m_peer.LocalSession();
    session->Input(out.data(), uint32_t(out.size()));
    const std::string chunk = session->TakeOutput();
    // The key reply alone is 22 bytes; more shows that ciphered messages really follow it in the
    // chunk.
    EXPECT_GT(chunk.size(), 22u);
    Recorder recorder;
    // The client has to switch to the new key in the middle of the chunk, for the bytes behind the
    // reply are already ciphered.
    ASSERT_TRUE(MsgConnReceive(mc, chunk.data(), uint32_t(chunk.size()), &recorder));
    ASSERT_EQ(2u, recorder.records.size());
    EXPECT_EQ(24u, recorder.records[0].id);
    EXPECT_EQ(30u, recorder.records[1].id);

    // A handshake cut anywhere, even inside the key reply, dispatches the same records.
    for (size_t cut = 1; cut < 26; ++cut) {
        std::string again;
        // The same seed and the same reply give the same key, so the chunk made for the first
        // client can be played to each new one.
        CMsgConn* client = NewClient(&again);
        Recorder split;
        // Cuts 1 to 21 fall inside the key reply, 22 falls right behind it, and the later ones
        // fall inside the ciphered bytes.
        ASSERT_TRUE(MsgConnReceive(client, chunk.data(), uint32_t(cut), &split)) << cut;
        ASSERT_TRUE(MsgConnReceive(client, chunk.data() + cut, uint32_t(chunk.size() - cut), &split)) << cut;
        ASSERT_EQ(2u, split.records.size()) << cut;
        EXPECT_EQ(recorder.records[0].record, split.records[0].record) << cut;
    }
}

// Every split of a stream into two chunks, and one byte per chunk, gives the records of the
// whole stream.
TEST_F(MsgConnTest, ChunkSplitAtEveryByteDispatchesTheSameRecords) {
    PlainEnd server(MIRROR);
    const uint32_t elements[2] = {0xCAFEF00D, 0x0BADBEEF};
    const uint8_t blob8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t bytes[3] = {9, 8, 7};
    const uint16_t shorts[2] = {0x1234, 0x5678};
    // Mixes plain values, byte arrays, counted arrays and strings, down to an empty string at the
    // end, so that cuts fall inside many kinds of field.
    const uintptr_t every[] = {27,
                               0xD0D0D0D0,
                               1,
                               2,
                               3,
                               4,
                               5,
                               6,
                               0x00ABCDEF,
                               uintptr_t(blob8),
                               2,
                               uintptr_t(shorts),
                               uintptr_t(u"abcdefg"),
                               0x7F,
                               uintptr_t(blob8),
                               2,
                               3,
                               uintptr_t(bytes),
                               uintptr_t(u"xyz"),
                               1,
                               uintptr_t(bytes),
                               uintptr_t(u"")};
    MsgConnSend(server.Conn(), every, arrsize(every));
    const uintptr_t var[] = {24, 2, uintptr_t(elements)};
    MsgConnSend(server.Conn(), var, arrsize(var));
    // The 3 is the item count, and the three values after it are the items. This makes the
    // unpacker go back to the item's first field twice.
    const uintptr_t items[] = {25, 0xBEEF, 0x7A, 3, 1, 2, 3};
    MsgConnSend(server.Conn(), items, arrsize(items));
    const uintptr_t text[] = {26, uintptr_t(u"split me")};
    MsgConnSend(server.Conn(), text, arrsize(text));
    const uintptr_t nothing[] = {30};
    MsgConnSend(server.Conn(), nothing, 1);
    const std::string plain = server.Plain();

    // The records from one undivided chunk are the standard for all the splits below.
    Recorder whole;
    {
        PlainEnd client(nullptr);
        ASSERT_TRUE(client.Feed(plain, &whole));
    }
    // One record for each message sent: 27, 24, 25, 26 and 30.
    ASSERT_EQ(5u, whole.records.size());
    // Compares the number of records, their ids and their contents, so a lost, doubled or shifted
    // field shows up.
    auto same = [&](const Recorder& r) {
        if (r.records.size() != whole.records.size())
            return false;
        for (size_t k = 0; k < r.records.size(); ++k)
            if (r.records[k].id != whole.records[k].id || r.records[k].record != whole.records[k].record)
                return false;
        return true;
    };
    for (size_t cut = 1; cut < plain.size(); ++cut) {
        // Each cut needs a fresh client, because cipher state and reading position carry on from
        // one receive to the next.
        PlainEnd client(nullptr);
        const std::string wire = client.Cipher(plain);
        Recorder split;
        ASSERT_TRUE(MsgConnReceive(client.Conn(), wire.data(), uint32_t(cut), &split));
        ASSERT_TRUE(MsgConnReceive(client.Conn(), wire.data() + cut, uint32_t(wire.size() - cut), &split));
        EXPECT_TRUE(same(split)) << "cut at " << cut;
    }
    PlainEnd client(nullptr);
    const std::string wire = client.Cipher(plain);
    Recorder bytewise;
    // The hardest case for resuming: no value wider than one byte arrives whole.
    for (char c : wire)
        ASSERT_TRUE(MsgConnReceive(client.Conn(), &c, 1, &bytewise));
    EXPECT_TRUE(same(bytewise));
}

TEST_F(MsgConnTest, BadHandshakeMessagesFailTheReceiveForGood) {
    const std::string mask(reinterpret_cast<const char*>(MASK), 20);
    // In order: a key reply one byte short, one a byte too long, a length of 0, type 3, a message
    // of the client's own type 0, and a length smaller than the two header bytes.
    const std::string cases[] = {
        Bytes({1, 21}) + mask.substr(0, 19),
        Bytes({1, 23}) + mask + "x",
        Bytes({1, 0}),
        Bytes({3, 2}),
        Bytes({0, 6, 1, 2, 3, 4}),
        Bytes({1, 1}),
    };
    for (const std::string& bad : cases) {
        std::string out;
        CMsgConn* mc = NewClient(&out);
        Recorder recorder;
        EXPECT_FALSE(MsgConnReceive(mc, bad.data(), uint32_t(bad.size()), &recorder))
            << int(bad[0]) << "," << int(bad[1]);
        // A correct reply after the bad one must fail as well: the connection does not recover.
        const std::string good = Bytes({1, 22}) + mask;
        EXPECT_FALSE(MsgConnReceive(mc, good.data(), uint32_t(good.size()), &recorder));
        // The callback hears nothing of a malformed handshake; only the return value tells.
        EXPECT_TRUE(recorder.callbacks.empty());
    }
}

TEST_F(MsgConnTest, RefusalReachesTheCallbackAndFailsTheReceive) {
    m_peer.SetRefusal(0x1234ABCD);
    std::string out;
    CMsgConn* mc = NewClient(&out);
    Testing::MsgPeerSession* session = m_peer.LocalSession();
    session->Input(out.data(), uint32_t(out.size()));
    const std::string refusal = session->TakeOutput();
    // Type 2 and length 6: two header bytes and the refusal code as 32 bits, low byte first.
    EXPECT_EQ(Bytes({2, 6}) + Le32(0x1234ABCD), refusal);
    Recorder recorder;
    EXPECT_FALSE(MsgConnReceive(mc, refusal.data(), uint32_t(refusal.size()), &recorder));
    // The callback gets the peer's own code, and the receive fails although the message was well
    // formed.
    EXPECT_EQ(std::vector<uint32_t>{0x1234ABCD}, recorder.callbacks);
    EXPECT_TRUE(session->Closed());

    // A callback that turns the key reply down fails the receive too.
    m_peer.SetRefusal(0);
    std::string out2;
    CMsgConn* mc2 = NewClient(&out2);
    Testing::MsgPeerSession* session2 = m_peer.LocalSession();
    session2->Input(out2.data(), uint32_t(out2.size()));
    const std::string reply = session2->TakeOutput();
    Recorder declines;
    // The peer accepts this time; it is the client's callback that says no.
    declines.callbackResult = false;
    EXPECT_FALSE(MsgConnReceive(mc2, reply.data(), uint32_t(reply.size()), &declines));
    // The mode has already changed when the callback's answer is used, so a failed receive does
    // not mean that the mode is still key exchange.
    EXPECT_EQ(MSGCONN_MODE_ENCRYPTED, MsgConnGetMode(mc2));
}

TEST_F(MsgConnTest, RefusedHandlerIsLoggedAndDisablesReceiving) {
    Testing::MsgPeerSession* session;
    Recorder recorder;
    std::string out;
    CMsgConn* mc = Keyed(&session, &recorder, &out);
    // The refused message stands between two good ones in the same chunk, which shows that
    // dispatch stops right there and drops the last one.
    session->Send({30});
    session->Send({24, 0, 0});
    session->Send({30});
    const std::string chunk = session->TakeOutput();
    recorder.refuse = 24;
    Testing::LogCapture log;
    EXPECT_FALSE(MsgConnReceive(mc, chunk.data(), uint32_t(chunk.size()), &recorder));
    ASSERT_EQ(2u, recorder.records.size());  // the first 30, then the refused 24
    // The text comes from MsgDispatchStream, which logs the id when a handler returns false.
    EXPECT_TRUE(log.Contains("DispatchStream - msgId = {24}"));
    session->Send({30});
    const std::string later = session->TakeOutput();
    // Receiving stays off: a later, valid message fails and adds no record.
    EXPECT_FALSE(MsgConnReceive(mc, later.data(), uint32_t(later.size()), &recorder));
    EXPECT_EQ(2u, recorder.records.size());
}

TEST_F(MsgConnTest, OutputLeavesInPiecesOf1460Bytes) {
    Testing::MsgPeerSession* session;
    Recorder recorder;
    std::string out;
    CMsgConn* mc = Keyed(&session, &recorder, &out);
    const std::string piece(1460, 'p');
    // A piece that is exactly full goes out without a flush, and the flush after it must not write
    // an empty or second piece.
    MsgConnSendRaw(mc, piece.data(), 1460);
    EXPECT_EQ(1460u, out.size());  // written at once
    MsgConnFlush(mc);
    EXPECT_EQ(1460u, out.size());  // nothing left
    out.clear();
    // One byte over: 1460 leave at once and the last byte waits for the flush.
    MsgConnSendRaw(mc, (piece + "q").data(), 1461);
    EXPECT_EQ(1460u, out.size());
    MsgConnFlush(mc);
    EXPECT_EQ(1461u, out.size());
}

TEST_F(MsgConnTest, QueueFlushesConnectionsInOrderOfTheirSends) {
    MsgQueue* msgQ = MsgQueueCreate(16);
    // With nothing waiting the delay is infinite, so no flush is ever due.
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(msgQ)));
    Testing::MsgPeerSession* s1;
    Testing::MsgPeerSession* s2;
    Recorder r1, r2;
    std::string out1, out2;
    CMsgConn* a = Keyed(&s1, &r1, &out1);
    CMsgConn* b = Keyed(&s2, &r2, &out2);
    MsgConnSetQueue(a, msgQ);
    MsgConnSetQueue(b, msgQ);
    const uintptr_t heartbeat[] = {1, 1};
    MsgConnSend(a, heartbeat, 2);
    MsgConnSend(b, heartbeat, 2);
    EXPECT_LT(MsgQueueGetFlushDelay(msgQ), 0.0f);  // a new queue is due at once
    EXPECT_TRUE(out1.empty());
    MsgQueueFlush(msgQ);
    // Each message is 6 bytes on the wire: a 2-byte id and a 4-byte value.
    EXPECT_EQ(6u, out1.size());
    EXPECT_EQ(6u, out2.size());
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(msgQ)));
    // Sent right after a flush, so it has to wait, but no longer than the queue's 16 ms.
    MsgConnSend(b, heartbeat, 2);
    const float delay = MsgQueueGetFlushDelay(msgQ);
    EXPECT_GT(delay, 0.0f);
    EXPECT_LE(delay, 0.016f);
    MsgQueueSetFlushMs(msgQ, 100);
    // The new interval counts for the send already waiting. The bound of 50 ms leaves room for
    // time that passes during the test.
    EXPECT_GT(MsgQueueGetFlushDelay(msgQ), 0.05f);
    MsgConnDestroy(b, false, 0);  // leaves the queue
    // b was the last client made, so this takes off the right entry before TearDown runs.
    m_clients.pop_back();
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(msgQ)));
    MsgQueueDestroy(msgQ);
    // A null queue is caught by an assertion instead of being ignored.
    EXPECT_ASSERT(MsgQueueFlush(nullptr), "msgQ");
}

TEST_F(MsgConnTest, CreationNeedsAChannelAndTheParameterBlockOfVersion1) {
    uint32_t bytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
    // No channel exists for protocol 0x7E, so creation returns null although the parameter block
    // is valid.
    EXPECT_FALSE(MsgConnCreate(nullptr, 0x7E, nullptr, bytes, params, 20, SEED));
    // One byte longer than the real block, so that the call with length 137 still points at enough
    // memory.
    uint8_t block[137];
    std::memcpy(block, params, 136);
    Testing::LogCapture log;
    EXPECT_FALSE(MsgConnCreate(nullptr, PROTOCOL, nullptr, 135, block, 20, SEED));
    EXPECT_FALSE(MsgConnCreate(nullptr, PROTOCOL, nullptr, 137, block, 20, SEED));
    // The version is stored low byte first, so this alone turns version 1 into 2.
    block[0] = 2;
    EXPECT_FALSE(MsgConnCreate(nullptr, PROTOCOL, nullptr, 136, block, 20, SEED));
    EXPECT_TRUE(log.Contains("key-exchange parameters refused"));
    // Without seed bytes the random pool gives them: two connections differ.
    std::string one, two;
    m_clients.push_back(
        MsgConnCreateWithWriter(PROTOCOL, nullptr, bytes, params, 0, nullptr, &Capture, &one));
    m_clients.push_back(
        MsgConnCreateWithWriter(PROTOCOL, nullptr, bytes, params, 0, nullptr, &Capture, &two));
    // Both use the same parameters, so only the seeds can make the public values differ.
    EXPECT_NE(one, two);
    // A short seed is zero-padded.
    const uint8_t shortSeed[20] = {0x5E, 0xED};
    // The array behind shortSeed is zero after two bytes. Passing 2 or 20 as its length must
    // therefore give the same public value.
    std::string padded, full;
    m_clients.push_back(
        MsgConnCreateWithWriter(PROTOCOL, nullptr, bytes, params, 2, shortSeed, &Capture, &padded));
    m_clients.push_back(
        MsgConnCreateWithWriter(PROTOCOL, nullptr, bytes, params, 20, shortSeed, &Capture, &full));
    EXPECT_EQ(full, padded);
}

// Covers the link between destroying a connection and the per-player table, including the two
// wrong calls that must assert.
TEST_F(MsgConnTest, DestroyWithAPlayerIdClearsItsSlot) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContext* previous = PropContextGet();
    // A separate context gives the test a connection table of its own; the former context is put
    // back at the end.
    PropContextSet(context);
    std::string out;
    CMsgConn* mc = NewClient(&out);
    // This client is destroyed inside the test, so it must not stay on the fixture's list.
    m_clients.pop_back();
    // The table comes from the create function registered for this slot; the test does not make
    // it.
    MsgProp* prop = static_cast<MsgProp*>(PropGet(PROP_SLOT_MSG_CONNS));
    ASSERT_TRUE(prop);
    prop->msgConns.SetCount(4);
    for (CMsgConn*& slot : prop->msgConns)
        slot = nullptr;
    prop->msgConns[3] = mc;
    // Slot 2 is empty, so the connection does not match it. Index 4 is past the four slots and is
    // stopped by the array's own check.
    EXPECT_ASSERT(MsgPropRemoveConn(mc, 2), "prop->msgConns[playerId] == msgConn");
    EXPECT_ASSERT(MsgPropRemoveConn(mc, 4), "index < m_count");
    // A player id other than 0 makes the destruction empty that player's slot.
    MsgConnDestroy(mc, false, 3);
    EXPECT_EQ(nullptr, prop->msgConns[3]);
    // The context must no longer be the current one when it is destroyed.
    PropContextSet(previous);
    PropContextDestroy(context);
}

}  // namespace
