// Challenges (the character's quests), the mission objectives of the current map and the map
// markers: three server-fed lists that the quest log, the objective list, the world map and the
// compass read through the queries below and hear about through the challenge notices.
#include "Base/Os/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// One record of a table kept sorted by id. The infinite position and CHAR_CHALLENGE_NO_MAP stand
// for no known place, and desc1 and desc2 count as present only while
// CHAR_CHALLENGE_FLAG_DESC_FILLED is set in flags.
struct CharChallenge {
    uint32_t id = 0;
    uint32_t flags = 0;
    CCharString name;
    CCharString text;
    CCharString third;
    uint32_t value = 0;
    CharPosition position{INFINITY, INFINITY, 0, 0};
    uint32_t mapId = CHAR_CHALLENGE_NO_MAP;
    CCharString desc1;
    CCharString desc2;
};

struct CharObjective {
    uint32_t id = 0;
    CCharString text;
    uint32_t flags = 0;
};

struct CharChallengeState {
    TArray<CharChallenge> challengeSortArray{4};
    TArray<CharObjective> objectiveArray{21};
    // This can hold an id that has no record, so CharCliQuestGetActive looks it up in the table
    // and reports no active challenge when the lookup fails.
    uint32_t activeChallenge = 0;
    TBitArray challengeDoneBits;
};

// The completed challenges are the character's, not the game's: they stay.
void ChalReset(CharCliContext* context, CharChallengeState* state) {
    state->challengeSortArray.Clear();
    state->objectiveArray.Clear();
    state->activeChallenge = 0;
    context->markerArray.Clear();
}
using ChalPart = TCharCliPart<CharChallengeState, CHAR_PART_CHALLENGES, ChalReset>;
// The initialiser runs for its effect, registering this part and its reset during static
// initialisation; the value itself is not read.
[[maybe_unused]] const bool s_chalRegistered = ChalPart::Register();

CharChallenge* Find(uint32_t id, uint32_t* index = nullptr) {
    return ChalPart::Get()->challengeSortArray.FindSorted(id, index);
}

// Query results carry an empty string in place of a null pointer, since SetText stores empty text
// as none.
const char16_t* OrEmpty(const CCharString& text) {
    return text.Get() ? text.Get() : u"";
}

// Strings from the server: an empty one is kept as none.
void SetText(CCharString* target, const char16_t* text) {
    if (text && *text)
        target->Set(text);
    else
        target->Clear();
}

// Receivers read the words by position, so their order is fixed. Coordinates travel as raw float
// bits: an x of 1.0f is sent as 0x3F800000, and an unknown place arrives as the bits of infinity.
// The array lives only for the duration of the broadcast.
void Notice(uint32_t msgId, const CharChallenge& challenge, bool withMap) {
    const uint32_t words[CHAR_CHALLENGE_NOTICE_WORDS] = {challenge.id,
                                                         std::bit_cast<uint32_t>(challenge.position.x),
                                                         std::bit_cast<uint32_t>(challenge.position.y),
                                                         challenge.position.plane,
                                                         challenge.position.value,
                                                         withMap ? challenge.mapId : 0,
                                                         challenge.flags};
    FrameBroadcastMsg(msgId, words, nullptr);
}

// Both coordinates have to be finite; the INFINITY that marks a missing place fails the test, and
// so does a NaN.
bool HasPosition(const CharChallenge& challenge) {
    return std::isfinite(challenge.position.x) && std::isfinite(challenge.position.y);
}

CharPosition FromAgent(const AgentPosition& position) {
    return CharPosition{position.x, position.y, position.plane, position.reserved};
}

// Finds the challenge or makes a new record at its place; null when the table is full.
CharChallenge* FindOrInsert(uint32_t msgId, uint32_t id, uint32_t flags) {
    CharChallengeState* state = ChalPart::Get();
    uint32_t index;
    // The search comes before the capacity test, so a challenge already held can still be updated
    // when the table is full. The flags argument is used for a new record only; on a found one the
    // caller has to set them itself.
    if (CharChallenge* found = state->challengeSortArray.FindSorted(id, &index))
        return found;
    if (state->challengeSortArray.Count() >= CHAR_MAX_CHALLENGES) {
        CharCliFail(msgId, "challenge table full");
        return nullptr;
    }
    CharChallenge challenge;
    challenge.id = id;
    challenge.flags = flags;
    // Inserting at the index given by the failed search keeps the ids sorted. The record is then
    // addressed in the array, because the local challenge is only the source of the copy.
    state->challengeSortArray.Insert(index, challenge);
    return &state->challengeSortArray[index];
}

