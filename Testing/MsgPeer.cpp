/*
 * Plays the server end of the message protocol for tests, on loopback sockets or on plain byte
 * buffers. Received bytes pass through a phase machine: connect header, client's public value,
 * then the keyed stream, whose records reach Dispatch, the handler and the message list. Bytes for
 * the client are queued by Output as chunks with a due time, which Pump moves to the socket or
 * TakeOutput hands over. One lock in MsgPeer guards the sessions and settings, and it is held
 * while handlers run. Protocols must be added before a client connects, since the header is
 * matched against them.
 */
#include "Testing/MsgPeer.h"

#include "Base/Crypt/BigNum.h"
#include "Base/Os/Syscall.h"
#include "Net/Msg/MsgInt.h"
#include "Testing/LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Testing {
namespace {

// The private value y of the server, matching the public value in the program's parameter block.
const uint8_t s_serverPrivate[64] = {
#include "Testing/MsgPeerKey.inc"
};

// The longest the serving thread sleeps with nothing to do and nothing waking it.
constexpr uint64_t IDLE_WAIT_MS = 100;

// Copies byte by byte because the record pointer need not be aligned for a 32-bit read.
uint32_t Load32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

// The secret is cleared first, so a failed call leaves zeros, and a result shorter than the key
// keeps zeros in its last bytes.
bool MsgPeerSharedSecret(const uint8_t* clientPublic, uint32_t bytes, uint8_t secret[MSG_SESSION_KEY_BYTES]) {
    std::memset(secret, 0, MSG_SESSION_KEY_BYTES);
    if (!bytes || bytes > 64 || bytes % 4)
        return false;
    uint32_t paramBytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    const CBigNum prime(64, params + 8);
    const CBigNum client(bytes, clientPublic);
    // The exponentiation runs on a nonzero value below the prime; anything else is turned down
    // here, and Answer then fails the session.
    if (client.Count() == 0 || client.Compare(prime) >= 0)
        return false;
    const CBigNum exponent(sizeof(s_serverPrivate), s_serverPrivate);
    CBigNum shared;
    shared.ModExp(client, exponent, prime);
    uint32_t sharedBytes;
    const CBigNum::Val* words = shared.GetData(&sharedBytes);
    // The result can be as long as the 64-byte prime, but the session key takes its first bytes
    // and the rest is dropped.
    if (sharedBytes > MSG_SESSION_KEY_BYTES)
        sharedBytes = MSG_SESSION_KEY_BYTES;
    if (sharedBytes)
        std::memcpy(secret, words, sharedBytes);
    return true;
}

// ---- Sessions ----

MsgPeerSession::MsgPeerSession(MsgPeer* peer, int fd)
    : m_peer(peer),
      m_fd(fd),
      m_pieceBytes(peer->m_pieceBytes),
      m_pauseMs(peer->m_pauseMs),
      m_delayMs(peer->m_delayMs),
      m_coalesce(peer->m_coalesce) {}

// Sessions are destroyed by MsgPeer's destructor after the serving thread has ended, so nothing
// polls the descriptor or uses the connection by now.
MsgPeerSession::~MsgPeerSession() {
    if (m_conn)
        MsgConnDestroy(m_conn, false, 0);
    if (m_fd >= 0)
        close(m_fd);
}

void MsgPeerSession::Send(std::initializer_list<uintptr_t> values) {
    SendValues(values.begin(), uint32_t(values.size()));
}

// Sends in any phase but the keyed one are dropped without a report. Handlers call this while
// their thread already holds the lock, so the code relies on a lock that its owner may take again.
// The flush hands the packed bytes to WriteProc, and so to Output.
void MsgPeerSession::SendValues(const uintptr_t* values, uint32_t count) {
    CCritSectScope scope(m_peer->m_lock);
    if (m_phase != PHASE_KEYED)
        return;
    MsgConnSend(m_conn, values, count);
    MsgConnFlush(m_conn);
}

void MsgPeerSession::SendRecord(const void* record, uint32_t bytes) {
    CCritSectScope scope(m_peer->m_lock);
    if (m_phase != PHASE_KEYED)
        return;
    MsgConnSendData(m_conn, bytes, record);
    MsgConnFlush(m_conn);
}

void MsgPeerSession::SendCiphered(const std::string& plain) {
    CCritSectScope scope(m_peer->m_lock);
    // Asks for the connection's cipher mode where SendValues asks for the phase, so a session that
    // has failed after keying is not turned away by its phase.
    if (!m_conn || MsgConnGetMode(m_conn) != MSGCONN_MODE_ENCRYPTED || plain.empty())
        return;
    MsgConnSendRaw(m_conn, plain.data(), uint32_t(plain.size()));
    MsgConnFlush(m_conn);
}

// Goes straight to the output queue in whatever phase the session is, past both the connection and
// its cipher.
void MsgPeerSession::SendPlain(const std::string& bytes) {
    CCritSectScope scope(m_peer->m_lock);
    Output(bytes.data(), uint32_t(bytes.size()));
}

// The split applies to bytes still waiting too, since Pump reads these settings at each write. The
// wake makes the serving thread work out its sleep again.
void MsgPeerSession::SetSplit(uint32_t pieceBytes, uint32_t pauseMs) {
    CCritSectScope scope(m_peer->m_lock);
    m_pieceBytes = pieceBytes;
    m_pauseMs = pauseMs;
    m_peer->Wake();
}

// Chunks already queued keep the due time they were given; the new delay counts for later output.
void MsgPeerSession::SetDelay(uint32_t ms) {
    CCritSectScope scope(m_peer->m_lock);
    m_delayMs = ms;
    m_peer->Wake();
}

void MsgPeerSession::SetCoalesce(bool enable) {
    CCritSectScope scope(m_peer->m_lock);
    m_coalesce = enable;
    m_peer->Wake();
}

// The release is good for one Pump, which lets out every chunk queued by then, even those whose
// delay has not passed, and clears the flag.
void MsgPeerSession::Flush() {
    CCritSectScope scope(m_peer->m_lock);
    m_release = true;
    m_peer->Wake();
}

// Marks the session and leaves the socket to Pump, because the serving thread may be polling that
// descriptor. A session without a socket has no Pump to finish the job, so it counts as closed at
// once.
void MsgPeerSession::Reset() {
    CCritSectScope scope(m_peer->m_lock);
    m_resetNow = true;
    if (m_fd < 0)
        m_closed = true;
    m_peer->Wake();
}

void MsgPeerSession::Close() {
    CCritSectScope scope(m_peer->m_lock);
    m_closeWhenDrained = true;
    if (m_fd < 0)
        m_closed = true;
    m_peer->Wake();
}

// The wait also ends when the session closes or fails, so a lost handshake does not cost the full
// time; Keyed then tells which of these it was.
bool MsgPeerSession::WaitKeyed(uint32_t ms) {
    return LoopbackWaitFor(m_peer->m_lock, ms,
                           [this] { return m_phase == PHASE_KEYED || m_closed || m_failed; }) &&
           Keyed();
}

// The predicate removes the message itself, so finding it and taking it are one step. Messages
// with other ids stay in the list in their order.
bool MsgPeerSession::WaitMessage(uint32_t id, MsgPeerMessage* message, uint32_t ms) {
    return LoopbackWaitFor(m_peer->m_lock, ms, [&] {
        for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
            if (it->id == id) {
                if (message)
                    *message = std::move(*it);
                m_messages.erase(it);
                return true;
            }
        }
        return false;
    });
}

