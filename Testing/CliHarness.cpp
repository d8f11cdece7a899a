/*
 * Links a client connection to an in-memory peer and records the messages a frame hears. What the
 * client writes collects in a string that the harness feeds to the peer session, and the peer's
 * output is passed straight to the client's receive call, so nothing moves until a harness method
 * carries it. The constructor completes the key exchange this way before any message can be
 * delivered. The sink is separate: its frame procedure finds the sink through the frame's own
 * parameter slot and stores what its listeners copy.
 */
#include "Testing/CliHarness.h"

#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"
#include "Net/Msg/MsgInt.h"

#include <cstring>

namespace Testing {

namespace {

const uint8_t kCliHarnessSeed[MSG_KEY_SEED_BYTES] = {0xC1, 0x1E, 3,  4,  5,  6,  7,  8,  9,  10,
                                                     11,   12,   13, 14, 15, 16, 17, 18, 19, 20};

}  // namespace

CCliMsgHarness::CCliMsgHarness(uint32_t protocol, const MsgSendDef* sendRows, uint32_t sendCount,
                               const MsgRecvDef* recvRows, uint32_t recvCount)
    : m_protocol(protocol) {
    // The rows are registered before the connection is made on the protocol, and the peer gets the
    // same rows so that both ends pack and unpack alike.
    MsgChannelRegister(protocol, nullptr, sendRows, sendCount, recvRows, recvCount);
    m_peer.AddProtocol({protocol, 0, 0, sendRows, sendCount, recvRows, recvCount});
    uint32_t paramBytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    m_conn = MsgConnCreateWithWriter(protocol, &Keyed, paramBytes, params, sizeof(kCliHarnessSeed),
                                     kCliHarnessSeed, &Write, &m_out);
    ASSERT(m_conn);
    m_session = m_peer.LocalSession();
    // Creating the connection has already written its opening bytes to m_out. The peer answers
    // them, and receiving that answer turns encryption on. m_out is cleared so that Sent does not
    // feed these bytes to the peer again.
    m_session->Input(m_out.data(), uint32_t(m_out.size()));
    m_out.clear();
    const std::string reply = m_session->TakeOutput();
    m_failed = !MsgConnReceive(m_conn, reply.data(), uint32_t(reply.size()), nullptr);
    ASSERT(!m_failed && MsgConnGetMode(m_conn) == MSGCONN_MODE_ENCRYPTED);
}

CCliMsgHarness::~CCliMsgHarness() {
    MsgConnDestroy(m_conn, false, 0);
    if (m_unkeyed)
        MsgConnDestroy(m_unkeyed, false, 0);
    // Comes last because the connections above still belong to this protocol.
    MsgChannelUnregister(m_protocol, nullptr);
}

bool CCliMsgHarness::Write(void* param, const void* data, uint32_t bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

std::string CCliMsgHarness::PlainBytes(const void* record, uint32_t bytes) const {
    static const uint8_t kKey[MSG_SESSION_KEY_BYTES] = {0x5A, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                        10,   11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::string out;
    // A throwaway server connection does the packing, so the cipher state of the keyed connection
    // does not move. It enciphers with a known key, and a fresh cipher with the same key, run over
    // the output from its start, gives the plain bytes back.
    CMsgConn* conn = MsgConnCreateServer(m_protocol, nullptr, &Write, &out);
    ASSERT(conn);
    MsgConnStartCipher(conn, kKey);
    MsgConnSendData(conn, bytes, record);
    MsgConnFlush(conn);
    MsgConnDestroy(conn, false, 0);
    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(kKey), kKey);
    std::string plain(out.size(), 0);
    MsgCipherProcess(&cipher, plain.data(), out.data(), uint32_t(out.size()));
    return plain;
}

bool CCliMsgHarness::Keyed(void*, uint32_t code) {
    return code == 0;
}

bool CCliMsgHarness::Deliver(std::initializer_list<uintptr_t> values) {
    return Deliver(values.begin(), uint32_t(values.size()));
}

bool CCliMsgHarness::Deliver(const uintptr_t* values, uint32_t count) {
    m_session->SendValues(values, count);
    const std::string bytes = m_session->TakeOutput();
    // A failure sticks: m_failed is not reset, so later deliveries also return false.
    if (!MsgConnReceive(m_conn, bytes.data(), uint32_t(bytes.size()), nullptr))
        m_failed = true;
    return !m_failed;
}

bool CCliMsgHarness::DeliverRecord(const void* record, uint32_t bytes) {
    m_session->SendRecord(record, bytes);
    const std::string packed = m_session->TakeOutput();
    if (!MsgConnReceive(m_conn, packed.data(), uint32_t(packed.size()), nullptr))
        m_failed = true;
    return !m_failed;
}

bool CCliMsgHarness::DeliverPacked(const std::string& packed) {
    m_session->SendCiphered(packed);
    const std::string bytes = m_session->TakeOutput();
    if (!MsgConnReceive(m_conn, bytes.data(), uint32_t(bytes.size()), nullptr))
        m_failed = true;
    return !m_failed;
}

CMsgConn* CCliMsgHarness::UnkeyedConn() {
    if (!m_unkeyed) {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        // Its output goes to m_unkeyedOut, which is not passed to the peer, so no answer comes and
        // the key exchange stays open. Later calls return the same connection.
        m_unkeyed = MsgConnCreateWithWriter(m_protocol, &Keyed, paramBytes, params, sizeof(kCliHarnessSeed),
                                            kCliHarnessSeed, &Write, &m_unkeyedOut);
        ASSERT(m_unkeyed);
    }
    return m_unkeyed;
}

std::vector<MsgPeerMessage> CCliMsgHarness::Sent() {
    MsgConnFlush(m_conn);
    m_session->Input(m_out.data(), uint32_t(m_out.size()));
    m_out.clear();
    // This is a copy, because the loop takes each message out of the session so that the next call
    // does not return it again.
    std::vector<MsgPeerMessage> sent = m_session->Messages();
    for (const MsgPeerMessage& message : sent) {
        MsgPeerMessage taken;
        m_session->WaitMessage(message.id, &taken, 0);
    }
    return sent;
}

uint32_t CCliMsgHarness::UnkeyedBytesAfterPublicValue() {
    if (!m_unkeyed)
        return 0;
    MsgConnFlush(m_unkeyed);
    // The second byte is read as the length of the whole first message: 66 bytes written with 66
    // there leave 0, and 70 would leave 4. The cast to uint8_t keeps lengths above 127 from
    // turning negative.
    const uint32_t publicBytes = m_unkeyedOut.size() >= 2 ? uint8_t(m_unkeyedOut[1]) : 0;
    return uint32_t(m_unkeyedOut.size()) - publicBytes;
}

CFrameMsgSink::CFrameMsgSink() {
    if (!FrameHasRoot()) {
        FrameCreateRoot();
        m_ownRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, &Proc, this, nullptr);
}

// The frame goes before its root, and the root goes only if this sink made it.
CFrameMsgSink::~CFrameMsgSink() {
    FrameDestroy(m_frame);
    if (m_ownRoot) {
        FrameDestroyRoot();
        FrameReleaseDeadIds();
    }
}

uint32_t CFrameMsgSink::Proc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (!hdr.param)
        return FrameDefProc(hdr, data, out);
    // On creation data points to the parameter given to FrameCreate, here the sink, which is
    // stored in the frame's slot for later messages.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        *hdr.param = *static_cast<void**>(data);
        return 0;
    }
    auto* sink = static_cast<CFrameMsgSink*>(*hdr.param);
    if (sink && hdr.msgId >= FRAME_MSG_EX) {
        // The first listener with the id takes the message and the default procedure is skipped,
        // so a second Listen for the same id has no effect until Forget, which removes them all.
        for (const Listener& listener : sink->m_listeners) {
            if (listener.id != hdr.msgId)
                continue;
            FrameMsgHeard heard = {hdr.msgId, reinterpret_cast<uintptr_t>(data), {}, {}};
            if (listener.copier)
                listener.copier(data, &heard);
            sink->m_heard.push_back(std::move(heard));
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

void CFrameMsgSink::Listen(uint32_t id, uint32_t wordCount) {
    Listen(id, [wordCount](const void* data, FrameMsgHeard* heard) {
        if (!data || !wordCount)
            return;
        heard->words.resize(wordCount);
        // A non-null payload must hold at least wordCount * 4 bytes. With a null payload or a
        // count of 0, words stays empty.
        std::memcpy(heard->words.data(), data, wordCount * 4);
    });
}

void CFrameMsgSink::Listen(uint32_t id, Copier copier) {
    m_listeners.push_back({id, std::move(copier)});
    FrameRegisterMsg(m_frame, id);
}

void CFrameMsgSink::Forget(uint32_t id) {
    FrameUnregisterMsg(m_frame, id);
    std::erase_if(m_listeners, [id](const Listener& listener) { return listener.id == id; });
}

std::u16string CopyWideText(const char16_t* text) {
    std::u16string copy;
    if (!text)
        return copy;
    // The limit ends the copy even when no terminator is found.
    for (uint32_t i = 0; i < 4096 && text[i]; ++i)
        copy.push_back(text[i]);
    return copy;
}

void SendFrameSystemMsg(HFrame frame, uint32_t msgId, void* data) {
    FrameSendInternal(Frame::FromId(frame), msgId, data, nullptr);
}

}  // namespace Testing