// A new place of a stored challenge; null (refused) for one the client does not hold.
CharChallenge* Place(uint32_t msgId, uint32_t id, const AgentPosition& position, uint32_t mapId) {
    CharChallenge* challenge = Find(id);
    if (!challenge) {
        CharCliFail(msgId, "unknown challenge");
        return nullptr;
    }
    challenge->position = FromAgent(position);
    challenge->mapId = mapId;
    return challenge;
}

// The active id is cleared together with its record, so it does not name a challenge that is gone.
// The notice goes out even when no such record was held.
void Remove(uint32_t id) {
    CharChallengeState* state = ChalPart::Get();
    uint32_t index;
    if (state->challengeSortArray.FindSorted(id, &index)) {
        state->challengeSortArray.DeleteOrdered(index);
        if (state->activeChallenge == id)
            state->activeChallenge = 0;
    }
    FrameBroadcastMsg(UI_MSG_CHALLENGE_REMOVED, &id, nullptr);
}

// The interface offers commands only on challenges it was shown.
void RequireStored(uint32_t id) {
    if (!Find(id))
        AssertFailed("context->challengeSortArray.Find(challenge)", __FILE__, __LINE__);
}

void FillMarker(const CharMarker& marker, CharMarkerInfo* out) {
    *out = CharMarkerInfo{
        marker.id,     marker.position.x, marker.position.y, marker.position.plane, marker.position.value,
        marker.value1, marker.value2,     marker.value3,     marker.name.Get()};
}

}  // namespace

// ---- Queries ----

uint32_t CharCliQuestEnum(uint32_t* index) {
    // The caller starts *index at 0 and repeats until CHAR_CHALLENGE_NONE. The index is a place in
    // the sorted table, so inserting or removing challenges during the walk can repeat or skip
    // one.
    const CharChallengeState* state = ChalPart::Get();
    if (*index >= state->challengeSortArray.Count())
        return CHAR_CHALLENGE_NONE;
    return state->challengeSortArray[(*index)++].id;
}

void CharCliQuestGetInfo(uint32_t id, CharQuestInfo* out) {
    const CharChallenge* ptr = Find(id);
    // The id has to be one that is held, for instance one just returned by CharCliQuestEnum. The
    // strings handed out belong to the record and last only until it is changed or removed.
    ASSERT(ptr);
    *out = CharQuestInfo{OrEmpty(ptr->name), OrEmpty(ptr->text), ptr->flags};
}

uint32_t CharCliQuestGetDesc(uint32_t id, CharQuestDesc* out) {
    const CharChallenge* ptr = Find(id);
    ASSERT(ptr);
    // Without the description the result is 0 and *out is left untouched, so the caller must check
    // the result before reading it. CharCliQuestRequestDesc is the command that asks for the
    // description.
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 0;
    *out = CharQuestDesc{OrEmpty(ptr->desc1), OrEmpty(ptr->desc2), OrEmpty(ptr->third), ptr->value};
    return 1;
}

// Each output pointer may be null. The others are written even when nothing is active: id 0,
// infinite coordinates and CHAR_CHALLENGE_NO_MAP, with 0 as the result.
uint32_t CharCliQuestGetActive(uint32_t* id, AgentPosition* position, uint32_t* mapId) {
    const CharChallenge* active = Find(ChalPart::Get()->activeChallenge);
    if (id)
        *id = active ? active->id : 0;
    if (position) {
        *position = AgentPosition{};
        position->x = active ? active->position.x : INFINITY;
        position->y = active ? active->position.y : INFINITY;
        position->plane = active ? active->position.plane : 0;
        position->reserved = active ? active->position.value : 0;
    }
    if (mapId)
        *mapId = active ? active->mapId : CHAR_CHALLENGE_NO_MAP;
    return active ? 1 : 0;
}