bool MsgPeerSession::WaitClosed(uint32_t ms) {
    return LoopbackWaitFor(m_peer->m_lock, ms, [this] { return m_closed; });
}

bool MsgPeerSession::Keyed() {
    CCritSectScope scope(m_peer->m_lock);
    return m_phase == PHASE_KEYED;
}

bool MsgPeerSession::Failed() {
    CCritSectScope scope(m_peer->m_lock);
    return m_failed;
}

bool MsgPeerSession::Closed() {
    CCritSectScope scope(m_peer->m_lock);
    return m_closed;
}

uint32_t MsgPeerSession::Protocol() {
    CCritSectScope scope(m_peer->m_lock);
    return m_protocol ? m_protocol->protocol : ~0u;
}

void MsgPeerSession::Locked(const std::function<void()>& work) {
    CCritSectScope scope(m_peer->m_lock);
    work();
}

std::string MsgPeerSession::Header() {
    CCritSectScope scope(m_peer->m_lock);
    return m_header;
}

std::vector<MsgPeerMessage> MsgPeerSession::Messages() {
    CCritSectScope scope(m_peer->m_lock);
    return {m_messages.begin(), m_messages.end()};
}

void MsgPeerSession::Input(const void* data, uint32_t bytes) {
    CCritSectScope scope(m_peer->m_lock);
    InputLocked(static_cast<const uint8_t*>(data), bytes);
}

