// Windows the server fills in pieces: values accumulate in two lists (and the quest-complete
// entries, the score values) until one message hands them to the interface; the vendor window
// messages; the animation list, the effect monitor's values and a few single values.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Char/CharMsg.h"
#include "Game/Ui/UiMsg.h"

#include <bit>
#include <cmath>

namespace {

// One entry of animList. Entries stay in arrival order and are never matched by name or value, so
// the same name received twice gives two entries.
struct CharAnim {
    uint32_t value = 0;
    CCharString name;
};
struct CharEffectValue {
    uint32_t id;
    uint32_t value;
};

// State of this part that belongs to a character context and is reached through VendorPart::Get.
// The lists are staging areas: append messages fill them, and a later message sends the contents
// to the interface and empties them. A new field also needs a line in VendorReset, which clears
// the struct member by member.
struct CharVendorState {
    // List 0 feeds the vendor windows as well as the list notices; list 1 is used only by the
    // two-list notices.
    TArray<uint32_t> accumIntList[2]{TArray<uint32_t>(64), TArray<uint32_t>(64)};
    TArray<CharReward> rewardList{8};
    TArray<uint32_t> scoreValues{64};
    TArray<CharAnim> animList{32};
    TArray<CharEffectValue> effectValues{32};
    uint32_t effectPair[2]{};
    uint32_t partyReadyValue = 0;
    uint32_t summaryValue = 0;
    TArray<uint32_t> preloadFiles{64};
};

// The vendor the character talks to outlives games: only the vendor messages change it.
AgentId s_vendorAgent = 0;
// Set to 1 by CharCliRecvVendorOpen and cleared by VendorNotice, so only the first vendor notice
// after an opening carries 1.
uint32_t s_vendorOpen = 0;

// Clears the state struct only. The vendor agent and the open flag are file statics and
// deliberately not touched here.
void VendorReset(CharCliContext*, CharVendorState* state) {
    for (TArray<uint32_t>& list : state->accumIntList)
        list.Destroy();
    state->rewardList.Destroy();
    state->scoreValues.Destroy();
    state->animList.Destroy();
    state->effectValues.Destroy();
    state->effectPair[0] = state->effectPair[1] = 0;
    state->partyReadyValue = 0;
    state->summaryValue = 0;
    state->preloadFiles.Destroy();
}
using VendorPart = TCharCliPart<CharVendorState, CHAR_PART_VENDOR, VendorReset>;
// The initialiser runs for its side effect: the part is registered during static initialisation,
// and nothing reads the resulting bool.
[[maybe_unused]] const bool s_vendorRegistered = VendorPart::Register();

// Adds a whole batch or none of it. With 10 values held and a cap of 12, a batch of 2 fits
// exactly, while a batch of 5 is refused and the 10 stay as they were. The msgId serves only the
// failure report.
bool AppendCapped(uint32_t msgId, TArray<uint32_t>* list, uint32_t count, const uint32_t* values,
                  uint32_t cap) {
    if (list->Count() + count > cap)
        return CharCliFail(msgId, "accumulated values past the limit");
    list->Append(values, count);
    return true;
}

// Every vendor window notice carries whether the window was just opened, then clears it.
void VendorNotice(CharVendorNotice* notice) {
    // These two fields are filled here for every caller; the callers set only what their own
    // message brings.
    notice->vendorAgent = s_vendorAgent;
    notice->vendorOpen = s_vendorOpen;
    FrameBroadcastMsg(UI_MSG_VENDOR_WINDOW, notice, nullptr);
    // Cleared after the broadcast, so CharCliGetVendorOpen still gives the old flag until the
    // broadcast has returned.
    s_vendorOpen = 0;
}

void BroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    CharCliBroadcast(msgId, words);
}

}  // namespace

AgentId CharCliGetVendorAgent() {
    return s_vendorAgent;
}
// Reads 1 only between an open message and the end of the next vendor notice; reading it does not
// clear it.
uint32_t CharCliGetVendorOpen() {
    return s_vendorOpen;
}

// ---- Accumulated lists ----

bool CharCliRecvAccumAppend(uint32_t which, uint32_t count, const uint32_t* values) {
    // Any nonzero which selects list 1. The number is chosen to match, so that a failure names the
    // message that brought the values.
    const uint32_t msgId = which ? 249 : 215;
    return AppendCapped(msgId, &VendorPart::Get()->accumIntList[which ? 1 : 0], count, values,
                        CHAR_MAX_ACCUM_VALUES);
}

// Sends list 0 alone, with the second half of the notice left empty. List 1 is neither sent nor
// cleared, so values waiting there stay for a later two-list message.
bool CharCliRecvAccumList0(uint32_t kind) {
    TArray<uint32_t>& list = VendorPart::Get()->accumIntList[0];
    const CharListsNotice notice{kind, list.Count(), list.Ptr(), 0, nullptr};
    FrameBroadcastMsg(UI_MSG_LISTS_ONE, &notice, nullptr);
    // The notice points into the list itself, so the list may be emptied only once the broadcast
    // has returned. The same order holds for the other list messages below.
    list.Clear();
    return true;
}

bool CharCliRecvAccumPairs(uint32_t kind) {
    TArray<uint32_t>* lists = VendorPart::Get()->accumIntList;
    // This message needs lists of equal length: 3 values against 2 are refused before anything is
    // sent or cleared. Two empty lists pass and are announced with counts of 0.
    if (lists[0].Count() != lists[1].Count())
        return CharCliFail(134, "accumulated lists of unequal length");
    const CharListsNotice notice{kind, lists[0].Count(), lists[0].Ptr(), lists[1].Count(), lists[1].Ptr()};
    FrameBroadcastMsg(UI_MSG_LISTS_PAIRS, &notice, nullptr);
    lists[0].Clear();
    lists[1].Clear();
    return true;
}

// Sends both lists with no length check and a kind of 0. Nothing is swapped here whatever the
// message name suggests: list 0 goes in the first half, as in the other two-list notices.
bool CharCliRecvAccumBoth() {
    TArray<uint32_t>* lists = VendorPart::Get()->accumIntList;
    const CharListsNotice notice{0, lists[0].Count(), lists[0].Ptr(), lists[1].Count(), lists[1].Ptr()};
    FrameBroadcastMsg(UI_MSG_LISTS_REVERSED, &notice, nullptr);
    lists[0].Clear();
    lists[1].Clear();
    return true;
}

// Differs from CharCliRecvAccumPairs in that the lengths may differ, and from CharCliRecvAccumBoth
// in that the kind is passed on; each has its own interface message.
bool CharCliRecvAccumBothKind(uint32_t kind) {
    TArray<uint32_t>* lists = VendorPart::Get()->accumIntList;
    const CharListsNotice notice{kind, lists[0].Count(), lists[0].Ptr(), lists[1].Count(), lists[1].Ptr()};
    FrameBroadcastMsg(UI_MSG_LISTS_BOTH, &notice, nullptr);
    lists[0].Clear();
    lists[1].Clear();
    return true;
}

// ---- Vendor windows ----

bool CharCliRecvVendorOpen(AgentId agent) {
    // Turning to the vendor needs a controlled character; without one the vendor is still
    // recorded.
    if (CharCliChar* controlled = CharCliGetContext()->playerControlledChar)
        controlled->FaceAgent(agent);
    s_vendorAgent = agent;
    // Nothing is broadcast yet. The flag waits for whichever vendor message comes next and travels
    // with that notice.
    s_vendorOpen = 1;
    return true;
}

// The notice starts zeroed, so fields this message does not bring reach the interface as 0 or
// null. The other vendor messages rely on the same.
bool CharCliRecvVendorValue(uint32_t type, uint32_t v) {
    CharVendorNotice notice{};
    notice.type = type;
    notice.third = v;
    VendorNotice(&notice);
    return true;
}

bool CharCliRecvVendorText(uint32_t type, const char16_t* text) {
    TArray<uint32_t>& list = VendorPart::Get()->accumIntList[0];
    // The first value is taken out below, so at least one must exist; with none, the count minus
    // one would wrap to 0xFFFFFFFF.
    if (!list.Count())
        return CharCliFail(197, "vendor list empty");
    CharVendorNotice notice{};
    notice.type = type;
    notice.f = 1.0f;
    // The first gathered value travels apart from the rest. A list of {7, 1, 2} gives last = 7,
    // count = 2 and values pointing at {1, 2}; a list of one value gives a count of 0.
    notice.count = list.Count() - 1;
    notice.values = list.Ptr() + 1;
    notice.text = text;
    notice.last = list[0];
    VendorNotice(&notice);
    list.Clear();
    return true;
}

// The values come with the message itself and are passed on by pointer. List 0 is not involved and
// keeps whatever it holds.
bool CharCliRecvVendorList(uint32_t type, uint32_t v, uint32_t count, const uint32_t* values) {
    CharVendorNotice notice{};
    notice.type = type;
    notice.third = v;
    notice.count = count;
    notice.values = values;
    VendorNotice(&notice);
    return true;
}

// Uses the words of the notice instead of third; words[2] stays 0.
bool CharCliRecvVendorPair(uint32_t type, uint32_t v, uint32_t w) {
    CharVendorNotice notice{};
    notice.type = type;
    notice.words[0] = v;
    notice.words[1] = w;
    VendorNotice(&notice);
    return true;
}

bool CharCliRecvVendorOne(uint32_t type, uint32_t v) {
    CharVendorNotice notice{};
    notice.type = type;
    notice.words[0] = v;
    VendorNotice(&notice);
    return true;
}

// Sends the whole of list 0 together with the float, unlike CharCliRecvVendorText, which splits
// off the first value. An empty list is allowed.
bool CharCliRecvVendorFloat(uint32_t type, float f) {
    TArray<uint32_t>& list = VendorPart::Get()->accumIntList[0];
    CharVendorNotice notice{};
    notice.type = type;
    notice.f = f;
    // A skill trainer's list is read as {skill, flag} pairs, which only its own message (203)
    // makes: a plain list for one would be read past its end.
    if (type == CHAR_TRANSACTION_LEARN_SKILL && list.Count()) {
        // Only the list is dropped: the notice still goes out with a count of 0, and so still uses
        // up the open flag.
        LogMsg(LOG_ERROR, "Vendor: a skill trainer's list came without its flags; not shown");
        list.Clear();
    }
    notice.count = list.Count();
    notice.values = list.Ptr();
    VendorNotice(&notice);
    list.Clear();
    return true;
}

// Takes list 0 with a flag packed into the top bit of each value and hands it on as pairs. For a
// type other than 10 the list is discarded without a notice, which also leaves the open flag set.
bool CharCliRecvVendorFlags(uint32_t type) {
    TArray<uint32_t>& list = VendorPart::Get()->accumIntList[0];
    if (type == 10) {
        TArray<uint32_t> pairs(64);
        pairs.SetCount(2 * list.Count());
        for (uint32_t i = 0; i < list.Count(); ++i) {
            // The low 31 bits are the value and the top bit is the flag: 0x80000005 becomes {5, 1}
            // and 5 becomes {5, 0}.
            pairs[2 * i] = list[i] & 0x7FFFFFFF;
            pairs[2 * i + 1] = list[i] >> 31;
        }
        CharVendorNotice notice{};
        notice.type = type;
        // The count is in pairs, not words: three gathered values give a count of 3 with six words
        // behind the pointer.
        notice.count = list.Count();
        notice.values = pairs.Ptr();
        VendorNotice(&notice);
    }
    list.Clear();
    return true;
}

// Types other than 12 and 13 are accepted without effect: no notice goes out and the open flag
// stays as it is.
bool CharCliRecvVendorTriple(uint32_t type, uint32_t v, uint32_t w, uint32_t x) {
    if (type != 12 && type != 13)
        return true;
    CharVendorNotice notice{};
    notice.type = type;
    notice.words[0] = v;
    notice.words[1] = w;
    // Only type 12 passes on the third word; for type 13 it is replaced by 0.
    notice.words[2] = type == 12 ? x : 0;
    VendorNotice(&notice);
    return true;
}

// Widens each group of 5 received words into an entry of CHAR_HERO_UNLOCK_WORDS words, the layout
// the notice uses. The entries live in a local array, so the notice's pointer is good only during
// the broadcast.
bool CharCliRecvHeroUnlocks(uint32_t a, uint32_t count, const uint32_t* groups) {
    TArray<uint32_t> entries(64);
    entries.SetCount(count * CHAR_HERO_UNLOCK_WORDS);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* group = groups + 5 * i;
        uint32_t* entry = entries.Ptr() + i * CHAR_HERO_UNLOCK_WORDS;
        // Zeroed by hand because only six of the words are set below; the others must read as 0.
        for (uint32_t w = 0; w < CHAR_HERO_UNLOCK_WORDS; ++w)
            entry[w] = 0;
        // A group {9, 3, 1, 2, 1} gives entry[0] = 9, entry[2] = 20, entry[3] = 3, entry[5] = 1,
        // entry[6] = 2 and entry[17] = 2. The write to index 17 means an entry must have at least
        // 18 words.
        entry[0] = group[0];
        entry[2] = 20;
        entry[3] = group[1];
        entry[5] = group[2];
        entry[6] = group[3];
        entry[17] = group[4] ? 2 : 0;
    }
    const CharUnlockNotice notice{a, count, entries.Ptr()};
    FrameBroadcastMsg(UI_MSG_HERO_UNLOCKS, &notice, nullptr);
    return true;
}

// ---- Quest-complete entries and score values ----

bool CharCliRecvReward(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    TArray<CharReward>& rewards = VendorPart::Get()->rewardList;
    // Checked before adding, so exactly CHAR_MAX_REWARDS entries fit; a refused one leaves the
    // earlier entries waiting.
    if (rewards.Count() >= CHAR_MAX_REWARDS)
        return CharCliFail(152, "quest-complete entries past the limit");
    CharReward entry{};
    entry.words[0] = a;
    entry.words[1] = b;
    entry.words[2] = c;
    entry.words[3] = d;
    rewards.Add(entry);
    return true;
}

// Ends a run of CharCliRecvReward messages: all gathered entries go out in one notice with the
// text, even if there are none. The array is freed only afterwards, since the notice points into
// it.
bool CharCliRecvRewardsDone(uint32_t a, const char16_t* text) {
    TArray<CharReward>& rewards = VendorPart::Get()->rewardList;
    const CharRewardNotice notice{text, rewards.Count(), rewards.Ptr(), a};
    FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE, &notice, nullptr);
    rewards.Destroy();
    return true;
}

// Gathers words for either CharCliRecvScoreAll or CharCliRecvScoreSlice; whichever comes next
// takes all of them.
bool CharCliRecvScoreValues(uint32_t count, const uint32_t* values) {
    return AppendCapped(191, &VendorPart::Get()->scoreValues, count, values, CHAR_MAX_SCORE_VALUES);
}

bool CharCliRecvScoreAll(uint32_t a, uint32_t b) {
    TArray<uint32_t>& values = VendorPart::Get()->scoreValues;
    // A refused set changes no series and tells nobody; its gathered words go either way.
    const bool set = CharCliScoreSetAll(a, b, values.Count(), values.Ptr());
    // The words can go before the broadcast because that notice has no payload.
    values.Destroy();
    if (set)
        FrameBroadcastMsg(UI_MSG_SCORE_SET, nullptr, nullptr);
    return true;
}

