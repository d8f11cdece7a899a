// The fixture a game-state client's unit test stands on: preferences of its own, a fixed context
// time, the client's rows on a protocol of the test's own through a keyed harness, a sink for the
// interface messages, the log captured, and the client's invariants checked after every message.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Testing {

class CCliTest : public ::testing::Test {
protected:
    using Words = std::vector<uint32_t>;
    using HeardWords = std::pair<uint32_t, Words>;
    using SendRowsProc = const MsgSendDef* (*)(uint32_t* count);
    using RecvRowsProc = const MsgRecvDef* (*)(uint32_t* count);
    using InvariantsProc = bool (*)(const char** reason);

    CCliTest(uint32_t protocol, SendRowsProc sendRowsProc, RecvRowsProc recvRowsProc,
             InvariantsProc invariants)
        : sendRows(sendRowsProc(&sendCount)),
          recvRows(recvRowsProc(&recvCount)),
          harness{protocol, sendRows, sendCount, recvRows, recvCount},
          m_invariants(invariants) {}

    // One server message in the values form; the client's invariants hold after it.
    bool Deliver(const std::vector<uintptr_t>& values) {
        const bool ok = harness.Deliver(values.data(), uint32_t(values.size()));
        const char* reason = nullptr;
        EXPECT_TRUE(m_invariants(&reason)) << reason << " after message " << values[0];
        return ok;
    }
    // A message the client must refuse: delivered, lines error lines logged, nothing heard. False
    // when the delivery itself failed.
    bool ExpectRefused(const std::vector<uintptr_t>& values, size_t lines = 1) {
        const size_t errors = log.Count(LOG_ERROR);
        sink.Clear();
        const bool delivered = Deliver(values);
        EXPECT_TRUE(delivered) << "message " << values[0];
        if (!delivered)
            return false;
        EXPECT_EQ(errors + lines, log.Count(LOG_ERROR))
            << "message " << values[0] << " " << (values.size() > 1 ? values[1] : 0);
        EXPECT_TRUE(sink.Heard().empty()) << "message " << values[0];
        return true;
    }
    // The client's rows against their expected words (id first, then each field's word).
    void ExpectRowWords(const std::vector<Words>& send, const std::vector<Words>& recv) {
        ASSERT_EQ(send.size(), sendCount);
        ASSERT_EQ(recv.size(), recvCount);
        for (uint32_t i = 0; i < sendCount; ++i)
            EXPECT_EQ(send[i], Words(sendRows[i].cmds, sendRows[i].cmds + sendRows[i].count))
                << "send row " << i;
        for (uint32_t i = 0; i < recvCount; ++i)
            EXPECT_EQ(recv[i], Words(recvRows[i].cmds, recvRows[i].cmds + recvRows[i].count))
                << "receive row " << i;
    }
    // What the sink heard since it was last cleared, as ids and copied words; the sink is cleared.
    std::vector<HeardWords> HeardAll() {
        std::vector<HeardWords> all;
        for (const FrameMsgHeard& heard : sink.Heard())
            all.push_back({heard.id, heard.words});
        sink.Clear();
        return all;
    }
    // The messages the client sent since the last call, as their record words.
    std::vector<Words> SentWords() {
        std::vector<Words> all;
        for (const MsgPeerMessage& message : harness.Sent()) {
            Words words(message.record.size() / 4);
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
            all.push_back(words);
        }
        return all;
    }

    PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    uint32_t sendCount = 0, recvCount = 0;
    const MsgSendDef* sendRows;
    const MsgRecvDef* recvRows;
    CCliMsgHarness harness;
    CFrameMsgSink sink;
    LogCapture log;

private:
    InvariantsProc m_invariants;
};

}  // namespace Testing