// Bytes in m_ready are older than any chunk, so they go first. Taking the output is also what
// completes an orderly close for a session without a socket.
std::string MsgPeerSession::TakeOutput() {
    CCritSectScope scope(m_peer->m_lock);
    std::string out;
    out.swap(m_ready);
    for (Chunk& chunk : m_chunks)
        out += chunk.bytes;
    m_chunks.clear();
    if (m_closeWhenDrained && m_fd < 0)
        m_closed = true;
    return out;
}

// The caller holds the lock. Handshake bytes are taken one at a time, so the stream may be cut
// anywhere, and bytes behind a finished part in the same buffer go on to the next phase.
void MsgPeerSession::InputLocked(const uint8_t* data, uint32_t bytes) {
    uint32_t pos = 0;
    while (pos < bytes) {
        switch (m_phase) {
            case PHASE_HEADER:
                if (!m_protocol && m_header.empty()) {
                    for (const auto& protocol : m_peer->m_protocols)
                        if (!protocol->headerBytes)
                            m_protocol = protocol.get();
                    // No byte is consumed here: without a header, the current byte is already the
                    // first of the public value message.
                    if (m_protocol) {
                        m_phase = PHASE_PUBLIC;
                        break;
                    }
                }
                m_header += char(data[pos++]);
                // The second byte decides the protocol, and the protocol decides how long the
                // header is. With headerBytes 2 the phase changes on this same byte; with a longer
                // header the remaining bytes are only collected.
                if (m_header.size() == 2 && (m_header[0] != 0 || !SelectProtocol(uint8_t(m_header[1])))) {
                    Fail();
                    return;
                }
                if (m_protocol && m_header.size() == m_protocol->headerBytes)
                    m_phase = PHASE_PUBLIC;
                break;
            case PHASE_PUBLIC: {
                m_public += char(data[pos++]);
                if (m_public.size() < 2)
                    break;
                // The length counts its own two leading bytes. So 6 to 66 stands for a value of 4
                // to 64 bytes, and the remainder check keeps it in whole 32-bit words, as
                // MsgPeerSharedSecret demands.
                const uint32_t length = uint8_t(m_public[1]);
                if (m_public[0] != MSG_HANDSHAKE_PUBLIC || length < 6 || length > 66 || (length - 2) % 4) {
                    Fail();
                    return;
                }
                if (m_public.size() == length)
                    Answer();
                break;
            }
            case PHASE_KEYED:
                // The connection takes the rest of the buffer in one call, hence the return. The
                // session goes along as the parameter that Dispatch gets back.
                if (!MsgConnReceive(m_conn, data + pos, bytes - pos, this))
                    Fail();
                return;
            case PHASE_ENDED:
                return;
        }
    }
}

bool MsgPeerSession::SelectProtocol(uint8_t headerProtocol) {
    for (const auto& protocol : m_peer->m_protocols)
        if (protocol->headerBytes >= 2 && protocol->headerProtocol == headerProtocol)
            m_protocol = protocol.get();
    return m_protocol;
}

// Runs once the public value is complete. A bad value fails the session even when a refusal is
// set, because the secret is computed first.
void MsgPeerSession::Answer() {
    uint8_t secret[MSG_SESSION_KEY_BYTES];
    if (!MsgPeerSharedSecret(reinterpret_cast<const uint8_t*>(m_public.data()) + 2,
                             uint32_t(m_public.size() - 2), secret)) {
        Fail();
        return;
    }
    // The refusal is type, length and the 32-bit code. The session ends with an orderly close, so
    // the refusal still leaves before the socket does.
    if (m_peer->m_refusal) {
        uint8_t refusal[MSG_REFUSAL_MIN_BYTES] = {MSG_HANDSHAKE_REFUSAL, MSG_REFUSAL_MIN_BYTES};
        std::memcpy(refusal + 2, &m_peer->m_refusal, 4);
        Output(refusal, sizeof(refusal));
        m_phase = PHASE_ENDED;
        m_closeWhenDrained = true;
        return;
    }
    // The peer pointer is the same key under which AddProtocol registered the tables.
    m_conn = MsgConnCreateServer(m_protocol->protocol, m_peer, &WriteProc, this);
    uint8_t reply[MSG_KEY_REPLY_BYTES] = {MSG_HANDSHAKE_KEY_REPLY, MSG_KEY_REPLY_BYTES};
    if (m_peer->m_fixedMask)
        std::memcpy(reply + 2, m_peer->m_mask, MSG_SESSION_KEY_BYTES);
    else
        OsSysGetrandom(reply + 2, MSG_SESSION_KEY_BYTES);
    // The reply must be queued before anything ciphered, and the queue keeps that order even if
    // the keyed handler sends at once.
    Output(reply, sizeof(reply));
    uint8_t key[MSG_SESSION_KEY_BYTES];
    // The wire carries only the mask; the key is mask XOR secret, byte by byte. A mask byte 0x5A
    // with a secret byte 0x0F gives the key byte 0x55.
    for (uint32_t k = 0; k < MSG_SESSION_KEY_BYTES; ++k)
        key[k] = reply[2 + k] ^ secret[k];
    MsgConnStartCipher(m_conn, key);
    // Set before the handler runs, because SendValues and SendRecord would drop its messages in
    // any other phase.
    m_phase = PHASE_KEYED;
    if (m_peer->m_keyedHandler)
        m_peer->m_keyedHandler(*this);
}

// Output already queued still leaves before the socket closes, so the client can receive what was
// sent ahead of the failure.
void MsgPeerSession::Fail() {
    m_failed = true;
    m_phase = PHASE_ENDED;
    m_closeWhenDrained = true;
    if (m_fd < 0)
        m_closed = true;
}

void MsgPeerSession::Output(const void* data, uint32_t bytes) {
    if (!bytes)
        return;
    // The due time is fixed here: output made at 1000 with a delay of 50 is due at 1050. Pump
    // looks only at the front chunk, so a later one with a shorter delay waits behind it.
    m_chunks.push_back({LoopbackNowMs() + m_delayMs, std::string(static_cast<const char*>(data), bytes)});
    m_peer->Wake();
}

bool MsgPeerSession::WriteProc(void* param, const void* data, uint32_t bytes) {
    static_cast<MsgPeerSession*>(param)->Output(data, bytes);
    return true;
}

// Shared by every receive row, so it reads the id from the record and finds the row again to learn
// the record's size.
bool MsgPeerSession::Dispatch(const void* record, void* param) {
    MsgPeerSession* session = static_cast<MsgPeerSession*>(param);
    MsgPeer* peer = session->m_peer;
    MsgPeerMessage message;
    message.id = Load32(record);
    const auto def = peer->m_clientSendDefs.find({session->m_protocol->protocol, message.id});
    if (def == peer->m_clientSendDefs.end())
        return false;
    const uint32_t bytes = MsgDefRecordBytes(def->second.cmds, def->second.count);
    const uint8_t* first = static_cast<const uint8_t*>(record);
    message.record.assign(first, first + bytes);
    // The handler sees the message before it is listed, so WaitMessage cannot return it until the
    // handler has accepted it.
    if (peer->m_handler && !peer->m_handler(*session, message))
        return false;
    session->m_messages.push_back(std::move(message));
    return true;
}

