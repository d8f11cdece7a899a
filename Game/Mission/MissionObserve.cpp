// The list of running games the player can watch: entries arrive in a batch that replaces the
// visible list when it ends.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionObserveDetail {

// The numbers must match the send rows: 142 is declared with one dword, the game key, and 143 with
// no fields.
constexpr uint32_t SEND_OBSERVE = 142;
constexpr uint32_t SEND_LIST_REQUEST = 143;
// The start of the record and the six fields before the team count take four bytes each, so the
// count lies at 7 * 4 = 28 and the first team at 32.
constexpr uint32_t TEAMS_OFFSET = 28;
constexpr uint32_t TEAM_WORDS = 9;
// Seven bytes, a word and a byte fill nine slots, 36 bytes. With the 48-character name of row 413
// a team takes 36 + 96 = 132 bytes, and the second one starts at 32 + 132 = 164.
constexpr uint32_t TEAM_BYTES = TEAM_WORDS * 4 + MISSION_OBSERVE_NAME_CHARS * 2;

// Entries are allocated one by one and handled by pointer. Copying one would leave the copy's team
// names pointing into the first entry's string.
struct Entry {
    MissionObservableGame game;
    std::u16string names;  // the team names, each terminated; game's pointers point into it
};

// Owns the entries of both arrays. New games gather in pending, unseen by the getters, until the
// list end moves them to visible, so the interface does not read a half-received list.
struct Observe {
    TArray<Entry*> visible{64};
    TArray<Entry*> pending;

    // Deletes the entries as well as emptying the array. Where the entries live on elsewhere, call
    // Destroy alone.
    static void Free(TArray<Entry*>& entries) {
        for (Entry* entry : entries)
            delete entry;
        entries.Destroy();
    }
    void Reset() {
        Free(visible);
        Free(pending);
    }
    ~Observe() { Reset(); }
};

// Registers the state at program start. Get must name the same type and part number.
[[maybe_unused]] const unsigned s_observePart = MissionCliAddPart<Observe, MISSION_PART_OBSERVE>();

Observe& Get() {
    return MissionCliPart<Observe, MISSION_PART_OBSERVE>();
}

}  // namespace MissionObserveDetail

bool MissionCliRecvObservableGame(const void* record, void*) {
    using namespace MissionObserveDetail;
    Observe& observe = Get();
    if (observe.pending.Count() >= MISSION_OBSERVE_ENTRIES_MAX)
        return CliMsgBad(record, "too many observable games in one list");
    const uint32_t teamCount = CliMsgDword(record, TEAMS_OFFSET);
    // Checked before the loop because the count indexes both nameStarts and game.teams. Nothing
    // has been allocated yet, so a refusal has nothing to release.
    if (teamCount > MISSION_OBSERVE_TEAMS)
        return CliMsgBad(record, "more than two teams");
    auto* entry = new Entry{};
    MissionObservableGame& game = entry->game;
    game.gameKey = CliMsgDword(record, 4);
    game.value1 = CliMsgDword(record, 8);
    game.value2 = CliMsgDword(record, 12);
    game.byte1 = CliMsgDword(record, 16);
    game.byte2 = CliMsgDword(record, 20);
    game.byte3 = CliMsgDword(record, 24);
    game.teamCount = teamCount;
    uint32_t nameStarts[MISSION_OBSERVE_TEAMS];
    for (uint32_t i = 0; i < teamCount; ++i) {
        const uint32_t at = TEAMS_OFFSET + 4 + i * TEAM_BYTES;
        MissionObserveTeam& team = game.teams[i];
        const uint32_t byte1 = CliMsgDword(record, at);
        // The two lowest bits are separate flags: a byte of 2 gives flag0 = 0 and flag1 = 1.
        team.flag0 = byte1 & 0x01;
        team.flag1 = (byte1 & 0x02) >> 1;
        team.byte2 = CliMsgDword(record, at + 4);
        team.byte3 = CliMsgDword(record, at + 8);
        team.byte4 = CliMsgDword(record, at + 12);
        team.byte5 = CliMsgDword(record, at + 16);
        team.byte6 = CliMsgDword(record, at + 20);
        team.byte7 = CliMsgDword(record, at + 24);
        team.value = CliMsgDword(record, at + 28);
        team.byte9 = CliMsgDword(record, at + 32);
        char16_t name[MISSION_OBSERVE_NAME_CHARS];
        CliMsgName(record, at + TEAM_WORDS * 4, MISSION_OBSERVE_NAME_CHARS, name, MISSION_OBSERVE_NAME_CHARS);
        // An offset is kept, not a pointer, because appending the next name may move the string's
        // storage. For "Red" and "Blue" the offsets are 0 and 4, counting the terminator after the
        // first name.
        nameStarts[i] = uint32_t(entry->names.size());
        entry->names.append(name).push_back(0);
    }
    // The pointers are taken only now that the string has stopped growing.
    for (uint32_t i = 0; i < teamCount; ++i)
        game.teams[i].name = entry->names.c_str() + nameStarts[i];
    observe.pending.Add(entry);
    return true;
}

