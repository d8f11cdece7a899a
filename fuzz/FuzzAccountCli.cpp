// The account client's handlers under whatever a game server sends: ids outside the tables, batches
// out of order or with repeats, words growing without a commit. Every owned PvP unlock keeps
// exactly one entry, entries stay sorted, and the word array stays bounded.
#include "Game/Account/AccountCliInt.h"
#include "Game/Const/Const.h"
#include "fuzz/FuzzCliRows.h"

namespace FuzzAccountCliLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x74;

void CheckAccountState() {
    const AcctCliUnlock& unlock = AccountCliGetContext()->unlock;
    FuzzCheck(unlock.bits.Count() <= (ITEM_PVP_UNLOCK_COUNT + 31) / 32);
    FuzzCheck(unlock.pendingBits.Count() <= (ITEM_PVP_UNLOCK_COUNT + 31) / 32);
    FuzzCheck(unlock.skills.Count() <= ACCOUNT_SKILL_SET_WORDS);
    FuzzCheck(unlock.flags.Count() <= ACCOUNT_UNLOCK_FLAGS / 32);
    uint32_t live = 0;
    for (uint32_t i = 0; i < unlock.entries.Count(); ++i) {
        const AccountUnlockEntry& entry = unlock.entries[i];
        FuzzCheck(i == 0 || unlock.entries[i - 1].unlock < entry.unlock);
        FuzzCheck(unlock.bits.Test(entry.unlock));
        FuzzCheck(entry.offset + entry.count <= unlock.words.Count());
        live += entry.count;
    }
    for (uint32_t id = 0; id < ITEM_PVP_UNLOCK_COUNT; ++id) {
        FuzzCheck(!unlock.bits.Test(id) ||
                  const_cast<TArray<AccountUnlockEntry>&>(unlock.entries).FindSorted(id, nullptr));
        TArray<char16_t> name, description;
        if (id % 64 == 0)
            AccountCliPvpUnlockGetName(id, 1, &name, &description);
    }
    FuzzCheck(live + unlock.deadWords == unlock.words.Count());
    FuzzCheck(unlock.deadWords <= live + ACCOUNT_UNLOCK_CODE_WORDS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t rowCount;
    static const MsgRecvDef* rows = AccountCliRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, AccountCliContextReset, CheckAccountState};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzAccountCliLocal
