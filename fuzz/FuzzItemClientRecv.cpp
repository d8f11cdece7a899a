// The item client's handlers under whatever a game server sends: unknown ids, slots past a bag's
// end or occupied, bags re-added while attached, items destroyed while placed, set or equipped,
// codes and names that the naming could not read. After every message each placed item is listed
// at its slot, every count agrees, and no record refers to a freed one.
#include "Game/Item/ItemCliInt.h"
#include "fuzz/FuzzCliRows.h"

namespace FuzzItemClientRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x76;

void CheckItemState() {
    const char* reason = nullptr;
    FuzzCheck(ItemCliCheckInvariants(&reason));
    // What the server sent must also survive the interface's reading of it: names with the custom
    // name and the note appended, the queries that never assert.
    uint32_t named = 0;
    for (ItemClient::CItem* item : ItemCliGetContext()->itemTable) {
        if (!item || !item->IsDetailHigh() || named++ >= 4)
            continue;
        TArray<char16_t> name, description;
        ItemCliGetNameEx(item->itemId, 0x17, 0, 0, &name, &description);
        ItemCliGetDisplayName(item->itemId, 0xF5, 0, &description);
        uint32_t defId;
        ItemCliGetItemDef(item->itemId, &defId);
        ItemCliGetItemInventoryId(item->itemId);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t rowCount;
    static const MsgRecvDef* rows = ItemCliRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, ItemCliReset, CheckItemState};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzItemClientRecvLocal
