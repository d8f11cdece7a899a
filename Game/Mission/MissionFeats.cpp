// Feat lists: ranked lists the server keeps, answered record by record and kept for a minute.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionFeatsDetail {

// Collects feat lists from the server and tells the interface when one can be read. Records arrive
// one at a time and are filed by index under a key made of list and sub id; the end marker
// completes the list, stamps its time and broadcasts that it is ready. A request for a list with a
// recent enough stamp repeats that broadcast without asking the server. The interface then fetches
// the records by index.
constexpr uint32_t GROWTH = 64;
constexpr uint32_t TITLE_OFFSET = 24;
constexpr uint32_t NAMES_OFFSET = TITLE_OFFSET + MISSION_FEAT_TITLE_CHARS * 2;
constexpr uint32_t SEND_FEAT_LIST = 141;

// Lists hold records by pointer, so a growing array leaves them in place. Copying a Record would
// leave the copy's view pointing into the buffer of the original.
struct Record {
    MissionFeatRecord view;
    // Title and names, each terminated; view's pointers point into it.
    std::u16string buffer;
};

struct List {
    uint32_t key;
    uint32_t listId;
    uint32_t subId;
    // Indexed by the record's place in the list. Slots whose record has not arrived are null, and
    // deleting them does no harm.
    TArray<Record*> records{GROWTH};
    // Set by the end marker. The next record to arrive then belongs to a new answer and clears the
    // old one.
    bool complete = false;
    uint32_t time = 0;  // the tick of the end marker; 0: none

    void FreeRecords() {
        for (Record* record : records)
            delete record;
        records.Destroy();
    }
    ~List() { FreeRecords(); }
};

struct Feats {
    TArray<List*> lists;

    List* Find(uint32_t key) {
        for (List* list : lists)
            if (list->key == key)
                return list;
        return nullptr;
    }
    void Reset() {
        for (List* list : lists)
            delete list;
        lists.Destroy();
    }
    ~Feats() { Reset(); }
};

[[maybe_unused]] const unsigned s_featsPart = MissionCliAddPart<Feats, MISSION_PART_FEATS>();

Feats& Get() {
    return MissionCliPart<Feats, MISSION_PART_FEATS>();
}

uint32_t Key(uint32_t listId, uint32_t subId) {
    // List 3 with sub id 5 gives 0x00030005. The receive handlers mask the ids to 16 and 8 bits,
    // so the two halves do not overlap in the keys they make.
    return (listId << 16) | subId;
}

void BroadcastReady(uint32_t listId, uint32_t subId) {
    const MissionFeatListReady payload = {listId, subId};
    FrameBroadcastMsg(UI_MSG_FEAT_LIST_READY, &payload, nullptr);
}

}  // namespace MissionFeatsDetail

bool MissionCliRecvFeatRecord(const void* record, void*) {
    using namespace MissionFeatsDetail;
    const uint32_t listId = CliMsgDword(record, 4) & 0xFFFF;
    const uint32_t subId = CliMsgDword(record, 12) & 0xFF;
    const uint32_t index = CliMsgDword(record, 16) & 0xFF;
    const uint32_t nameCount = CliMsgDword(record, NAMES_OFFSET);
    // The count bounds both the starts array and the view's names, so it is checked before either
    // is filled.
    if (nameCount > MISSION_FEAT_NAMES)
        return CliMsgBad(record, "more than 8 names in a feat record");

    auto* made = new Record{};
    MissionFeatRecord& view = made->view;
    view = {listId, CliMsgDword(record, 8) & 0xFF, subId, index, CliMsgDword(record, 20), nullptr, nameCount,
            {}};
    // Offsets into the buffer first: it may move while it grows.
    uint32_t starts[1 + MISSION_FEAT_NAMES];
    char16_t text[MISSION_FEAT_TITLE_CHARS];
    CliMsgWide(record, TITLE_OFFSET, MISSION_FEAT_TITLE_CHARS, text, MISSION_FEAT_TITLE_CHARS);
    starts[0] = 0;
    made->buffer.append(text).push_back(0);
    for (uint32_t name = 0; name < nameCount; ++name) {
        CliMsgName(record, NAMES_OFFSET + 4 + name * MISSION_FEAT_NAME_CHARS * 2, MISSION_FEAT_NAME_CHARS,
                   text, MISSION_FEAT_NAME_CHARS);
        starts[1 + name] = uint32_t(made->buffer.size());
        made->buffer.append(text).push_back(0);
    }
    // The buffer has its final size from here on, so the offsets can become pointers.
    view.text = made->buffer.c_str() + starts[0];
    for (uint32_t name = 0; name < nameCount; ++name)
        view.names[name] = made->buffer.c_str() + starts[1 + name];

    Feats& feats = Get();
    const uint32_t key = Key(listId, subId);
    List* list = feats.Find(key);
    if (!list) {
        if (feats.lists.Count() >= MISSION_FEAT_LISTS_MAX) {
            // No list owns the record yet, so it has to be freed here.
            delete made;
            return CliMsgBad(record, "too many feat lists");
        }
        list = new List{key, listId, subId};
        feats.lists.Add(list);
    }
    if (list->complete) {
        list->FreeRecords();
        list->complete = false;
    }
    // Records may come in any order. With 2 slots and index 5, slots 2 to 5 are added as null and
    // only 5 is then filled; the mask on the index keeps the array to 256 slots.
    if (index >= list->records.Count()) {
        const uint32_t from = list->records.Count();
        list->records.SetCount(index + 1);
        for (uint32_t slot = from; slot <= index; ++slot)
            list->records[slot] = nullptr;
    }
    // A repeated index replaces the earlier record and ends the life of pointers handed out for
    // it.
    delete list->records[index];
    list->records[index] = made;
    return true;
}

bool MissionCliRecvFeatListDone(const void* record, void*) {
    using namespace MissionFeatsDetail;
    const uint32_t listId = CliMsgDword(record, 4) & 0xFFFF;
    const uint32_t subId = CliMsgDword(record, 8) & 0xFF;
    List* list = Get().Find(Key(listId, subId));
    // Only feat records create lists, so a marker for an unknown list has nothing to complete and
    // is accepted quietly.
    if (!list)
        return true;
    // A second end marker is an answer without records.
    if (list->complete)
        list->FreeRecords();
    list->complete = true;
    list->time = TimeGetMs();
    BroadcastReady(listId, subId);
    return true;
}

void MissionCliRequestFeatList(uint32_t listId, uint32_t subId) {
    using namespace MissionFeatsDetail;
    const List* list = Get().Find(Key(listId, subId));
    // The broadcast comes from inside this call, so a caller must be ready for the answer before
    // it asks.
    if (list && list->time && TimeGetMs() - list->time < MISSION_FEAT_KEEP_MS) {
        BroadcastReady(listId, subId);
        return;
    }
    CCliRecord message(SEND_FEAT_LIST);
    message.Dword(listId);
    message.Dword(subId);
    MissionCliSend(message);
}

const MissionFeatRecord* MissionCliGetFeatRecord(uint32_t listId, uint32_t subId, uint32_t index) {
    using namespace MissionFeatsDetail;
    const List* list = Get().Find(Key(listId, subId));
    // Null covers an unknown list, an index past the end and a gap. A returned record lives until
    // its slot is replaced, a new answer starts or the context is reset.
    if (!list || index >= list->records.Count() || !list->records[index])
        return nullptr;
    return &list->records[index]->view;
}
