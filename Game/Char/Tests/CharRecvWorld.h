// The character test world with the character receive rows on a second link: records in their
// unpacked form, packed by the loopback peer and unpacked by the message layer before a row
// hands them to the character client.
#pragma once

#include "Game/Char/Tests/CharTestWorld.h"

#include <algorithm>
#include <string>
#include <vector>

namespace CharTest {

constexpr uint32_t RECV_PROTOCOL = 0x74;

// A record in its unpacked form.
struct Rec {
    explicit Rec(uint32_t id) { D(id); }
    Rec& D(uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Rec& F(float f) { return D(Bits(f)); }
    Rec& S(const std::u16string& text, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        return *this;
    }
    Rec& L(const std::vector<uint32_t>& values, uint32_t max) {
        D(uint32_t(values.size()));
        for (uint32_t i = 0; i < max; ++i)
            D(i < values.size() ? values[i] : 0);
        return *this;
    }
    // A byte list: its count, then max bytes.
    Rec& B(const std::vector<uint8_t>& values, uint32_t max) {
        D(uint32_t(values.size()));
        for (uint32_t i = 0; i < max; ++i)
            bytes.push_back(i < values.size() ? values[i] : 0);
        return *this;
    }
    // Zeros up to the record's full size (the unused groups of a group list).
    Rec& Pad(size_t size) {
        bytes.resize(std::max(bytes.size(), size), 0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class CharRecvWorld : public CharWorld {
protected:
    struct RecvRows {
        RecvRows() { rows = CharMsgRecvRows(&count); }
        const MsgRecvDef* rows;
        uint32_t count;
    } recvRows;
    Testing::CCliMsgHarness server{RECV_PROTOCOL, nullptr, 0, recvRows.rows, recvRows.count};

    void Deliver(const Rec& rec) {
        ASSERT_TRUE(server.DeliverRecord(rec.bytes.data(), uint32_t(rec.bytes.size())));
        ASSERT_FALSE(server.Failed());
    }
    // The ids of the character messages sent since the last call.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& message : Sent())
            ids.push_back(message.id);
        return ids;
    }
};

}  // namespace CharTest