bool CharCliRecvScoreSlice(uint32_t index, uint32_t a) {
    TArray<uint32_t>& values = VendorPart::Get()->scoreValues;
    const bool added = CharCliScoreAddSlice(index, a, values.Count(), values.Ptr());
    // Emptied whether or not the slice was accepted; otherwise a refused slice's words would be
    // counted as part of the next one.
    values.Clear();
    if (added)
        BroadcastWords(UI_MSG_SCORE_SLICE, {CharCliScoreSliceCount()});
    return true;
}

// ---- Animations and the instance reset ----

bool CharCliRecvAnim(const char16_t* name, uint32_t value) {
    TArray<CharAnim>& anims = VendorPart::Get()->animList;
    if (anims.Count() >= CHAR_MAX_ANIMS)
        return CharCliFail(185, "animations past the limit");
    CharAnim anim;
    anim.value = value;
    anim.name.Set(name);
    anims.Add(anim);
    // The name is read from the entry just stored in the list, not from the local copy.
    const CharAnimInfo notice{anims.Top().name.Get(), value};
    FrameBroadcastMsg(UI_MSG_ANIM_ADDED, &notice, nullptr);
    return true;
}

bool CharCliRecvAnimsClear() {
    VendorPart::Get()->animList.Destroy();
    FrameBroadcastMsg(UI_MSG_ANIMS_CLEARED, nullptr, nullptr);
    return true;
}

// Walks the animations with a cursor the caller starts at 0. With two entries the calls return 1,
// 1 and then 0; at the end the output is blanked and the cursor stays at 2.
uint32_t CharCliAnimEnum(uint32_t* index, CharAnimInfo* out) {
    const TArray<CharAnim>& anims = VendorPart::Get()->animList;
    if (*index >= anims.Count()) {
        *out = CharAnimInfo{};
        return 0;
    }
    const CharAnim& anim = anims[(*index)++];
    *out = CharAnimInfo{anim.name.Get(), anim.value};
    return 1;
}

// Resets only part of the state: animations, objectives and the last report. The gathered lists,
// effect values and single values of this part survive it; VendorReset is what clears those.
bool CharCliRecvInstanceReset() {
    CharCliContext* context = CharCliGetContext();
    VendorPart::Get(context)->animList.Destroy();
    CharCliObjectivesClear(context);
    CharCliInvalidateLastReport(context);
    FrameBroadcastMsg(UI_MSG_CHAR_CONTROL_RESET, nullptr, nullptr);
    return true;
}

// ---- Effect monitor ----

bool CharCliRecvEffectValue(uint32_t id, uint32_t value) {
    // Keeps one entry per id. An id that is already present has its value overwritten, so the
    // search must come before any add.
    TArray<CharEffectValue>& values = VendorPart::Get()->effectValues;
    CharEffectValue* found = nullptr;
    for (CharEffectValue& entry : values)
        if (entry.id == id)
            found = &entry;
    if (found) {
        found->value = value;
    } else {
        // The limit applies to new ids only; a known id can still be updated when the list is
        // full.
        if (values.Count() >= CHAR_MAX_EFFECT_VALUES)
            return CharCliFail(147, "effect values past the limit");
        values.Add({id, value});
    }
    // Sent for new and known ids alike, even when the value has not changed.
    BroadcastWords(UI_MSG_EFFECT_VALUE, {id, value});
    return true;
}

// Returns 0 for an unknown id, which a caller cannot tell from a stored value of 0.
uint32_t CharCliEffectValueGet(uint32_t id) {
    for (const CharEffectValue& entry : VendorPart::Get()->effectValues)
        if (entry.id == id)
            return entry.value;
    return 0;
}