uint32_t CharCliQuestGetMapId(uint32_t id) {
    const CharChallenge* ptr = Find(id);
    return ptr ? ptr->mapId : CHAR_CHALLENGE_NO_MAP;
}

uint32_t CharCliObjectiveEnum(uint32_t* index) {
    const CharChallengeState* state = ChalPart::Get();
    if (*index >= state->objectiveArray.Count())
        return CHAR_CHALLENGE_NONE;
    return state->objectiveArray[(*index)++].id;
}

void CharCliObjectiveGetInfo(uint32_t id, CharObjectiveInfo* out) {
    const CharObjective* ptr = ChalPart::Get()->objectiveArray.FindSorted(id, nullptr);
    ASSERT(ptr);
    *out = CharObjectiveInfo{OrEmpty(ptr->text), ptr->flags};
}

// Markers are stored at the index equal to their id, so the array has free records that the loop
// steps over. With markers 2 and 5 and *index 0, the first call gives 2 and leaves 3, the second
// gives 5 and leaves 6.
uint32_t CharCliMarkerEnum(uint32_t* index, CharMarkerInfo* out) {
    const TArray<CharMarker>& markers = CharCliGetContext()->markerArray;
    while (*index < markers.Count()) {
        const CharMarker& marker = markers[(*index)++];
        if (marker.id) {
            FillMarker(marker, out);
            return 1;
        }
    }
    return 0;
}

uint32_t CharCliMarkerGet(uint32_t markerId, CharMarkerInfo* out) {
    const TArray<CharMarker>& markers = CharCliGetContext()->markerArray;
    *out = CharMarkerInfo{};
    // *out has been cleared before this test, so a failed lookup leaves an empty info. Id 0 fails
    // as well, because its record is never filled.
    if (markerId >= markers.Count() || !markers[markerId].id)
        return 0;
    const CharMarker& marker = markers[markerId];
    ASSERT(marker.id == markerId);
    FillMarker(marker, out);
    return 1;
}

const TBitArray& CharCliGetChallengeDoneBits() {
    return ChalPart::Get()->challengeDoneBits;
}

// ---- Player commands ----

void CharCliQuestAbandon(uint32_t id) {
    // The command only sends a message. The local record stays until a receiver such as
    // CharCliRecvChallengeRemove drops it.
    RequireStored(id);
    CharMsgSend17(id);
}

void CharCliQuestRequestDesc(uint32_t id) {
    RequireStored(id);
    CharMsgSend18(id);
}

// The local choice takes effect at once, without waiting for an answer. If the position is known
// the interface is told now and 0 is sent; otherwise 1 is sent and the active notice is left to
// CharCliRecvChallengePosition.
void CharCliQuestSetActive(uint32_t id) {
    const CharChallenge* ptr = Find(id);
    ASSERT(ptr);
    ChalPart::Get()->activeChallenge = id;
    const bool positioned = HasPosition(*ptr);
    if (positioned)
        Notice(UI_MSG_CHALLENGE_ACTIVE, *ptr, true);
    CharMsgSend20(id, positioned ? 0 : 1);
}

void CharCliQuestClearActive() {
    ChalPart::Get()->activeChallenge = CHAR_CHALLENGE_NONE;
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CLEARED, nullptr, nullptr);
    CharMsgSend19();
}

// ---- Receivers ----

bool CharCliRecvChallenge(uint32_t id, const AgentPosition& position, uint32_t mapId, uint32_t flags,
                          const char16_t* name, const char16_t* text, const char16_t* third, uint32_t value) {
    CharChallenge* challenge = FindOrInsert(73, id, flags);
    if (!challenge)
        return false;
    SetText(&challenge->name, name);
    SetText(&challenge->text, text);
    SetText(&challenge->third, third);
    challenge->position = FromAgent(position);
    challenge->mapId = mapId;
    challenge->value = value;
    // A challenge that arrives with a position becomes the active one, whereas
    // CharCliRecvChallengeNoPosition leaves the active id alone.
    ChalPart::Get()->activeChallenge = id;
    CharChallenge notice;
    notice.id = id;
    notice.position = challenge->position;
    notice.mapId = mapId;
    notice.flags = flags;
    Notice(UI_MSG_CHALLENGE_CHANGED, notice, true);
    return true;
}