bool MissionCliRecvObserveListEnd(const void*, void*) {
    using namespace MissionObserveDetail;
    Observe& observe = Get();
    // Pointers obtained earlier from the getters become invalid here. If no games came before the
    // end message, the visible list is simply left empty.
    Observe::Free(observe.visible);
    for (Entry* entry : observe.pending)
        observe.visible.Add(entry);
    // Drops the pointers without deleting the entries, which now belong to visible.
    observe.pending.Destroy();
    FrameBroadcastMsg(UI_MSG_OBSERVE_LIST_CHANGED, nullptr, nullptr);
    MissionCliObserveRequestAnswered();
    return true;
}

void MissionCliObserveRequestAnswered() {
    MissionCliContext* context = MissionCliGetContext();
    if (!context->observePending)
        return;
    // Cleared before the broadcast, so if a listener asks to observe another game at once, its new
    // request stays marked as pending.
    context->observePending = false;
    FrameBroadcastMsg(UI_MSG_OBSERVE_REQUEST_ENDED, nullptr, nullptr);
}

void MissionCliRequestObserveList() {
    MissionCliContext* context = MissionCliGetContext();
    const uint32_t now = TimeGetMs();
    // A time of 0 means that nothing was requested yet. The unsigned difference survives the
    // clock's wrap: from 0xFFFFFF00 to 0x100 is 512 ms. Within the interval no message is sent,
    // but the broadcast still lets the interface show the list already held.
    if (context->observeRequestTime && now - context->observeRequestTime < MISSION_OBSERVE_REQUEST_MS) {
        FrameBroadcastMsg(UI_MSG_OBSERVE_LIST_CHANGED, nullptr, nullptr);
        return;
    }
    MissionCliSend(CCliRecord(MissionObserveDetail::SEND_LIST_REQUEST));
    context->observeRequestTime = now;
}

uint32_t MissionCliGetObservableGameCount() {
    return MissionObserveDetail::Get().visible.Count();
}

// Null for an index past the end. The entry belongs to the list, so do not keep the pointer across
// the next list end.
const MissionObservableGame* MissionCliGetObservableGame(uint32_t index) {
    const TArray<MissionObserveDetail::Entry*>& visible = MissionObserveDetail::Get().visible;
    return index < visible.Count() ? &visible[index]->game : nullptr;
}

// If a key occurs twice, the entry received first is returned.
const MissionObservableGame* MissionCliFindObservableGame(uint32_t gameKey) {
    for (const MissionObserveDetail::Entry* entry : MissionObserveDetail::Get().visible)
        if (entry->game.gameKey == gameKey)
            return &entry->game;
    return nullptr;
}

void MissionCliObserveGame(uint32_t gameKey) {
    ASSERT(MissionCliFindObservableGame(gameKey));
    CCliRecord message(MissionObserveDetail::SEND_OBSERVE);
    message.Dword(gameKey);
    MissionCliSend(message);
    // Stays set until MissionCliObserveRequestAnswered clears it, which the end of a list also
    // brings about.
    MissionCliGetContext()->observePending = true;
}