// Runs on the serving thread under the lock. The order matters: a reset discards waiting output,
// due chunks join m_ready, one write goes out, and an orderly close is considered last.
void MsgPeerSession::Pump(uint64_t nowMs) {
    if (m_closed || m_fd < 0)
        return;
    if (m_resetNow) {
        CloseReset(m_fd);
        m_fd = -1;
        m_closed = true;
        return;
    }
    if (!m_coalesce || m_release) {
        while (!m_chunks.empty() && (m_release || m_chunks.front().dueMs <= nowMs)) {
            m_ready += m_chunks.front().bytes;
            m_chunks.pop_front();
        }
        m_release = false;
    }
    // At most one piece leaves per call. Ten ready bytes with pieces of 4 and a pause of 20 go as
    // 4, 4 and 2, at 1000, 1020 and 1040 at the earliest.
    if (!m_ready.empty() && nowMs >= m_nextPieceMs) {
        size_t bytes = m_ready.size();
        if (m_pieceBytes && bytes > m_pieceBytes)
            bytes = m_pieceBytes;
        const ssize_t sent = send(m_fd, m_ready.data(), bytes, MSG_NOSIGNAL);
        if (sent <= 0) {
            close(m_fd);
            m_fd = -1;
            m_closed = true;
            return;
        }
        // The socket may accept less than was offered; what it did not take stays at the front for
        // the next call.
        m_ready.erase(0, size_t(sent));
        if (m_pieceBytes)
            m_nextPieceMs = nowMs + m_pauseMs;
    }
    // Chunks held by coalescing count as output too, so the close waits for Flush.
    if (m_closeWhenDrained && m_ready.empty() && m_chunks.empty()) {
        close(m_fd);
        m_fd = -1;
        m_closed = true;
    }
}

// Must follow the same conditions as Pump. Reporting work that Pump will not do makes the serving
// loop spin, and missing some delays it until the idle bound.
uint64_t MsgPeerSession::WaitMs(uint64_t nowMs) const {
    if (m_closed || m_fd < 0)
        return UINT64_MAX;
    if (m_resetNow)
        return 0;
    uint64_t dueMs = UINT64_MAX;
    if (!m_chunks.empty() && (!m_coalesce || m_release))
        dueMs = m_release ? nowMs : m_chunks.front().dueMs;
    if (!m_ready.empty())
        dueMs = std::min(dueMs, m_nextPieceMs);
    if (m_closeWhenDrained && m_ready.empty() && m_chunks.empty())
        dueMs = nowMs;
    // At time 1020, output due at 1050 gives a wait of 30, and output due at 1010 gives 0.
    return dueMs == UINT64_MAX ? UINT64_MAX : dueMs > nowMs ? dueMs - nowMs : 0;
}

// ---- The peer ----

MsgPeer::MsgPeer() = default;

