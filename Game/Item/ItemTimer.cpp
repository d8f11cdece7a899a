// Item timers on the agent clock, timed assignments of items to agents, the world agents that show
// items lying in the world, and the market lists of item quotes.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace ItemClient {

// ---- Timers ----

CItemTimer::~CItemTimer() {
    // Entries must be gone by now; Destroy cancels them one by one before deleting.
    ASSERT(!m_list.Count());
}

// One agent timer serves the whole list. The list is sorted by due time, so arming for entry 0 is
// enough, and an empty list needs no timer.
void CItemTimer::Rearm() {
    if (m_list.Count())
        AgentTimerSchedule(this, m_list[0].due);
    else
        AgentTimerRemove(this);
}

// A delay of 0 runs OnEntry at once without touching the list. OnEntry may delete this timer, so
// callers must not use it afterwards unless they know it survived.
void CItemTimer::Schedule(uint32_t a, uint32_t delayMs, uint32_t b) {
    if (!delayMs) {
        OnEntry(a, b);
        return;
    }
    const uint32_t due = AgentGetTime() + delayMs;
    // Due times are compared by their signed difference, so the order holds when the clock wraps:
    // 0xFFFFFFF0 minus 5 is -21 as a signed value and counts as earlier. This needs due times less
    // than 2^31 ms apart.
    uint32_t at = 0;
    // A new entry goes ahead of entries due at the same time.
    while (at < m_list.Count() && int32_t(m_list[at].due - due) < 0)
        ++at;
    m_list.Insert(at, Entry{due, a, b});
    // Only a new first entry changes the time at which the agent timer must fire.
    if (at == 0)
        Rearm();
}

void CItemTimer::OnTimer(uint32_t) {
    if (!m_list.Count())
        AssertFailed("node", __FILE__, __LINE__);
    // The entry is copied and removed, and the timer armed for the next one, before OnEntry runs,
    // because OnEntry may change the list or free this object. Nothing may touch members after
    // that call.
    const Entry entry = m_list[0];
    m_list.DeleteRange(0, 1);
    Rearm();
    OnEntry(entry.a, entry.b);  // may delete this timer
}

// Cancels only the first entry with this key; later ones with the same key stay. Without a match
// nothing happens.
void CItemTimer::Cancel(uint32_t a) {
    for (uint32_t i = 0; i < m_list.Count(); ++i) {
        if (m_list[i].a != a)
            continue;
        const Entry entry = m_list[i];
        m_list.DeleteRange(i, 1);
        if (i == 0)
            Rearm();
        OnCancel(entry.a, entry.b);
        return;
    }
}

// The list is read afresh on each turn, so entries that OnCancel adds are cancelled too. The agent
// timer is removed before the delete, so that it cannot fire on a freed object. The object must
// come from new and is gone on return.
void CItemTimer::Destroy() {
    while (m_list.Count()) {
        const Entry entry = m_list[0];
        m_list.DeleteRange(0, 1);
        OnCancel(entry.a, entry.b);
    }
    AgentTimerRemove(this);
    delete this;
}

// The item may no longer exist or may already point to another timer, so its pointer is cleared
// only if it still leads here.
CAssignTimer::~CAssignTimer() {
    if (CItem* item = ItemFind(itemId))
        if (item->timer == this)
            item->timer = nullptr;
}

// The assignment has run out: the view is told that the owner is now 0 and the flag is cleared.
// Destroy comes last because it deletes this object, and the destructor then clears the item's
// pointer.
void CAssignTimer::OnEntry(uint32_t a, uint32_t) {
    CItem* item = ItemFind(itemId);
    if (!item)
        AssertFailed("item", __FILE__, __LINE__);
    if (!item->IsAssigned())
        AssertFailed("item->IsAssigned()", __FILE__, __LINE__);
    if (item->agentId && View().itemSetOwner)
        View().itemSetOwner(item->agentId, 0);
    item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_ASSIGNED);
    Cancel(a);
    Destroy();
}

void ItemAssign(CItem* item, uint32_t agentId, uint32_t delayMs) {
    ASSERT(item->IsDetailHigh());
    // Ending the old assignment first also destroys its timer, so its old due time cannot end the
    // new assignment early.
    if (item->IsAssigned())
        ItemUnassign(item);
    // Must be set before Schedule, since a delay of 0 runs OnEntry at once and that asserts
    // IsAssigned.
    item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    if (!item->timer)
        item->timer = new CAssignTimer(item->itemId);
    // The agent goes in before scheduling: a 0 ms delay expires, and frees the timer, at once.
    item->timer->agentId = agentId;
    item->timer->Schedule(0, delayMs, 0);
}

void ItemUnassign(CItem* item) {
    if (!item->IsAssigned())
        return;
    if (CAssignTimer* timer = item->timer) {
        // Detached before Destroy, so the item does not point to a timer that is being freed.
        item->timer = nullptr;
        timer->Destroy();
    }
    if (item->agentId && View().itemSetOwner)
        View().itemSetOwner(item->agentId, 0);
    item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_ASSIGNED);
}

// ---- World items ----

