// The book reader and the feat board open while the item, mission and character clients take
// whatever a game server sends: book numbers past the table or of no type, page masks past a book's
// pages, page records with broken coded texts, items leaving and changing, feat records at any
// index and page, untitled or with too many names, and the feat a character reports. Byte 0 gives
// the chunk size, byte 1 picks the client of each chunk (two bits a step); the rest is the
// deciphered stream. Nothing asserts, and the frames all go when the run ends.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Ui/Game/Book/Book.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/MsgInt.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzMissionLink.h"
#include "fuzz/FuzzUiHost.h"
#include "fuzz/FuzzUiLink.h"

#include <cstddef>
#include <cstdint>

namespace FuzzBookFeatRecvLocal {

namespace {

constexpr uint32_t kBookItemProtocol = 0x64;
constexpr uint32_t kBookMissionProtocol = 0x65;
constexpr uint32_t kBookCharProtocol = 0x66;

// The game view's part: a book opened by the server goes to the reader, the character's feat to
// the board; the reader's sounds go nowhere.
HFrame s_bookReader = 0;
HFrame s_bookBoard = 0;

uint32_t BookHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_BOOK_OPEN:
            if (!s_bookReader || !FrameIsValid(s_bookReader)) {
                s_bookReader = FrameCreate(hdr.frameId, 0x20, 10, BkMainProc, nullptr, u"Book");
                FrameSetRect(s_bookReader, {0, 0}, {700, 560});
            }
            FrameSendMsg(s_bookReader, 86, data, nullptr);
            return 0;
        case FRAME_MSG_CREATE:
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_BOOK_OPEN);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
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
        BkSetSoundProcs([](uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {});
        FuzzCliRegisterRows(kBookItemProtocol, ItemCliRecvRows);
        const MissionTest::Rows mission = MissionTest::TableRows();
        MsgChannelRegister(kBookMissionProtocol, nullptr, nullptr, 0, mission.recv, mission.recvCount);
        FuzzCliRegisterRows(kBookCharProtocol, CharMsgRecvRows);
        return true;
    }();
    (void)s_ready;
    ItemCliReset();
    MissionCliReset();
    CharCliContextReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    const HFrame host = FrameCreate(root, 0, 6, BookHostProc, nullptr, u"GameView");
    FrameSetRect(host, {0, 0}, {1024, 768});
    s_bookReader = 0;
    s_bookBoard = FrameCreate(host, 0, 31, FeatBoardProc, nullptr, nullptr);
    FrameSetRect(s_bookBoard, {100, 100}, {500, 400});

    FuzzCliLink item(kBookItemProtocol), mission(kBookMissionProtocol), character(kBookCharProtocol);
    FuzzCliLink* const links[] = {&item, &mission, &character};
    FuzzCliFeedLinks(links, 3, data, size, FuzzUiTick, 0.25f);
    for (int i = 0; i < 4; ++i)
        FuzzUiTick(16.0f);
    // The book's cursor file stays cached until input stops, as in the program; each input starts
    // without it.
    FuzzUiEndInput(host);
    return 0;
}

}  // namespace FuzzBookFeatRecvLocal
