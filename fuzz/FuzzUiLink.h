// What the interface's fuzz targets that feed several game-state clients share: a server-side
// message connection per client with the session's cipher (what the target feeds is deciphered
// by it first), and the frame system's turn between chunks.
#pragma once

#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Net/Msg/MsgInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>

struct FuzzUiLink {
    CMsgConn* conn;
    MsgCipher cipher;
};

inline FuzzUiLink FuzzUiLinkOpen(uint32_t protocol) {
    static constexpr uint8_t kKey[MSG_SESSION_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3,
                                                            5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    FuzzUiLink link;
    link.conn = MsgConnCreateServer(
        protocol, nullptr, [](void*, const void*, uint32_t) { return true; }, nullptr);
    FuzzCheck(link.conn != nullptr);
    MsgConnStartCipher(link.conn, kKey);
    MsgCipherInit(&link.cipher, sizeof(kKey), kKey);
    return link;
}

// Layout, timers, the update broadcast, content and the queued deletes, as a frame of the program.
inline void FuzzUiTick(float seconds) {
    FrameLayoutRun();
    FrameTimersRun(seconds);
    FrameLayoutRun();
    FrameUpdateMsg update = {seconds, seconds};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    FrameLayoutRun();
    FrameContentTick(seconds);
    FrameRunQueuedDeletes();
}
