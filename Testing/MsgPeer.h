// The loopback message server for tests: it listens on 127.0.0.1, reads the connect header,
// answers the client's key exchange with the server's private value that matches the program's
// built-in parameter block, and then speaks the message stream over tables that mirror the
// client's (the client's send rows are its receive rows and the other way round). Tests script
// it: handlers for received messages, messages to send, and the ways a real network or server
// misbehaves (split, delayed and coalesced output, resets, refusals).
//
// Sessions also work without sockets (MsgPeer::LocalSession): bytes go in with Input and come out
// with TakeOutput, for tests on byte buffers.
#pragma once

#include "Base/Os/Thread.h"
#include "Net/Msg/Msg.h"
#include "Testing/Waits.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMsgConn;

namespace Testing {

// The server half of the key exchange: the first 20 bytes of A^y mod p for the client's public
// value A (little-endian). False for a value of the wrong size.
bool MsgPeerSharedSecret(const uint8_t* clientPublic, uint32_t bytes, uint8_t secret[MSG_SESSION_KEY_BYTES]);

// One protocol the peer serves, given by the client's own tables.
struct MsgPeerProtocol {
    uint32_t protocol;  // message protocol (3 login server, 0 game server)
    // Connect header before the handshake: 0 bytes, or headerBytes starting {0, headerProtocol}.
    uint8_t headerProtocol;
    uint32_t headerBytes;
    const MsgSendDef* clientSend;
    uint32_t clientSendCount;
    const MsgRecvDef* clientRecv;
    uint32_t clientRecvCount;
};

struct MsgPeerMessage {
    uint32_t id;
    std::vector<uint8_t> record;  // the record form, exact size
};

class MsgPeer;

class MsgPeerSession {
public:
    ~MsgPeerSession();
    MsgPeerSession(const MsgPeerSession&) = delete;
    MsgPeerSession& operator=(const MsgPeerSession&) = delete;

    // ---- Scripting (any thread; also from handlers) ----
    // One message in the values form (id first); leaves at once unless output is coalesced.
    void Send(std::initializer_list<uintptr_t> values);
    void SendValues(const uintptr_t* values, uint32_t count);
    void SendRecord(const void* record, uint32_t bytes);
    // Bytes through the cipher as if they were packed messages (malformed streams).
    void SendCiphered(const std::string& plain);
    // Bytes on the wire as they are (handshake messages of a test's own making).
    void SendPlain(const std::string& bytes);

    // Output pieces of at most pieceBytes with pauseMs between them (0: whole writes).
    void SetSplit(uint32_t pieceBytes, uint32_t pauseMs);
    // Output leaves ms after it was made.
    void SetDelay(uint32_t ms);
    // Output is held until Flush and then leaves in one write.
    void SetCoalesce(bool enable);
    void Flush();
    // Abortive close: the client sees a reset.
    void Reset();
    // Orderly close once the output has left.
    void Close();

    bool WaitKeyed(uint32_t ms = PEER_WAIT_MS);
    // The oldest received message with that id, removed from the list.
    bool WaitMessage(uint32_t id, MsgPeerMessage* message, uint32_t ms = PEER_WAIT_MS);
    bool WaitClosed(uint32_t ms = PEER_WAIT_MS);
    bool Keyed();
    bool Failed();  // the stream from the client did not unpack or a handler refused it
    bool Closed();
    uint32_t Protocol();
    // Runs work under the peer's lock, which the peer's own thread holds while its handlers run:
    // host code that takes a lock of its own in a handler takes it here after the peer's, in the
    // handlers' order, where taking it first would deadlock with them.
    void Locked(const std::function<void()>& work);
    std::string Header();
    std::vector<MsgPeerMessage> Messages();  // received and not yet taken

    // ---- Without sockets ----
    // Bytes from the client.
    void Input(const void* data, uint32_t bytes);
    // Every byte made for the client since the last call, whatever the output settings.
    std::string TakeOutput();

private:
    friend class MsgPeer;
    enum Phase { PHASE_HEADER, PHASE_PUBLIC, PHASE_KEYED, PHASE_ENDED };

    MsgPeerSession(MsgPeer* peer, int fd);
    void InputLocked(const uint8_t* data, uint32_t bytes);
    bool SelectProtocol(uint8_t headerProtocol);
    void Answer();
    void Fail();
    void Output(const void* data, uint32_t bytes);
    // Writes what is due on the socket; the peer's thread calls it.
    void Pump(uint64_t nowMs);
    // How long the peer's thread may wait before Pump has something to do (UINT64_MAX: nothing
    // until a new output or setting wakes it).
    uint64_t WaitMs(uint64_t nowMs) const;
    static bool WriteProc(void* param, const void* data, uint32_t bytes);
    static bool Dispatch(const void* record, void* param);

