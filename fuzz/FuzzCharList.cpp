// The character list from the login server's records: any records, sort mode, slot count and
// saved order give one slot per entry, every character kept, and summaries decode or fail cleanly.
//
// Input: mode byte, slot-count byte, order length byte and that many order bytes, then records of
// 132 bytes (deletion, summary length, id, name, summary, play status), at most 200.
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>
#include <vector>

namespace FuzzCharListLocal {

namespace {

constexpr size_t RECORD_BYTES = 4 + 4 + 16 + 40 + 64 + 4;
constexpr size_t MAX_RECORDS = 200;

GcCharacterInfo ReadRecord(const uint8_t* p) {
    GcCharacterInfo info;
    memcpy(&info.deletion, p, 4);
    memcpy(&info.summaryBytes, p + 4, 4);
    memcpy(info.id, p + 8, 16);
    memcpy(info.name, p + 24, 40);
    memcpy(info.summary, p + 64, 64);
    memcpy(&info.value, p + 128, 4);
    // The client's list keeps summaries of at most 64 bytes.
    if (info.summaryBytes > GC_CHARACTER_SUMMARY_BYTES)
        info.summaryBytes = info.summaryBytes % (GC_CHARACTER_SUMMARY_BYTES + 1);
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint32_t mode = data[0];
    const uint32_t slots = data[1] % (UI_CH_LIST_MAX_SLOTS + 1);
    const size_t orderBytes = data[2];
    size_t at = 3;
    if (size < at + orderBytes)
        return 0;
    TArray<uint8_t> order;
    order.Append(data + at, uint32_t(orderBytes));
    at += orderBytes;
    std::vector<GcCharacterInfo> records;
    while (size - at >= RECORD_BYTES && records.size() < MAX_RECORDS) {
        records.push_back(ReadRecord(data + at));
        at += RECORD_BYTES;
    }
    uint32_t listed = 0;
    for (const GcCharacterInfo& info : records) {
        listed += info.deletion == 0;
        UiChSummary summary;
        uint32_t upgraded = 0;
        if (UiChSummaryDecode(&summary, info.summaryBytes, info.summary, &upgraded))
            FuzzCheck(summary.parts.Count() <= UI_CH_SUMMARY_PARTS);
        TArray<uint8_t> bytes;
        UiChSummaryEncode(summary, &bytes);
        FuzzCheck(bytes.Count() <= 62);
    }

    TArray<UiChListEntry> list;
    FuzzCheck(UiChListBuild(&list, records.data(), uint32_t(records.size()), slots) == listed);
    FuzzCheck(list.Count() == (listed > slots ? listed : slots));
    bool resave = false;
    UiChListSort(&list, mode, &order, &resave);
    uint32_t characters = 0;
    for (const UiChListEntry& entry : list)
        characters += !UiChListIsEmpty(entry);
    FuzzCheck(characters <= listed);  // a record with an empty name is an empty slot
    if (mode != UI_CH_SORT_BUILT && mode != UI_CH_SORT_PVP) {
        // The saved order: each slot once, in card order.
        for (uint32_t i = 0; i < list.Count(); ++i)
            FuzzCheck(list[i].index == int32_t(i));
        TArray<uint8_t> saved;
        UiChListSaveOrder(list, &saved);
        FuzzCheck(saved.Count() == list.Count() + (list.Count() & 1) + 2);
        TArray<char16_t> text;
        UiChOrderToString(saved, &text);
        TArray<uint8_t> back;
        UiChOrderFromString(text.Ptr(), &back);
        FuzzCheck(back.Count() <= saved.Count());
    }
    return 0;
}

}  // namespace FuzzCharListLocal