namespace {

// The client data is the record made in ItemAgentFactory. Creation links item and agent in both
// directions and makes the view; removal undoes this and frees the record.
void ItemAgentCallback(const AgentNotification* notification) {
    auto* record = static_cast<CWorldItem*>(notification->clientData);
    if (!record)
        return;
    const ItemCliViewHooks& view = View();
    if (notification->type == AGENT_NOTIFY_CREATED) {
        record->agentId = notification->agent;
        CItem* item = ItemFind(record->itemId);
        if (!item) {
            LogMsg(LOG_ERROR, "Item agent %u shows unknown item %u; no view made", notification->agent,
                   record->itemId);
            return;
        }
        item->agentId = record->agentId;
        if (view.itemCreate)
            view.itemCreate(record->agentId, record->itemId);
        // The item may have been assigned before its agent existed. The owner then waits in the
        // timer and is passed on here, after itemCreate has made the view.
        if (item->IsAssigned()) {
            if (!item->timer)
                AssertFailed("ptr", __FILE__, __LINE__);
            if (view.itemSetOwner)
                view.itemSetOwner(record->agentId, item->timer->agentId);
        }
    } else if (notification->type == AGENT_NOTIFY_REMOVED) {
        CItem* item = ItemFind(record->itemId);
        // The item may already be shown by another agent, so the link is cleared only if it is
        // still this one.
        if (item && item->agentId == notification->agent)
            item->agentId = 0;
        if (view.itemRemove)
            view.itemRemove(notification->agent);
        TArray<CWorldItem*>& records = Context()->worldItems;
        for (uint32_t i = 0; i < records.Count(); ++i) {
            if (records[i] == record) {
                // The last record fills the gap, so the order of worldItems is not kept.
                records[i] = records[records.Count() - 1];
                records.SetCount(records.Count() - 1);
                break;
            }
        }
        delete record;
    }
}

}  // namespace

// The class value is the item id. The record stays in worldItems until the agent's removal is
// notified, and ItemCliGetAgentItem reads the id back from it.
void ItemAgentFactory(AgentId, uint32_t classValue, uint32_t extra, AgentNotifyProc* func, void** clientData,
                      float*, uint32_t*) {
    if (extra)
        LogMsg(LOG_ERROR, "Item agent of item %u came with server data %u; ignored", classValue, extra);
    auto* record = new CWorldItem();
    record->itemId = classValue;
    Context()->worldItems.Add(record);
    *func = ItemAgentCallback;
    *clientData = record;
}

// ---- Market lists ----

void MarketAddRow(uint32_t itemId, uint32_t value1, uint32_t value2, uint32_t secondsAgo) {
    // Rows collect here until MarketCommit assigns them to a list. The age becomes an absolute
    // time: 60 seconds ago at time 1000000 is stored as 999940.
    Context()->marketPending.Add(MarketRow{itemId, value1, value2, TimeGetUnix() - secondsAgo});
}

void MarketCommit(uint32_t list, uint32_t value) {
    ItemCliContext* context = Context();
    ASSERT(list < ITEM_MARKET_LISTS);
    MarketList*& entry = context->marketLists[list];
    if (!entry)
        entry = new MarketList();
    // Cleared even when no rows are pending, so such a commit leaves an existing but empty list.
    entry->rows.Clear();
    if (context->marketPending.Count()) {
        entry->rows = std::move(context->marketPending);
        // The moved-from array is replaced by a fresh one, so the next list starts without these
        // rows.
        context->marketPending = TArray<MarketRow>(16);
    }
    entry->value = value;
    // Sent last, so that a listener calling ItemCliGetMarketList gets the new rows and value.
    BroadcastWords(UI_MSG_ITEM_MARKET_LIST_CHANGED, list);
}

void MarketRemoveItem(uint32_t itemId) {
    ItemCliContext* context = Context();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        MarketList* entry = context->marketLists[list];
        if (!entry)
            continue;
        for (uint32_t i = 0; i < entry->rows.Count(); ++i) {
            if (entry->rows[i].itemId != itemId)
                continue;
            // The last row takes the removed one's place, so the row order changes. At most one
            // row per list is removed, and only lists that changed are announced.
            entry->rows[i] = entry->rows[entry->rows.Count() - 1];
            entry->rows.SetCount(entry->rows.Count() - 1);
            BroadcastWords(UI_MSG_ITEM_MARKET_LIST_CHANGED, list);
            break;
        }
    }
}

void MarketReset() {
    ItemCliContext* context = Context();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!context->marketLists[list])
            continue;
        delete context->marketLists[list];
        // Cleared before the broadcast, so that a listener asking for this list gets false rather
        // than a freed pointer.
        context->marketLists[list] = nullptr;
        BroadcastWords(UI_MSG_ITEM_MARKET_LIST_CHANGED, list);
    }
    // Rows not yet committed are dropped as well.
    context->marketPending.Destroy();
}

}  // namespace ItemClient

using namespace ItemClient;

uint32_t ItemCliGetAgentItem(AgentId agentId) {
    uint32_t def = 0;
    void* data = nullptr;
    const uint32_t result = AgentGetDef(agentId, &def, &data);
    if (!result)
        AssertFailed("result", __FILE__, __LINE__);
    // The kind must be checked before the cast, since the data is a CWorldItem only for item
    // agents.
    if (def != VH_AGENTDEF_ITEM)
        AssertFailed("def == VH_AGENTDEF_ITEM", __FILE__, __LINE__);
    return static_cast<CWorldItem*>(data)->itemId;
}

// Each row becomes four words in the order item id, value1, value2, time, so 3 rows give 12 words.
// The outputs are reset first, so a false answer leaves them empty. A list that exists without
// rows answers true.
bool ItemCliGetMarketList(uint32_t list, TArray<uint32_t>* rows, uint32_t* value) {
    rows->Clear();
    *value = 0;
    if (list >= ITEM_MARKET_LISTS || !Context()->marketLists[list])
        return false;
    const MarketList* entry = Context()->marketLists[list];
    for (const MarketRow& row : entry->rows) {
        const uint32_t words[] = {row.itemId, row.value1, row.value2, row.time};
        rows->Append(words, 4);
    }
    *value = entry->value;
    return true;
}

bool ItemCliIsAssigned(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    if (!item)
        AssertFailed("item", __FILE__, __LINE__);
    return item->IsAssigned();
}
