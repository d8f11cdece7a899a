// The guild window open on each of its pages while the guild client takes whatever a game server
// sends: hostile ranks, kinds, member updates and replies reach the roster, the alliance page,
// the invitation lists, the history and the message of the day through the client's broadcasts.
// After every message each roster category counts exactly its rows with no more online than in
// total, and no more transactions are pending than were started.
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzUiHost.h"

#include <cstdlib>

namespace FuzzGuildWindowRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7D;
constexpr uint32_t STARTED = 2;

HFrame s_root = 0;
HFrame s_window = 0;
uint32_t s_runs = 0;

void CloseWindow() {
    FuzzUiCloseWindow(s_root, &s_window);
}

// The player's inventory, as the game has one whenever the window is open (the invite editors'
// gold reads it): the item client's own row for the inventory message.
void GiveInventory() {
    uint32_t count = 0;
    const MsgRecvDef* rows = ItemCliRecvRows(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (rows[i].cmds[0] == 324) {
            const uint32_t record[] = {324, 12, 0};
            rows[i].dispatch(record, nullptr);
        }
}

// At exit the frames go first: registrations outliving the frame system's tables would assert.
void TearDown() {
    CloseWindow();
    FrameDestroyRoot();
    FrameReleaseDeadIds();
    GuildContextDestroy();
    GuildTransactionMgrDestroy();
}

void Reset() {
    if (!ItemCliHasInventory())
        GiveInventory();
    if (!s_root) {
        std::atexit(TearDown);
        FrameIdTableReset();
        s_root = FrameCreateRoot()->msg.m_id;
        FrameComputeUiScale(1280, 1024, 1.0f);
        GuildContextCreate();
    }
    CloseWindow();
    // The guild context is made anew on first use.
    delete GuildClient::Context();
    PropSet(PROP_SLOT_GUILD, nullptr);
    GuildContextGet()->page = s_runs++ % GUILD_PAGES;
    s_window = FrameCreate(s_root, 0, 33, GuildWindowProc, nullptr, nullptr);
    FrameSetRect(s_window, {0, 0}, {640, 480});
    // Requests the guild client refuses at once (no rank yet): nothing may stay pending.
    GuildTransactionStart(TRANSACTION_INVITE_MEMBER, reinterpret_cast<uintptr_t>(u"Someone"), u"Someone");
    GuildTransactionStart(TRANSACTION_LEAVE, 0, nullptr);
}

HFrame Members() {
    const HFrame content = FrameGetChild(s_window, 0);
    const HFrame pages = content ? FrameGetChild(content, GUILD_NAV_PAGES) : 0;
    const HFrame roster = pages ? FrameGetChild(pages, GUILD_PAGE_ROSTER) : 0;
    return roster ? FrameGetChild(roster, GUILD_ROSTER_MEMBERS) : 0;
}

void Check() {
    const char* reason = nullptr;
    FuzzCheck(GuildCliCheckInvariants(&reason));
    FuzzCheck(GuildTransactionPendingCount() <= STARTED);
    FrameRunQueuedDeletes();
    FrameLayoutRun();
    const HFrame members = Members();
    if (!members)
        return;
    for (uint32_t rank = 0; rank < GUILD_RANKS + 1; ++rank) {
        const HFrame category = GuildMembersFindCategory(members, rank);
        GuildCategoryView view = {};
        if (!category || !GuildCategoryGetView(category, &view))
            continue;
        FuzzCheck(rank >= 1 && rank <= 5);
        FuzzCheck(view.total == view.rows);
        FuzzCheck(view.online <= view.total);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t count = 0;
    static const MsgRecvDef* rows = GuildCliRecvRows(&count);
    static const FuzzCliTarget target = {PROTOCOL, rows, count, Reset, Check};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzGuildWindowRecvLocal
