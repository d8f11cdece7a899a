// Test helpers for the game-state clients: a keyed client connection on a test protocol that
// carries a client's rows, so that messages reach its handlers as packed bytes through the
// message layer's unpack and dispatch, and what its senders send reaches a peer; and a frame that
// records the game interface messages it hears.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Net/Msg/Msg.h"
#include "Testing/MsgPeer.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace Testing {

// A client's rows registered on a protocol of the tests' own (no owner), a loopback peer session
// that mirrors them without sockets, and a client connection keyed with it. Handlers get a null
// parameter, as a game link's handlers may.
// A client's send and receive rows as its row readers give them, for a harness made beside it.
template <const MsgSendDef* (*SendRows)(uint32_t*), const MsgRecvDef* (*RecvRows)(uint32_t*)>
struct CliRows {
    CliRows() {
        send = SendRows(&sendCount);
        recv = RecvRows(&recvCount);
    }
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
};

class CCliMsgHarness {
public:
    CCliMsgHarness(uint32_t protocol, const MsgSendDef* sendRows, uint32_t sendCount,
                   const MsgRecvDef* recvRows, uint32_t recvCount);
    ~CCliMsgHarness();
    CCliMsgHarness(const CCliMsgHarness&) = delete;
    CCliMsgHarness& operator=(const CCliMsgHarness&) = delete;

    // One server message in the values form (id first; pointers for strings and byte arrays),
    // packed by the peer and received by the client. False when the client's connection failed.
    bool Deliver(std::initializer_list<uintptr_t> values);
    bool Deliver(const uintptr_t* values, uint32_t count);
    // One server message in its record form (the 32-bit id, then one 32-bit slot per value).
    bool DeliverRecord(const void* record, uint32_t bytes);
    // Packed bytes of the test's own making (malformed messages), enciphered and received.
    bool DeliverPacked(const std::string& packed);
    bool Failed() const { return m_failed; }

    // The keyed client connection, for senders.
    CMsgConn* Conn() const { return m_conn; }
    // A client connection whose key exchange never ends.
    CMsgConn* UnkeyedConn();
    // Every message that the keyed connection sent since the last call, as the peer got it.
    std::vector<MsgPeerMessage> Sent();
    // What the unkeyed connection wrote besides its public value (0: nothing left it).
    uint32_t UnkeyedBytesAfterPublicValue();
    // The plain bytes that one record of a client row packs into on the wire.
    std::string PlainBytes(const void* record, uint32_t bytes) const;

private:
    static bool Write(void* param, const void* data, uint32_t bytes);
    static bool Keyed(void* param, uint32_t code);

    uint32_t m_protocol;
    MsgPeer m_peer;
    MsgPeerSession* m_session = nullptr;
    CMsgConn* m_conn = nullptr;
    CMsgConn* m_unkeyed = nullptr;
    std::string m_out;
    std::string m_unkeyedOut;
    bool m_failed = false;
};

// One heard message: its id, the payload argument as a value (also what travels in place of a
// pointer) and what the listener copied during the call.
struct FrameMsgHeard {
    uint32_t id;
    uintptr_t data;
    std::vector<uint32_t> words;
    std::u16string text;
};

// A frame under the root (made for the sink when none exists) registered for chosen ids. A
// payload is valid only during the call: the copier takes what a test looks at.
class CFrameMsgSink {
public:
    using Copier = std::function<void(const void* data, FrameMsgHeard* heard)>;

    CFrameMsgSink();
    ~CFrameMsgSink();
    CFrameMsgSink(const CFrameMsgSink&) = delete;
    CFrameMsgSink& operator=(const CFrameMsgSink&) = delete;

    // Hears id and copies wordCount 32-bit words of a non-null payload.
    void Listen(uint32_t id, uint32_t wordCount = 0);
    void Listen(uint32_t id, Copier copier);
    void Forget(uint32_t id);

    const std::vector<FrameMsgHeard>& Heard() const { return m_heard; }
    void Clear() { m_heard.clear(); }
    HFrame Frame() const { return m_frame; }

private:
    static uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out);

    struct Listener {
        uint32_t id;
        Copier copier;
    };
    std::vector<Listener> m_listeners;
    std::vector<FrameMsgHeard> m_heard;
    HFrame m_frame = 0;
    bool m_ownRoot = false;
};

// Copies a wide text that a payload word pointer names (at most 4096 characters).
std::u16string CopyWideText(const char16_t* text);

// Delivers a frame-system message (below FRAME_MSG_EX, which FrameSendMsg refuses) to one frame,
// as the frame system would: a mouse-focus change, say.
void SendFrameSystemMsg(HFrame frame, uint32_t msgId, void* data);

}  // namespace Testing