// The agent is compared with the same id that CharCliRecvEffectValue stores. Nothing is broadcast,
// and an unknown agent changes nothing.
void CharCliEffectValueRemove(AgentId agent) {
    TArray<CharEffectValue>& values = VendorPart::Get()->effectValues;
    for (uint32_t i = 0; i < values.Count(); ++i) {
        if (values[i].id == agent) {
            // The order of the entries carries no meaning here, as each lookup scans by id. Ids
            // are unique, so the walk can stop after one removal.
            values.DeleteUnordered(i);
            return;
        }
    }
}

// Only the latest pair is kept; it is stored before the broadcast, so a listener that calls the
// getters sees the new values.
bool CharCliRecvEffectPair(uint32_t a, uint32_t value) {
    CharVendorState* state = VendorPart::Get();
    state->effectPair[0] = a;
    state->effectPair[1] = value;
    BroadcastWords(UI_MSG_EFFECT_PAIR, {a, value});
    return true;
}

uint32_t CharCliEffectPairGetA() {
    return VendorPart::Get()->effectPair[0];
}
uint32_t CharCliEffectPairGetValue() {
    return VendorPart::Get()->effectPair[1];
}

// ---- Single values ----

bool CharCliRecvPartyTarget(const AgentPosition& position) {
    CharCliContext* context = CharCliGetContext();
    // The fourth member of the stored position holds the message's reserved word;
    // CharCliGetPartyTarget returns it last.
    context->partyTarget = {position.x, position.y, position.plane, position.reserved};
    // The notice is made of 32-bit words, so the coordinates travel as their raw float bits: 1.0f
    // is sent as 0x3F800000, not as 1. A receiver has to cast the bits back.
    BroadcastWords(UI_MSG_PARTY_TARGET,
                   {std::bit_cast<uint32_t>(position.x), std::bit_cast<uint32_t>(position.y), position.plane,
                    position.reserved});
    return true;
}

// Fills the four words in the same order and encoding as the broadcast, so both can be decoded
// alike.
void CharCliGetPartyTarget(uint32_t out[4]) {
    const CharPosition& target = CharCliGetContext()->partyTarget;
    out[0] = std::bit_cast<uint32_t>(target.x);
    out[1] = std::bit_cast<uint32_t>(target.y);
    out[2] = target.plane;
    out[3] = target.value;
}

bool CharCliRecvPartyReady(uint32_t value) {
    VendorPart::Get()->partyReadyValue = value;
    BroadcastWords(UI_MSG_PARTY_READY, {value});
    return true;
}

uint32_t CharCliGetPartyReadyValue() {
    return VendorPart::Get()->partyReadyValue;
}

// Stored without a broadcast, unlike the party ready value: it has to be fetched through
// CharCliGetSummaryValue.
bool CharCliRecvSummaryValue(uint32_t value) {
    VendorPart::Get()->summaryValue = value;
    return true;
}

uint32_t CharCliGetSummaryValue() {
    return VendorPart::Get()->summaryValue;
}

bool CharCliRecvPreloadFile(uint32_t fileId) {
    TArray<uint32_t>& files = VendorPart::Get()->preloadFiles;
    uint32_t index;
    // A file already listed is accepted without a second download request. Otherwise index
    // receives the place where the id belongs.
    if (files.FindSorted(fileId, &index))
        return true;
    if (files.Count() >= CHAR_MAX_PRELOAD_FILES)
        return CharCliFail(106, "preload files past the limit");
    // Inserting at the index just found keeps the list sorted, which the next FindSorted depends
    // on.
    files.Insert(index, fileId);
    // The download hook is optional. Without it the id is still recorded, so a repeat of the
    // message will not request the file later either.
    if (CharCliLookup().downloadFiles)
        CharCliLookup().downloadFiles(1, &fileId, CHAR_DOWNLOAD_PRELOAD_FLAGS);
    return true;
}