// The thread is joined before its descriptors are closed, and the sessions with their connections
// go before the tables are unregistered. Session pointers handed out by this peer end here.
MsgPeer::~MsgPeer() {
    if (m_thread) {
        {
            // The lock has to be released before the join, as Serve takes it to see the flag.
            CCritSectScope scope(m_lock);
            m_stop = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
        ThreadWait(m_thread);
    }
    if (m_listenFd >= 0)
        close(m_listenFd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    m_sessions.clear();
    for (const auto& protocol : m_protocols)
        MsgChannelUnregister(protocol->protocol, this);
}

void MsgPeer::AddProtocol(const MsgPeerProtocol& protocol) {
    CCritSectScope scope(m_lock);
    // Each protocol has its own allocation, because sessions keep a pointer to it while this
    // vector may grow.
    m_protocols.push_back(std::make_unique<MsgPeerProtocol>(protocol));
    std::vector<MsgSendDef> sendRows;
    for (uint32_t i = 0; i < protocol.clientRecvCount; ++i)
        sendRows.push_back({protocol.clientRecv[i].cmds, protocol.clientRecv[i].count});
    std::vector<MsgRecvDef> recvRows;
    for (uint32_t i = 0; i < protocol.clientSendCount; ++i) {
        const MsgSendDef& row = protocol.clientSend[i];
        recvRows.push_back({row.cmds, row.count, &MsgPeerSession::Dispatch});
        // The first entry of a row is its message id. The protocol is part of the key, so two
        // protocols may use the same id for different rows.
        m_clientSendDefs[{protocol.protocol, row.cmds[0]}] = row;
    }
    MsgChannelRegister(protocol.protocol, this, sendRows.data(), uint32_t(sendRows.size()), recvRows.data(),
                       uint32_t(recvRows.size()));
}

void MsgPeer::OnMessage(Handler handler) {
    // With the lock held, a handler running on the serving thread has returned before another
    // thread replaces it.
    CCritSectScope scope(m_lock);
    m_handler = std::move(handler);
}

void MsgPeer::OnKeyed(KeyedHandler handler) {
    CCritSectScope scope(m_lock);
    m_keyedHandler = std::move(handler);
}

void MsgPeer::SetMask(const uint8_t mask[MSG_SESSION_KEY_BYTES]) {
    CCritSectScope scope(m_lock);
    std::memcpy(m_mask, mask, sizeof(m_mask));
    m_fixedMask = true;
}

void MsgPeer::SetRefusal(uint32_t code) {
    CCritSectScope scope(m_lock);
    m_refusal = code;
}

void MsgPeer::SetRejectConnections(bool reject) {
    CCritSectScope scope(m_lock);
    m_reject = reject;
}

// The eventfd keeps a count, so a wake given before the thread reaches poll is not lost. Without a
// listening thread there is nothing to wake.
void MsgPeer::Wake() {
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
}

void MsgPeer::SetSplit(uint32_t pieceBytes, uint32_t pauseMs) {
    CCritSectScope scope(m_lock);
    m_pieceBytes = pieceBytes;
    m_pauseMs = pauseMs;
}

void MsgPeer::SetDelay(uint32_t ms) {
    CCritSectScope scope(m_lock);
    m_delayMs = ms;
}

void MsgPeer::SetCoalesce(bool enable) {
    CCritSectScope scope(m_lock);
    m_coalesce = enable;
}

// The caller holds the lock. Sessions stay in the list even when closed, so the returned pointer
// is good for the peer's lifetime.
MsgPeerSession* MsgPeer::NewSession(int fd) {
    m_sessions.push_back(std::unique_ptr<MsgPeerSession>(new MsgPeerSession(this, fd)));
    return m_sessions.back().get();
}

MsgPeerSession* MsgPeer::LocalSession() {
    CCritSectScope scope(m_lock);
    return NewSession(-1);
}

// The fixed seed gives the client the same key material in every run. The single Pump carries the
// whole handshake: the public value goes over and the reply comes back. The session belongs to the
// peer, not to the link.
MsgPeer::LocalLink::LocalLink(MsgPeer* peer, uint32_t protocol) {
    uint32_t paramBytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    const uint8_t seed[MSG_KEY_SEED_BYTES] = {0x4C, 0x6F, 0x63, 0x61, 0x6C, 1,  2,  3,  4,  5,
                                              6,    7,    8,    9,    10,   11, 12, 13, 14, 15};
    m_client = MsgConnCreateWithWriter(protocol, nullptr, paramBytes, params, MSG_KEY_SEED_BYTES, seed,
                                       &Write, this);
    m_session = peer->LocalSession();
    Pump();
}

MsgPeer::LocalLink::~LocalLink() {
    if (m_client)
        MsgConnDestroy(m_client, false, 0);
}

bool MsgPeer::LocalLink::Write(void* param, const void* data, uint32_t bytes) {
    static_cast<LocalLink*>(param)->m_out.append(static_cast<const char*>(data), bytes);
    return true;
}

// One call is one round trip: what the client wrote goes to the session, whose handlers may answer
// at once, and those answers come back in the same call.
bool MsgPeer::LocalLink::Pump(void* param) {
    if (!m_client)
        return false;
    MsgConnFlush(m_client);
    if (!m_out.empty()) {
        const std::string out = std::move(m_out);
        // A moved-from string has no promised content, so it is emptied before the client writes
        // again.
        m_out.clear();
        m_session->Input(out.data(), uint32_t(out.size()));
    }
    const std::string back = m_session->TakeOutput();
    return back.empty() || MsgConnReceive(m_client, back.data(), uint32_t(back.size()), param);
}

// A second call returns the same port, and 0 means that binding or listening failed. The address
// leaves the port at zero, so the system picks one and getsockname reads it back.
uint16_t MsgPeer::Listen() {
    if (m_thread)
        return m_port;
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int reuse = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || listen(m_listenFd, 16))
        return 0;
    socklen_t length = sizeof(addr);
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = ThreadCreate(&ThreadProc, reinterpret_cast<uintptr_t>(this), u"MsgPeer");
    return m_port;
}

// Hands out each session once, in the order they were made. Sessions from LocalSession are in the
// same list and count as well.
MsgPeerSession* MsgPeer::WaitSession(uint32_t ms) {
    MsgPeerSession* session = nullptr;
    LoopbackWaitFor(m_lock, ms, [&] {
        if (m_sessionsTaken >= m_sessions.size())
            return false;
        session = m_sessions[m_sessionsTaken++].get();
        return true;
    });
    return session;
}

uint32_t MsgPeer::SessionCount() {
    CCritSectScope scope(m_lock);
    return uint32_t(m_sessions.size());
}

uint32_t MsgPeer::ThreadProc(HExeThread* thread) {
    MsgPeer* peer = reinterpret_cast<MsgPeer*>(thread->param);
    LoopbackServeInOwnContext([peer] { peer->Serve(); });
    return 0;
}

// Each round gathers descriptors and the sleep time under the lock, polls without it so that tests
// can script meanwhile, then takes it again to accept, read and write. Socket descriptors are
// closed only by this thread while it runs, so those gathered stay valid during the poll.
void MsgPeer::Serve() {
    std::vector<pollfd> fds;
    std::vector<MsgPeerSession*> polled;
    uint8_t buffer[4096];
    for (;;) {
        fds.clear();
        polled.clear();
        // The thread sleeps until a socket, a new output or a setting wakes it, or until output
        // held back for a delay or a pause is due: a peer that looked every few milliseconds cost
        // a test run's servers a good part of their time doing nothing. The bound is only a
        // safety net.
        uint64_t waitMs = IDLE_WAIT_MS;
        {
            CCritSectScope scope(m_lock);
            if (m_stop)
                return;
            const uint64_t now = LoopbackNowMs();
            for (const auto& session : m_sessions)
                waitMs = std::min(waitMs, session->WaitMs(now));
            // Slot 0 is the wake descriptor and slot 1 the listener, so polled[k] belongs to fds[k
            // + 2].
            fds.push_back({m_wakeFd, POLLIN, 0});
            fds.push_back({m_listenFd, POLLIN, 0});
            for (const auto& session : m_sessions) {
                if (session->m_fd >= 0) {
                    fds.push_back({session->m_fd, POLLIN, 0});
                    polled.push_back(session.get());
                }
            }
        }
        poll(fds.data(), fds.size(), int(waitMs));
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading sets the count back to zero; otherwise every later poll would return at
            // once.
            [[maybe_unused]] ssize_t got = read(m_wakeFd, &count, sizeof(count));
        }
        CCritSectScope scope(m_lock);
        if (m_stop)
            return;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (m_reject) {
                    CloseReset(fd);
                } else {
                    LoopbackTuneAccepted(fd);
                    NewSession(fd);
                }
            }
        }
        for (size_t k = 0; k < polled.size(); ++k) {
            MsgPeerSession* session = polled[k];
            if (!(fds[k + 2].revents & (POLLIN | POLLHUP | POLLERR)) || session->m_fd < 0)
                continue;
            // The read must not block, as the lock is held. Anything beyond the buffer stays in
            // the socket and makes the next poll return immediately.
            const ssize_t got = recv(session->m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) {
                session->InputLocked(buffer, uint32_t(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(session->m_fd);
                session->m_fd = -1;
                session->m_closed = true;
            }
        }
        // The time is read again after the input, so replies just made without a delay are already
        // due and leave in this round.
        const uint64_t now = LoopbackNowMs();
        for (const auto& session : m_sessions)
            session->Pump(now);
    }
}

}  // namespace Testing
