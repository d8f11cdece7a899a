// The mission pieces of the game view under whatever a game server sends: the mission client's and
// the character client's receive rows (clocks, score timers, progress bars, parties, server texts;
// quest notices, completions, summaries) reach the mission status panel, the progress bars, the
// quest-complete overlay, the score summary and the notification queue through the message
// layer, with frame timers and fades run between chunks. Byte 0 gives the chunk size, byte 1 picks
// the client of each chunk by its bits; the rest is the deciphered stream. Nothing asserts, and the
// frames all go when the run ends.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/MsgInt.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzMissionLink.h"
#include "fuzz/FuzzUiHost.h"

#include <cstddef>
#include <cstdint>

namespace FuzzHudMissionLocal {

namespace {

constexpr uint32_t kMissionProtocol = 0x61;
constexpr uint32_t kCharProtocol = 0x62;

// The game view's part: the server's texts queue notifications, completions make the overlay,
// summaries the summary, as the view does.
uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_SERVER_TEXT: {
            const auto* text = static_cast<const MissionServerText*>(data);
            if (text && text->text && text->text[0]) {
                UiPlacementItemCreate item = {0, 0, GmNotifyTextProc, data};
                FrameSendMsg(FrameGetChild(hdr.frameId, 108), UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
            }
            return 0;
        }
        case UI_MSG_QUEST_NOTICE_A:
        case UI_MSG_QUEST_NOTICE_B:
        case UI_MSG_QUEST_COMPLETE:
        case UI_MSG_QUEST_NOTICE_FLAGS:
        case UI_MSG_LOCATION_TAG:
            if (!FrameGetChild(hdr.frameId, 8))
                FrameSendMsg(FrameCreate(hdr.frameId, 0x80, 8, GmQuestCompleteProc, nullptr, nullptr),
                             hdr.msgId, data, nullptr);
            return 0;
        case UI_MSG_TEXT_PAIR:
            if (const HFrame summary = FrameGetChild(hdr.frameId, 112))
                FrameSendMsg(summary, FRAME_MSG_EX, data, nullptr);
            else
                FrameCreate(hdr.frameId, 0x100, 112, ScoreSummaryProc, data, nullptr);
            return 0;
        case FRAME_MSG_CREATE:
            for (uint32_t msg :
                 {UI_MSG_SERVER_TEXT, UI_MSG_QUEST_NOTICE_A, UI_MSG_QUEST_NOTICE_B, UI_MSG_QUEST_COMPLETE,
                  UI_MSG_QUEST_NOTICE_FLAGS, UI_MSG_LOCATION_TAG, UI_MSG_TEXT_PAIR})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void Tick(float seconds) {
    FrameLayoutRun();
    FrameTimersRun(seconds);
    FrameLayoutRun();
    FrameContentTick(seconds);
    FrameRunQueuedDeletes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536)
        return 0;
    static Testing::PropScope s_props;
    FuzzUiLoadPrefs();
    static const bool s_ready = [] {
        TimeContextSet(132223104000000000ull, 1000);
        MissionCliSetLinkOps(&FuzzMissionNoLink());
        const MissionTest::Rows mission = MissionTest::TableRows();
        MsgChannelRegister(kMissionProtocol, nullptr, nullptr, 0, mission.recv, mission.recvCount);
        FuzzCliRegisterRows(kCharProtocol, CharMsgRecvRows);
        return true;
    }();
    (void)s_ready;
    MissionCliReset();
    CharCliContextReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    const HFrame host = FrameCreate(root, 0, 6, HostProc, nullptr, u"GameView");
    FrameSetRect(host, {0, 0}, {1024, 768});
    FrameSetRect(FrameCreate(host, 0, 91, GmMissionStatusProc, nullptr, nullptr), {262, 400}, {500, 300});
    FrameSetRect(FrameCreate(host, 0, 90, GmMissionProgressProc, nullptr, nullptr), {8, 200}, {240, 120});
    UiFrameQueueCreate queue = {0, 1};
    FrameSetRect(FrameCreate(host, 0, 108, UiFrameQueueProc, &queue, nullptr), {200, 300}, {600, 60});

    FuzzCliLink mission(kMissionProtocol), character(kCharProtocol);
    FuzzCliLink* const links[] = {&mission, &character};
    FuzzCliFeedLinks(links, 2, data, size, Tick, 0.25f);
    for (int i = 0; i < 4; ++i)
        Tick(4.0f);
    FuzzUiEndInput(host);
    return 0;
}

}  // namespace FuzzHudMissionLocal