    MsgPeer* m_peer;
    int m_fd;
    Phase m_phase = PHASE_HEADER;
    const MsgPeerProtocol* m_protocol = nullptr;
    CMsgConn* m_conn = nullptr;
    std::string m_header;
    std::string m_public;
    bool m_failed = false;
    bool m_closed = false;
    bool m_closeWhenDrained = false;
    bool m_resetNow = false;
    std::deque<MsgPeerMessage> m_messages;

    // Output: chunks as they were made, each due some time after, then the bytes on their way
    // out in pieces.
    struct Chunk {
        uint64_t dueMs;
        std::string bytes;
    };
    std::deque<Chunk> m_chunks;
    std::string m_ready;
    uint64_t m_nextPieceMs = 0;
    uint32_t m_pieceBytes = 0;
    uint32_t m_pauseMs = 0;
    uint32_t m_delayMs = 0;
    bool m_coalesce = false;
    bool m_release = false;
};

class MsgPeer {
public:
    using Handler = std::function<bool(MsgPeerSession& session, const MsgPeerMessage& message)>;
    using KeyedHandler = std::function<void(MsgPeerSession& session)>;

    MsgPeer();
    ~MsgPeer();
    MsgPeer(const MsgPeer&) = delete;
    MsgPeer& operator=(const MsgPeer&) = delete;

    // Registers the mirror of the client's tables under this peer. At most one protocol may go
    // without a connect header.
    void AddProtocol(const MsgPeerProtocol& protocol);
    // Called for every received message (on the peer's thread, or in Input); false fails the
    // stream. Messages are also kept for WaitMessage unless the handler returns false.
    void OnMessage(Handler handler);
    // Called when a session has answered the key exchange (new sessions copy this).
    void OnKeyed(KeyedHandler handler);
    // A fixed key mask in place of random bytes.
    void SetMask(const uint8_t mask[MSG_SESSION_KEY_BYTES]);
    // Answer the key exchange with a refusal carrying code (0: accept).
    void SetRefusal(uint32_t code);
    // Reset every new connection at once.
    void SetRejectConnections(bool reject);
    // Output settings that new sessions start with.
    void SetSplit(uint32_t pieceBytes, uint32_t pauseMs);
    void SetDelay(uint32_t ms);
    void SetCoalesce(bool enable);

    // Starts listening on 127.0.0.1 (an ephemeral port) and serving on a thread of its own.
    uint16_t Listen();
    uint16_t Port() const { return m_port; }
    // The next session accepted after the previous call returned, or null after ms.
    MsgPeerSession* WaitSession(uint32_t ms = PEER_WAIT_MS);
    uint32_t SessionCount();

    // A session without a socket.
    MsgPeerSession* LocalSession();

    // A client connection over a local session, keyed: for tests of a module's rows without
    // sockets. Pump carries the bytes each way; false when the client refused the server's.
    class LocalLink {
    public:
        LocalLink(MsgPeer* peer, uint32_t protocol);
        ~LocalLink();
        LocalLink(const LocalLink&) = delete;
        LocalLink& operator=(const LocalLink&) = delete;
        CMsgConn* Client() const { return m_client; }
        MsgPeerSession* Session() const { return m_session; }
        bool Pump(void* param = nullptr);

    private:
        static bool Write(void* param, const void* data, uint32_t bytes);
        CMsgConn* m_client = nullptr;
        MsgPeerSession* m_session = nullptr;
        std::string m_out;
    };

private:
    friend class MsgPeerSession;
    static uint32_t ThreadProc(HExeThread* thread);
    void Serve();
    MsgPeerSession* NewSession(int fd);
    // Wakes the serving thread: a session has new output or settings.
    void Wake();

    CCritSect m_lock;
    std::vector<std::unique_ptr<MsgPeerProtocol>> m_protocols;
    std::vector<std::unique_ptr<MsgPeerSession>> m_sessions;
    std::map<std::pair<uint32_t, uint32_t>, MsgSendDef> m_clientSendDefs;  // (protocol, id)
    size_t m_sessionsTaken = 0;
    Handler m_handler;
    KeyedHandler m_keyedHandler;
    bool m_fixedMask = false;
    uint8_t m_mask[MSG_SESSION_KEY_BYTES] = {};
    uint32_t m_refusal = 0;
    bool m_reject = false;
    uint32_t m_pieceBytes = 0;
    uint32_t m_pauseMs = 0;
    uint32_t m_delayMs = 0;
    bool m_coalesce = false;

    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    HThread m_thread = nullptr;
    bool m_stop = false;
};

}  // namespace Testing
