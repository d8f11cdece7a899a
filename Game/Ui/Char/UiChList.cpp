// The select screen's list: building, the saved slot order and the card orders.
#include "Game/Ui/Char/UiChList.h"

#include "Base/Os/Assert.h"
#include "Game/Ui/Char/UiChSummary.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace UiChListDetail {

// The order made here is the one the saved slot bytes refer to: byte k belongs to the k-th name.
// Changing the comparison would hand saved slots to other characters.
void SortByName(UiChListEntry* first, UiChListEntry* last) {
    std::stable_sort(first, last, [](const UiChListEntry& a, const UiChListEntry& b) {
        return UiChNameCompare(a.info.name, b.info.name) < 0;
    });
}

// Mode 2's groups, in card order: PvP characters, the others, undecodable summaries, empty slots.
uint32_t PvpGroup(const UiChListEntry& entry) {
    // Tested before decoding, so a free slot never counts as a character with a bad summary.
    if (UiChListIsEmpty(entry))
        return 3;
    UiChSummary summary;
    // The length comes with the record, so it is cut to the size of the summary array before the
    // decoder reads that far.
    const uint32_t bytes = entry.info.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? entry.info.summaryBytes
                                                                                : GC_CHARACTER_SUMMARY_BYTES;
    if (!UiChSummaryDecode(&summary, bytes, entry.info.summary, nullptr))
        return 2;
    return summary.pvp ? 0 : 1;
}

}  // namespace UiChListDetail

bool UiChListIsEmpty(const UiChListEntry& entry) {
    return entry.info.name[0] == 0;
}

int32_t UiChNameCompare(const char16_t* a, const char16_t* b) {
    // Twenty equal units without a terminator also count as equal, so nothing past the name array
    // is read.
    for (uint32_t i = 0; i < UI_CH_NAME_CHARS; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

uint32_t UiChListBuild(TArray<UiChListEntry>* list, const GcCharacterInfo* records, uint32_t count,
                       uint32_t slotCount) {
    ASSERT(list);
    uint32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].deletion)
            continue;
        UiChListEntry entry = {-1, records[i]};
        // A name the server sent unterminated still ends within its record.
        entry.info.name[UI_CH_NAME_CHARS - 1] = 0;
        list->Add(entry);
        ++added;
    }
    // The whole list is sorted, entries it held before the call included. OnDeleted relies on this
    // to get its placeholder into name order.
    UiChListDetail::SortByName(list->Ptr(), list->Ptr() + list->Count());
    while (list->Count() < slotCount) {
        UiChListEntry empty;
        memset(&empty, 0, sizeof(empty));
        empty.index = -1;
        list->Add(empty);
    }
    return added;
}

bool UiChListApplyOrder(TArray<UiChListEntry>* list, const uint8_t* bytes, uint32_t length) {
    ASSERT(list);
    const uint32_t count = list->Count();
    std::vector<bool> taken(count, false);
    bool usable = true;
    for (uint32_t k = 0; k < count; ++k)
        (*list)[k].index = -1;
    for (uint32_t k = 0; k < length && k < count; ++k) {
        // A byte holds slot + 1. Byte 0 becomes slot -1 and byte 200 becomes -57; as unsigned
        // numbers both lie far above count, so one comparison refuses them.
        const int32_t slot = int32_t(int8_t(bytes[k])) - 1;
        if (uint32_t(slot) < count && !taken[uint32_t(slot)]) {
            (*list)[k].index = slot;
            taken[uint32_t(slot)] = true;
        } else {
            usable = false;
        }
    }
    // With four entries and bytes 2, 1, 2 the first two get slots 1 and 0. The third byte repeats
    // slot 1 and is refused, so the last two entries get 2 and 3 and the result is false.
    uint32_t next = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if ((*list)[k].index != -1)
            continue;
        // This ends inside the array: each assigned entry took one distinct slot, so an unassigned
        // entry means that a free slot is left.
        while (taken[next])
            ++next;
        (*list)[k].index = int32_t(next);
        taken[next] = true;
    }
    return usable;
}

void UiChListSaveOrder(const TArray<UiChListEntry>& list, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    const uint32_t count = list.Count();
    bytes->Clear();
    // The length is even and leaves at least two zero bytes at the end: 3 entries give 6 bytes, 4
    // entries also give 6.
    for (uint32_t i = 0; i < count + (count & 1) + 2; ++i)
        bytes->Add(0);
    for (uint32_t k = 0; k < count && !UiChListIsEmpty(list[k]); ++k) {
        // An index equal to count is allowed, since OnDeleted saves a list that is one entry
        // shorter than its slots.
        ASSERT(list[k].index >= 0 && uint32_t(list[k].index) <= count);
        (*bytes)[k] = uint8_t(list[k].index + 1);
    }
}

void UiChListSort(TArray<UiChListEntry>* list, uint32_t mode, TArray<uint8_t>* bytes, bool* resave) {
    using namespace UiChListDetail;
    ASSERT(list);
    ASSERT(bytes);
    ASSERT(resave);
    *resave = false;
    // These pointers stay good through UiChListApplyOrder, which changes indexes but never the
    // list's size.
    UiChListEntry* first = list->Ptr();
    UiChListEntry* last = first + list->Count();
    switch (mode) {
        case UI_CH_SORT_BUILT:
            return;
        case UI_CH_SORT_PVP:
            std::stable_sort(first, last, [](const UiChListEntry& a, const UiChListEntry& b) {
                const uint32_t ga = PvpGroup(a), gb = PvpGroup(b);
                if (ga != gb)
                    return ga < gb;
                return ga != 3 && UiChNameCompare(a.info.name, b.info.name) < 0;
            });
            return;
        default:
            break;
    }
    // Repair and saving come before the sort by slot, because the bytes follow name order and not
    // card order.
    if (!UiChListApplyOrder(list, bytes->Ptr(), bytes->Count())) {
        UiChListSaveOrder(*list, bytes);
        *resave = true;
    }
    std::stable_sort(first, last,
                     [](const UiChListEntry& a, const UiChListEntry& b) { return a.index < b.index; });
}

void UiChOrderFromString(const char16_t* text, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    bytes->Clear();
    for (uint32_t i = 0; text && text[i]; ++i) {
        const uint8_t low = uint8_t(text[i]), high = uint8_t(text[i] >> 8);
        // The first zero byte ends the order, so the padding of UiChListSaveOrder never reaches
        // UiChListApplyOrder as refused slots. Unit 0x0102 gives bytes 2 and 1.
        if (!low)
            return;
        bytes->Add(low);
        if (!high)
            return;
        bytes->Add(high);
    }
}

void UiChOrderToString(const TArray<uint8_t>& bytes, TArray<char16_t>* text) {
    ASSERT(text);
    text->Clear();
    // The low byte comes first, as UiChOrderFromString reads it. An unpaired last byte would be
    // dropped.
    for (uint32_t i = 0; i + 1 < bytes.Count(); i += 2)
        text->Add(char16_t(bytes[i] | bytes[i + 1] << 8));
    text->Add(0);
}
