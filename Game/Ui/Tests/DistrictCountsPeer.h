// The login server's side of the district counts in tests: the client's request (login message 11)
// as it goes out, and the server's answer (26), over a loopback login session.
#pragma once

#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/Tests/GcLoginSession.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace UiTesting {

// The request's id when message 11 reached the server within the time, else 0.
inline uint32_t DistrictCountsAsked(GcTesting::GcTestEnv& env, Testing::MsgPeerSession& session,
                                    uint32_t ms = 5000) {
    Testing::MsgPeerMessage message;
    // The game client's queue goes out as the interface's frames flush it.
    const auto sent = [&] {
        env.Run([] { GcSetSendInterval(16); });
        return session.WaitMessage(11, &message, 0);
    };
    if (!env.PumpUntil(sent, ms))
        return 0;
    uint32_t trans = 0;
    std::memcpy(&trans, message.record.data() + 4, 4);
    return trans;
}

// The server's answer: pairs of (language, districts). True once the client posted it.
inline bool DistrictCountsAnswer(GcTesting::GcTestEnv& env, Testing::MsgPeerSession& session, uint32_t trans,
                                 std::initializer_list<std::pair<uint32_t, uint32_t>> counts) {
    std::vector<uintptr_t> values = {26, trans, counts.size()};
    for (const auto& [language, districts] : counts) {
        values.push_back(language);
        values.push_back(districts);
    }
    session.SendValues(values.data(), uint32_t(values.size()));
    return env.WaitPosted(GC_EVT_DISTRICT_COUNTS);
}

}  // namespace UiTesting
