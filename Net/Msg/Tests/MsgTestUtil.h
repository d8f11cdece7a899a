// Helpers of the message layer's tests: the sample protocol registered for the client and its
// mirror, a recorder of dispatched records, and a connection end keyed with a known key whose
// traffic the test reads and writes in plain.
#pragma once

#include "Net/Msg/MsgInt.h"
#include "Testing/MsgSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace MsgTest {

// Protocol ids of the tests, far from the program's own.
constexpr uint32_t PROTOCOL = 0x41;
inline const int s_mirrorOwner = 0;
inline const void* const MIRROR = &s_mirrorOwner;

struct Dispatched {
    uint32_t id;
    std::string record;  // exact record size
};

// Param of the dispatch procedure and the connection callback; refuse makes the handler return
// false for that id.
struct Recorder {
    std::vector<Dispatched> records;
    uint32_t refuse = ~0u;
    std::vector<uint32_t> callbacks;
    bool callbackResult = true;
};

inline bool RecordCallback(void* param, uint32_t code) {
    Recorder* recorder = static_cast<Recorder*>(param);
    recorder->callbacks.push_back(code);
    return recorder->callbackResult;
}

inline bool RecordDispatch(const void* record, void* param) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    uint32_t count = 0;
    const MsgField* cmds = Testing::MsgSampleDef(id, &count);
    const std::string bytes(static_cast<const char*>(record), MsgDefRecordBytes(cmds, count));
    Recorder* recorder = static_cast<Recorder*>(param);
    recorder->records.push_back({id, bytes});
    return id != recorder->refuse;
}

inline const Testing::MsgSampleRecvRows s_recvRows(&RecordDispatch);

// Registers the sample protocol for the client (owner null) and as the server's mirror.
inline void RegisterSample(uint32_t protocol = PROTOCOL) {
    MsgChannelRegister(protocol, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), s_recvRows.rows, arrsize(s_recvRows.rows));
    MsgSendDef mirrorSend[arrsize(s_recvRows.rows)];
    for (uint32_t i = 0; i < arrsize(mirrorSend); ++i)
        mirrorSend[i] = {s_recvRows.rows[i].cmds, s_recvRows.rows[i].count};
    MsgRecvDef mirrorRecv[arrsize(Testing::MSG_SAMPLE_CLIENT_SEND)];
    for (uint32_t i = 0; i < arrsize(mirrorRecv); ++i)
        mirrorRecv[i] = {Testing::MSG_SAMPLE_CLIENT_SEND[i].cmds, Testing::MSG_SAMPLE_CLIENT_SEND[i].count,
                         &RecordDispatch};
    MsgChannelRegister(protocol, MIRROR, mirrorSend, arrsize(mirrorSend), mirrorRecv, arrsize(mirrorRecv));
}

inline void UnregisterSample(uint32_t protocol = PROTOCOL) {
    MsgChannelUnregister(protocol, nullptr);
    MsgChannelUnregister(protocol, MIRROR);
}

inline bool Capture(void* param, const void* data, uint32_t bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

inline constexpr uint8_t KNOWN_KEY[MSG_SESSION_KEY_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// A keyed connection over the channel of (protocol, owner) whose output the test reads in plain
// and whose input the test writes in plain.
class PlainEnd {
public:
    explicit PlainEnd(const void* owner, uint32_t protocol = PROTOCOL) {
        m_conn = MsgConnCreateServer(protocol, owner, &Capture, &m_out);
        MsgConnStartCipher(m_conn, KNOWN_KEY);
        MsgCipherInit(&m_decipher, sizeof(KNOWN_KEY), KNOWN_KEY);
        m_encipher = m_decipher;
    }
    ~PlainEnd() { MsgConnDestroy(m_conn, false, 0); }
    PlainEnd(const PlainEnd&) = delete;
    PlainEnd& operator=(const PlainEnd&) = delete;

    CMsgConn* Conn() { return m_conn; }
    // Everything written so far, deciphered; the output is emptied.
    std::string Plain() {
        MsgConnFlush(m_conn);
        std::string plain(m_out.size(), 0);
        MsgCipherProcess(&m_decipher, plain.data(), m_out.data(), uint32_t(m_out.size()));
        m_out.clear();
        return plain;
    }
    // Enciphers plain bytes as the other end would.
    std::string Cipher(const std::string& plain) {
        std::string out(plain.size(), 0);
        MsgCipherProcess(&m_encipher, out.data(), plain.data(), uint32_t(plain.size()));
        return out;
    }
    bool Feed(const std::string& plain, Recorder* recorder) {
        const std::string wire = Cipher(plain);
        return MsgConnReceive(m_conn, wire.data(), uint32_t(wire.size()), recorder);
    }
    const std::string& RawOut() const { return m_out; }
    void ClearOut() { m_out.clear(); }

private:
    CMsgConn* m_conn;
    std::string m_out;
    MsgCipher m_decipher;
    MsgCipher m_encipher;
};

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

inline std::string Le32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

inline std::string Le16(uint32_t v) {
    return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF)});
}

}  // namespace MsgTest