bool CharCliRecvChallengeNoPosition(uint32_t id, uint32_t flags, const char16_t* name, const char16_t* text,
                                    const char16_t* third, uint32_t value) {
    // The description arrives by its own message; a server that claims it here is wrong.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)
        return CharCliFail(80, "challenge claims its description");
    CharChallenge* challenge = FindOrInsert(80, id, flags);
    if (!challenge)
        return false;
    // FindOrInsert leaves the flags of an existing record as they were, so they are replaced here.
    // As the incoming flags cannot contain the description bit, CharCliQuestGetDesc returns 0
    // until the description is received again.
    challenge->flags = flags;
    SetText(&challenge->name, name);
    SetText(&challenge->text, text);
    SetText(&challenge->third, third);
    // A repeated message must also take away a place learned earlier, so the position goes back to
    // the unknown one.
    challenge->position = {INFINITY, INFINITY, 0, 0};
    challenge->mapId = CHAR_CHALLENGE_NO_MAP;
    challenge->value = value;
    Notice(UI_MSG_CHALLENGE_CHANGED, *challenge, true);
    return true;
}

bool CharCliRecvChallengeDesc(uint32_t id, const char16_t* desc1, const char16_t* desc2) {
    CharChallenge* challenge = Find(id);
    if (!challenge)
        return CharCliFail(76, "unknown challenge");
    challenge->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    SetText(&challenge->desc1, desc1);
    SetText(&challenge->desc2, desc2);
    Notice(UI_MSG_CHALLENGE_DESC, *challenge, false);
    return true;
}

// Replaces only the second text of a description already present. An unknown challenge, or one
// still without its description, is ignored and counts as handled, not as a refused message.
bool CharCliRecvChallengeDesc2(uint32_t id, const char16_t* text) {
    CharChallenge* challenge = Find(id);
    if (!challenge || !(challenge->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return true;
    SetText(&challenge->desc2, text);
    Notice(UI_MSG_CHALLENGE_DESC, *challenge, false);
    return true;
}

bool CharCliRecvChallengeMarker(uint32_t id, const AgentPosition& position, uint32_t mapId) {
    CharChallenge* challenge = Place(77, id, position, mapId);
    if (!challenge)
        return false;
    challenge->flags |= CHAR_CHALLENGE_FLAG_MARKER;
    Notice(UI_MSG_CHALLENGE_MARKER, *challenge, true);
    return true;
}

// The place is stored for any held challenge, but only the active one raises a notice. This
// completes CharCliQuestSetActive for a challenge whose position was not known.
bool CharCliRecvChallengePosition(uint32_t id, const AgentPosition& position, uint32_t mapId) {
    CharChallenge* challenge = Place(81, id, position, mapId);
    if (challenge && ChalPart::Get()->activeChallenge == id)
        Notice(UI_MSG_CHALLENGE_ACTIVE, *challenge, true);
    return challenge != nullptr;
}

bool CharCliRecvChallengeTrack(uint32_t id, const AgentPosition& position, uint32_t mapId) {
    CharChallenge* challenge = Place(83, id, position, mapId);
    if (!challenge)
        return false;
    // Tracking also makes the challenge active, which CharCliRecvChallengeMarker does not do.
    ChalPart::Get()->activeChallenge = id;
    Notice(UI_MSG_CHALLENGE_TRACKED, *challenge, true);
    return true;
}

bool CharCliRecvChallengeRemove(uint32_t id) {
    Remove(id);
    return true;
}

bool CharCliRecvChallengeDone(uint32_t id) {
    // The id is used as a bit index, so the limit is checked before SetBit. The challenge need not
    // be held: its bit is set in either case, and Remove copes with a missing record.
    if (id >= CHAR_MAX_CHALLENGE_ID)
        return CharCliFail(74, "challenge id past the limit");
    ChalPart::Get()->challengeDoneBits.SetBit(id);
    Remove(id);
    return true;
}

// The bulk form of the completed bits sends no notice and leaves the stored challenges as they
// are.
bool CharCliRecvChallengeDoneBits(uint32_t bytes, const void* data) {
    ChalPart::Get()->challengeDoneBits.SetBytes(data, bytes);
    return true;
}

bool CharCliRecvObjective(uint32_t id, uint32_t value, const char16_t* text) {
    CharChallengeState* state = ChalPart::Get();
    uint32_t index;
    // An objective already held is left unchanged, without a notice; its text and its done flag
    // have receivers of their own. On a miss, index is the place to insert at.
    if (state->objectiveArray.FindSorted(id, &index))
        return true;
    if (state->objectiveArray.Count() >= CHAR_MAX_OBJECTIVES)
        return CharCliFail(187, "objective table full");
    CharObjective objective;
    objective.id = id;
    SetText(&objective.text, text);
    objective.flags = value;
    state->objectiveArray.Insert(index, objective);
    const CharObjectiveNotice notice{id, value, state->objectiveArray[index].text.Get()};
    FrameBroadcastMsg(UI_MSG_OBJECTIVE_ADDED, &notice, nullptr);
    return true;
}

// An unknown objective is silently ignored. The done flag is added to the others, and the record
// stays in the list until the objectives are cleared.
bool CharCliRecvObjectiveDone(uint32_t id) {
    CharObjective* objective = ChalPart::Get()->objectiveArray.FindSorted(id, nullptr);
    if (objective) {
        objective->flags |= CHAR_OBJECTIVE_FLAG_DONE;
        FrameBroadcastMsg(UI_MSG_OBJECTIVE_DONE, &id, nullptr);
    }
    return true;
}

bool CharCliRecvObjectiveText(uint32_t id, const char16_t* text) {
    CharObjective* objective = ChalPart::Get()->objectiveArray.FindSorted(id, nullptr);
    if (objective) {
        SetText(&objective->text, text);
        FrameBroadcastMsg(UI_MSG_OBJECTIVE_TEXT, &id, nullptr);
    }
    return true;
}

// Uses the context it is given instead of the current one, and sends no notice.
void CharCliObjectivesClear(CharCliContext* context) {
    ChalPart::Get(context)->objectiveArray.Clear();
}

bool CharCliRecvMarker(uint32_t markerId, const AgentPosition& position, uint32_t value1, uint32_t value2,
                       uint32_t value3, const char16_t* name) {
    // Id 0 marks a free record: a marker cannot have it.
    if (!markerId || markerId >= CHAR_MAX_MARKER_ID)
        return CharCliFail(141, "marker id out of range");
    TArray<CharMarker>& markers = CharCliGetContext()->markerArray;
    // The array is grown so that the id itself is an index: marker 5 in an empty array makes 6
    // records, of which 0 to 4 stay free. Existing markers are overwritten in place.
    if (markers.Count() <= markerId)
        markers.SetCount(markerId + 1);
    CharMarker& marker = markers[markerId];
    marker.id = markerId;
    marker.position = FromAgent(position);
    marker.value1 = value1;
    marker.value2 = value2;
    marker.value3 = value3;
    SetText(&marker.name, name);
    FrameBroadcastMsg(UI_MSG_MARKER_CHANGED, reinterpret_cast<void*>(uintptr_t(markerId)), nullptr);
    return true;
}

bool CharCliRecvMarkerRemove(uint32_t markerId) {
    TArray<CharMarker>& markers = CharCliGetContext()->markerArray;
    if (markerId < markers.Count() && markerId && markers[markerId].id == markerId) {
        // The record is emptied and not deleted, because deleting would shift later markers away
        // from the index that equals their id.
        markers[markerId] = CharMarker{};
        FrameBroadcastMsg(UI_MSG_MARKER_CHANGED, reinterpret_cast<void*>(uintptr_t(markerId)), nullptr);
    }
    return true;
}

// A which of 1 selects value1 and anything else value3. An id that names no live marker is
// ignored, so a free record is never partly filled.
bool CharCliRecvMarkerValue(uint32_t markerId, uint32_t which, uint32_t value) {
    TArray<CharMarker>& markers = CharCliGetContext()->markerArray;
    if (markerId < markers.Count() && markerId && markers[markerId].id == markerId) {
        (which == 1 ? markers[markerId].value1 : markers[markerId].value3) = value;
        FrameBroadcastMsg(UI_MSG_MARKER_CHANGED, reinterpret_cast<void*>(uintptr_t(markerId)), nullptr);
    }
    return true;
}
