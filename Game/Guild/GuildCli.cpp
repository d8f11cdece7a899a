// The guild client's context and records: the guild table by id and by key, the own guild's
// alliance, the listing of held maps, their accessors and the messages that fill them.
#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace GuildClient {
namespace {

void* CreateContext() {
    // Value type of the guild slot; DestroyContext casts back to the same type, so both must
    // change together.
    return new GuildCliContext();
}

void DestroyContext(void* value) {
    delete static_cast<GuildCliContext*>(value);
}

// The variable exists for its initialiser, which registers the creator and the destroyer during
// static initialisation. The comma operator runs them in that order.
[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_GUILD, CreateContext),
                                                PropRegisterDestroy(PROP_SLOT_GUILD, DestroyContext));

// The hash narrows the search and the byte compare decides, so two keys with the same hash are not
// confused.
Guild* FindByKey(const uint8_t* key) {
    return Context()->table.guildsByKey.FindIf(
        KeyHash(key), [key](const Guild* guild) { return !std::memcmp(guild->key, key, GUILD_KEY_BYTES); });
}

// Searches the alliance list alone; callers that also mean ownAllianceEntry compare its key
// themselves. The index is written on a hit and left untouched otherwise.
AllianceEntry* AllianceFindKey(const uint8_t* key, uint32_t* index) {
    TArray<AllianceEntry*>& alliance = Context()->alliance;
    for (uint32_t i = 0; i < alliance.Count(); ++i) {
        if (!std::memcmp(alliance[i]->key, key, GUILD_KEY_BYTES)) {
            *index = i;
            return alliance[i];
        }
    }
    return nullptr;
}

// Id 0 stands for the own guild. A list entry is preferred over ownAllianceEntry, which answers
// when the list does not hold the guild.
const AllianceEntry* AllianceFindGuild(uint32_t guildId) {
    GuildCliContext* context = Context();
    if (!guildId)
        guildId = context->ownGuildId;
    for (const AllianceEntry* entry : context->alliance)
        if (entry->guildId == guildId)
            return entry;
    if (context->ownAllianceEntry && context->ownAllianceEntry->guildId == guildId)
        return context->ownAllianceEntry;
    return nullptr;
}

// A guild information message (288 summary, 289 full), its fields at their offsets.
struct InfoFields {
    // Byte offsets into the record. Message 289 carries the territory at 104, which moves the
    // cape, faction and points 4 bytes on, and three more values before the flags. An offset of 0
    // in kInfo288 marks a field the summary lacks, and RecvInfo reads those fields when full is
    // set.
    uint32_t status, territory, cape, faction, points, value3, value2, value1, flags;
};
constexpr InfoFields kInfo288 = {100, 0, 104, 132, 136, 0, 0, 0, 140};
constexpr InfoFields kInfo289 = {100, 104, 108, 136, 140, 144, 148, 152, 156};

// Stores or refreshes the record of one guild, files it under its key, ties it to its alliance
// entry and then tells the interface. The record is complete before the broadcast, so a listener
// that looks it up sees the new values.
bool RecvInfo(const void* record, bool full) {
    const InfoFields& at = full ? kInfo289 : kInfo288;
    const uint32_t guildId = Word(record, 4);
    const uint8_t* key = Bytes(record, 8);
    // Id 0 means the own guild to GuildFind, so no record may be stored under it.
    if (!guildId)
        return CliMsgBad(record, "guild id 0");
    GuildCliContext* context = Context();
    GuildTable& table = context->table;
    const uint32_t old = table.guilds.Count();
    // The table is indexed by guild id, so it grows to fit one. With 3 slots and id 5 it becomes 6
    // long, and slots 3 to 5 are nulled before use because lookups take a null slot for an unknown
    // guild.
    if (guildId >= old) {
        table.guilds.SetCount(guildId + 1);
        for (uint32_t i = old; i <= guildId; ++i)
            table.guilds[i] = nullptr;
    }
    Guild* guild = table.guilds[guildId];
    if (!guild) {
        guild = new Guild{};
        guild->territory = GUILD_TERRITORY_NONE;
        // A summary with another key means the id now belongs to a different guild. The summary
        // does not carry these values, so those of the former guild must go; infoValue3 is zeroed
        // further down for summaries in general. With the same key they are kept from an earlier
        // full message.
        table.guilds[guildId] = guild;
    } else if (!full && std::memcmp(guild->key, key, GUILD_KEY_BYTES)) {
        guild->flags = 0;
        guild->infoValue1 = 0;
        guild->infoValue2 = 0;
        guild->territory = GUILD_TERRITORY_NONE;
    }
    // The record is filed under the hash of its old key, so it must leave the table before the key
    // is overwritten. It is added again below under the new hash. A record just made is not linked
    // yet.
    if (guild->hashLink.IsLinked())
        table.guildsByKey.Unlink(guild);
    std::memcpy(guild->key, key, GUILD_KEY_BYTES);
    guild->guildId = guildId;
    guild->status = Word(record, at.status);
    CliMsgName(record, 24, GUILD_NAME_CHARS, guild->name, GUILD_NAME_CHARS);
    CliMsgName(record, 88, GUILD_TAG_CHARS, guild->tag, 5);
    for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
        guild->cape[i] = Word(record, at.cape + 4 * i);
    guild->faction = Word(record, at.faction);
    guild->factionPoints = Word(record, at.points);
    if (full) {
        guild->territory = Word(record, at.territory);
        guild->infoValue1 = Word(record, at.value1);
        guild->infoValue2 = Word(record, at.value2);
        guild->infoValue3 = Word(record, at.value3);
        // Assigned rather than added, which drops the old flags; the bits for flag 4, flag 8 and
        // the alliance are worked out again below.
        guild->flags = GUILD_FLAG_FULL_INFO;
    } else {
        guild->infoValue3 = 0;
    }
    const uint32_t infoFlags = Word(record, at.flags);
    if (infoFlags & 1)
        guild->flags |= GUILD_FLAG_4;
    if (infoFlags & 2)
        guild->flags |= GUILD_FLAG_8;
    table.guildsByKey.Add(guild, KeyHash(guild->key));
    // One id is remembered, so the latest such guild replaces the one before.
    if (guild->flags & GUILD_FLAG_8)
        table.flaggedGuildId = guildId;
    // Alliance entries are matched by key because their guild id may be 0 after GuildCliReset. The
    // match puts the id back and marks the fresh record as allied.
    uint32_t index = 0;
    AllianceEntry* entry = AllianceFindKey(guild->key, &index);
    if (!entry && context->ownAllianceEntry &&
        !std::memcmp(context->ownAllianceEntry->key, guild->key, GUILD_KEY_BYTES))
        entry = context->ownAllianceEntry;
    if (entry) {
        entry->guildId = guildId;
        guild->flags |= GUILD_FLAG_ALLIED;
    }
    // The payload lives on this stack frame, so a listener must copy what it wants to keep.
    const GuildUiGuild payload = {guildId, guild};
    Broadcast(full ? UI_MSG_GUILD_INFO_FULL : UI_MSG_GUILD_INFO, &payload);
    return true;
}

// A message that changes one value of a known guild.
Guild* SingleValueGuild(const void* record) {
    const uint32_t guildId = Word(record, 4);
    Guild* guild = guildId < Context()->table.guilds.Count() ? Context()->table.guilds[guildId] : nullptr;
    if (!guild)
        CliMsgBad(record, "guild not known");
    return guild;
}

// An ownGuildId of 0 means there is no own guild and must match nothing.
bool IsOwn(const Guild* guild) {
    return guild->guildId == Context()->ownGuildId && Context()->ownGuildId;
}

}  // namespace

// Slot 0 of both arrays is a null placeholder, so real members and invites start at index 1.
GuildCliContext::GuildCliContext() {
    members.members.Add(nullptr);
    invites.invites.Add(nullptr);
}

// Guilds and members carry their hash links inside themselves, so they are unlinked before they
// are deleted. The null tests are needed for the unlinking; deleting a null pointer is harmless,
// which is why the invites need none.
GuildCliContext::~GuildCliContext() {
    delete ownAllianceEntry;
    for (AllianceEntry* entry : alliance)
        delete entry;
    for (Guild* guild : table.guilds)
        if (guild)
            table.guildsByKey.Unlink(guild), delete guild;
    for (Member* member : members.members)
        if (member)
            members.membersByName.Unlink(member), delete member;
    for (Invite* invite : invites.invites)
        delete invite;
    for (Event* event : events)
        delete event;
    delete memberUpdate;
}

// Looks the slot up on each call and does not return null. The pointer belongs to the property
// slot, so callers do not delete it.
GuildCliContext* Context() {
    auto* context = static_cast<GuildCliContext*>(PropGet(PROP_SLOT_GUILD));
    if (!context) {
        // Contexts made without their creators still get one on first use.
        context = new GuildCliContext();
        // Without this the next call would find the slot empty again and make another context,
        // losing what was stored in this one.
        PropSet(PROP_SLOT_GUILD, context);
    }
    return context;
}

uint32_t KeyHash(const uint8_t* key) {
    return HashBytes(key, GUILD_KEY_BYTES);
}

// Id 0 is replaced by the own guild's id. With own guild 7, GuildFind(0) reads slot 7; with no own
// guild the id stays 0 and the result is null. An id past the table or an empty slot gives null
// too, and most accessors below inherit these rules.
Guild* GuildFind(uint32_t guildId) {
    GuildCliContext* context = Context();
    if (!guildId)
        guildId = context->ownGuildId;
    const TArray<Guild*>& guilds = context->table.guilds;
    return guildId && guildId < guilds.Count() ? guilds[guildId] : nullptr;
}

void Broadcast(uint32_t msgId, const void* payload) {
    FrameBroadcastMsg(msgId, payload, nullptr);
}

void BroadcastWords(uint32_t msgId, uint32_t word0, uint32_t word1) {
    const uint32_t payload[2] = {word0, word1};
    Broadcast(msgId, payload);
}

// A missing name is stored as an empty text, which GuildCliGetPlayerName turns back into null.
void PlayerNameRefresh() {
    const char16_t* name = MissionCliGetPlayerName();
    StrCopy(Context()->playerName, name ? name : u"", GUILD_MEMBER_NAME_CHARS);
}

// Drops the own entry as well as the list, unlike Recv279, which keeps it. The array holds bare
// pointers, so the entries are deleted before it is emptied. The broadcast comes last, when a
// listener already finds no alliance.
void AllianceDrop() {
    GuildCliContext* context = Context();
    for (AllianceEntry* entry : context->alliance)
        delete entry;
    context->alliance.Destroy();
    delete context->ownAllianceEntry;
    context->ownAllianceEntry = nullptr;
    Broadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr);
}

// The own entry stands for the own guild as the leader of an alliance of one, used while the list
// is empty. The guild's record must already be in the table, because its key is copied from there.
// Id 0 just removes the old entry.
void AllianceSetOwn(uint32_t guildId) {
    GuildCliContext* context = Context();
    delete context->ownAllianceEntry;
    context->ownAllianceEntry = nullptr;
    // Must come before GuildFind, which would take 0 for the own guild.
    if (!guildId)
        return;
    const Guild* guild = GuildFind(guildId);
    ASSERT(guild);
    auto* entry = new AllianceEntry{guildId, 0, GUILD_ALLIANCE_LEADER, {}};
    std::memcpy(entry->key, guild->key, GUILD_KEY_BYTES);
    context->ownAllianceEntry = entry;
}

// Guild pointers handed out earlier, and the name, tag and cape pointers into those records, are
// invalid after this. Destroying the array makes later lookups by id return null.
void GuildsRelease() {
    GuildTable& table = Context()->table;
    for (Guild* guild : table.guilds) {
        if (guild) {
            table.guildsByKey.Unlink(guild);
            delete guild;
        }
    }
    table.guilds.Destroy();
}

// ---- Records ----

bool Recv288(const void* record, void*) {
    return RecvInfo(record, false);
}

bool Recv289(const void* record, void*) {
    return RecvInfo(record, true);
}

bool Recv286(const void* record, void*) {
    Guild* guild = SingleValueGuild(record);
    if (!guild)
        return true;
    guild->infoValue3 = Word(record, 8);
    // The value is stored for any known guild, but the interface is told about the own guild
    // alone; the payload has no guild id to tell others apart. Recv290, Recv293 and Recv304 do the
    // same.
    if (IsOwn(guild))
        BroadcastWords(UI_MSG_GUILD_VALUE3_CHANGED, guild->infoValue3);
    return true;
}

bool Recv290(const void* record, void*) {
    Guild* guild = SingleValueGuild(record);
    if (!guild)
        return true;
    guild->faction = Word(record, 8);
    guild->factionPoints = Word(record, 12);
    if (IsOwn(guild))
        BroadcastWords(UI_MSG_GUILD_FACTION_CHANGED, guild->faction, guild->factionPoints);
    return true;
}

bool Recv293(const void* record, void*) {
    Guild* guild = SingleValueGuild(record);
    if (!guild)
        return true;
    guild->infoValue1 = Word(record, 8);
    if (IsOwn(guild))
        BroadcastWords(UI_MSG_GUILD_VALUE1_CHANGED, guild->infoValue1);
    return true;
}

bool Recv294(const void* record, void*) {
    Guild* guild = SingleValueGuild(record);
    if (!guild)
        return true;
    guild->status = Word(record, 8);
    // Sent for any known guild, so this payload carries the id beside the status.
    BroadcastWords(UI_MSG_GUILD_STATUS_CHANGED, guild->guildId, guild->status);
    return true;
}

bool Recv304(const void* record, void*) {
    Guild* guild = SingleValueGuild(record);
    if (!guild)
        return true;
    guild->infoValue2 = Word(record, 8);
    if (IsOwn(guild))
        BroadcastWords(UI_MSG_GUILD_VALUE2_CHANGED, guild->infoValue2);
    return true;
}

bool Recv302(const void* record, void*) {
    // Stored whatever the guild's status; GuildCliGetHallMapId holds it back until the status
    // allows a hall.
    Context()->hallMapId = Word(record, 4);
    BroadcastWords(UI_MSG_GUILD_HALL_MAP_CHANGED, Context()->hallMapId);
    return true;
}

// ---- Alliance ----

namespace {

// Takes an entry off the alliance list, with its messages; the entry is deleted.
void AllianceRemove(uint32_t index) {
    GuildCliContext* context = Context();
    AllianceEntry* entry = context->alliance[index];
    // The order of the remaining entries matters: a leader must stay at index 0. The entry leaves
    // the list before the message goes out, so listeners no longer find it, and is deleted last
    // because its id and kind are still read.
    context->alliance.DeleteOrdered(index);
    BroadcastWords(UI_MSG_GUILD_ALLIANCE_REMOVED, entry->guildId);
    // Without a foreign leader the own entry leads again, so the interface gets back the entry
    // that Recv278 withdrew.
    if (entry->kind == GUILD_ALLIANCE_LEADER && context->ownAllianceEntry)
        Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, context->ownAllianceEntry);
    delete entry;
}

}  // namespace

bool Recv278(const void* record, void*) {
    const uint32_t guildId = Word(record, 4);
    const uint8_t* key = Bytes(record, 8);
    const uint32_t kind = Word(record, 24);
    Guild* guild = GuildFind(guildId);
    // The id is tested separately because GuildFind(0) would return the own guild and hide the bad
    // id.
    if (!guildId || !guild) {
        LogMsg(LOG_ERROR, "Guild: %d Rank: %d", int32_t(guildId), int32_t(kind));
        return true;
    }
    GuildCliContext* context = Context();
    uint32_t index = 0;
    const bool replaces = AllianceFindKey(key, &index) != nullptr;
    // A known key replaces its entry and does not lengthen the list, so it is accepted even when
    // the list is full.
    if (!replaces && context->alliance.Count() >= GUILD_ALLIANCE_MAX)
        return CliMsgBad(record, "alliance past its limit");
    if (kind == 2)
        InvitesRemoveKind(GUILD_INVITE_ALLIANCE);
    // A replaced guild is removed and added anew, so the interface hears a removal followed by an
    // addition and the entry takes its place by its new kind.
    if (replaces)
        AllianceRemove(index);
    auto* entry = new AllianceEntry{guildId, Word(record, 28), kind, {}};
    std::memcpy(entry->key, key, GUILD_KEY_BYTES);
    if (kind == GUILD_ALLIANCE_LEADER) {
        // The own entry is withdrawn from the interface but not deleted, so it can be announced
        // again once this leader goes. When one leader replaces another, AllianceRemove has just
        // announced it, and this takes it back.
        if (context->ownAllianceEntry)
            BroadcastWords(UI_MSG_GUILD_ALLIANCE_REMOVED, context->ownAllianceEntry->guildId);
        // GuildCliGetAllianceLeader and GuildCliGetAllianceFaction look for the leader at index 0.
        context->alliance.Insert(0, entry);
    } else {
        context->alliance.Add(entry);
    }
    Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, entry);
    guild->flags |= GUILD_FLAG_ALLIED;
    return true;
}

bool Recv279(const void* record, void*) {
    const uint8_t* key = Bytes(record, 4);
    if (Guild* guild = FindByKey(key))
        guild->flags &= ~GUILD_FLAG_ALLIED;
    GuildCliContext* context = Context();
    uint32_t index = 0;
    AllianceEntry* entry = AllianceFindKey(key, &index);
    // The own guild may be known by its stand-alone entry's key even when the list has no entry
    // for it.
    const bool own =
        context->ownAllianceEntry && !std::memcmp(context->ownAllianceEntry->key, key, GUILD_KEY_BYTES);
    if (!entry && !own)
        return true;
    // When the own guild is the one that leaves, the whole list goes, not one entry. The own entry
    // stays and is announced again after the clearing message, so the interface ends with the
    // alliance of one.
    if (own || (entry && entry->guildId && entry->guildId == context->ownGuildId)) {
        for (AllianceEntry* each : context->alliance)
            delete each;
        context->alliance.Destroy();
        Broadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, nullptr);
        if (context->ownAllianceEntry)
            Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, context->ownAllianceEntry);
        return true;
    }
    AllianceRemove(index);
    return true;
}

// ---- Listing ----

bool Recv282(const void* record, void*) {
    GuildListingTable& listing = Context()->listing;
    if (!listing.complete && listing.entries.Count() >= GUILD_LISTINGS_MAX)
        return CliMsgBad(record, "listing past its limit");
    // Rows collect until Recv283 marks the listing complete. The first row after that starts a new
    // one, so the finished listing stays readable until then. The limit above applies while rows
    // are being collected, as a restart empties the array anyway.
    if (listing.complete) {
        listing.entries.Clear();
        listing.factionCounts[0] = listing.factionCounts[1] = 0;
        listing.complete = 0;
    }
    Listing entry = {};
    entry.key = Word(record, 4);
    entry.value = Word(record, 8);
    entry.faction = Word(record, 12);
    entry.number = Word(record, 16);
    CliMsgName(record, 20, GUILD_NAME_CHARS, entry.name, GUILD_NAME_CHARS);
    CliMsgName(record, 84, GUILD_TAG_CHARS, entry.tag, 5);
    for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
        entry.cape[i] = Word(record, 96 + 4 * i);
    listing.entries.Add(entry);
    // Factions past the two counters are kept in the entry and counted nowhere.
    if (entry.faction < 2)
        ++listing.factionCounts[entry.faction];
    return true;
}

bool Recv283(const void* record, void*) {
    GuildListingTable& listing = Context()->listing;
    listing.listingValue = Word(record, 4);
    listing.complete = 1;
    listing.listingByte = Word(record, 8);
    // Rows may arrive in any order, while GuildCliFindListing searches by halves and needs them
    // sorted by key. Sorting comes before the broadcast so that listeners can look maps up at
    // once.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Listing& a, const Listing& b) { return a.key < b.key; });
    Broadcast(UI_MSG_GUILD_LISTING_DONE, nullptr);
    return true;
}

}  // namespace GuildClient

using namespace GuildClient;

uint32_t GuildCliGetOwnGuildId() {
    return Context()->ownGuildId;
}
const uint8_t* GuildCliGetOwnGuildData() {
    return Context()->ownGuildKey;
}
uint32_t GuildCliGetPlayerRank() {
    return Context()->playerRank;
}
const char16_t* GuildCliGetPlayerName() {
    const char16_t* name = Context()->playerName;
    return name[0] ? name : nullptr;
}
const char16_t* GuildCliGetGuildName(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->name : nullptr;
}
const char16_t* GuildCliGetGuildTag(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->tag : nullptr;
}
uint32_t GuildCliGetGuildStatus(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->status : 0;
}
// Null for an unknown guild and also for a known one whose status is below GUILD_STATUS_CAPE, even
// though its cape words are stored.
const uint32_t* GuildCliGetGuildCape(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild && guild->status >= GUILD_STATUS_CAPE ? guild->cape : nullptr;
}
// Both results are written on every call, with GUILD_FACTION_NONE and 0 for an unknown guild;
// neither pointer may be null.
void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* points) {
    const Guild* guild = GuildFind(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}
uint32_t GuildCliGetGuildInfoValue1(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->infoValue1 : 0;
}
uint32_t GuildCliGetGuildInfoValue2(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->infoValue2 : 0;
}
uint32_t GuildCliGetGuildInfoValue3(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->infoValue3 : 0;
}
uint32_t GuildCliGetGuildTerritory(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild ? guild->territory : GUILD_TERRITORY_NONE;
}
bool GuildCliIsGuildAllied(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_ALLIED);
}
bool GuildCliIsGuildFlag4(uint32_t guildId) {
    const Guild* guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_4);
}
uint32_t GuildCliGetHallMapId() {
    const Guild* guild = GuildFind(0);
    return guild && guild->status >= GUILD_STATUS_HALL ? Context()->hallMapId : GUILD_MAP_NONE;
}
uint32_t GuildCliGetFlaggedGuild() {
    return Context()->table.flaggedGuildId;
}
uint32_t GuildCliGetHallGuildId() {
    return GuildCliGetFlaggedGuild();
}
uint32_t GuildCliGetAllianceLeader() {
    GuildCliContext* context = Context();
    // The list counts as led when its first entry has the leader kind. Otherwise the own entry
    // answers, and 0 means there is no alliance.
    if (context->alliance.Count() && context->alliance[0]->kind == GUILD_ALLIANCE_LEADER)
        return context->alliance[0]->guildId;
    return context->ownAllianceEntry ? context->ownAllianceEntry->guildId : 0;
}
bool GuildCliIsAllianceLeader() {
    GuildCliContext* context = Context();
    // The test of ownGuildId keeps a missing guild from equalling a missing leader, as both are 0.
    return context->ownGuildId && context->playerRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeader() == context->ownGuildId;
}
const uint8_t* GuildCliGetAllianceKey(uint32_t guildId) {
    const AllianceEntry* entry = AllianceFindGuild(guildId);
    return entry ? entry->key : nullptr;
}
uint32_t GuildCliGetAllianceKind(uint32_t guildId) {
    const AllianceEntry* entry = AllianceFindGuild(guildId);
    return entry ? entry->kind : 0;
}
// The guild records the client holds, by id: each record's name once.
const char16_t* GuildCliEnumGuildNames(uint32_t* iterator) {
    const TArray<Guild*>& guilds = Context()->table.guilds;
    while (*iterator < guilds.Count()) {
        // The iterator starts at 0 and is left one past the slot returned. With slots null, A,
        // null, B the calls give A with iterator 2, B with 4, then null.
        const Guild* guild = guilds[(*iterator)++];
        if (guild)
            return guild->name;
    }
    return nullptr;
}
const AllianceEntry* GuildCliNextAllianceEntry(const AllianceEntry* entry) {
    GuildCliContext* context = Context();
    const TArray<AllianceEntry*>& alliance = context->alliance;
    // Null starts the walk. The own entry is returned when the list is empty and has no successor,
    // so that walk has one step.
    if (!entry)
        return alliance.Count() ? alliance[0] : context->ownAllianceEntry;
    // Comparing i + 1 with the count avoids subtracting from an empty list's unsigned count. The
    // last entry is not tested and falls through to null, which ends the walk.
    for (uint32_t i = 0; i + 1 < alliance.Count(); ++i)
        if (alliance[i] == entry)
            return alliance[i + 1];
    return nullptr;
}
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    GuildCliContext* context = Context();
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    // Without a list the own entry's guild speaks for the alliance, if its record is known.
    if (!context->alliance.Count()) {
        if (context->ownAllianceEntry)
            if (const Guild* guild = GuildFind(context->ownAllianceEntry->guildId)) {
                *faction = guild->faction;
                *points = guild->factionPoints;
            }
        return;
    }
    const Guild* leader = GuildFind(context->alliance[0]->guildId);
    if (!leader)
        return;
    *faction = leader->faction;
    for (const AllianceEntry* entry : context->alliance) {
        // Entries of kind 1 or lower add nothing, nor do guilds of another faction. If two counted
        // guilds share the leader's faction with 300 and 200 points and a third has 400 in
        // another, the sum is 500.
        const Guild* guild = entry->kind > 1 ? GuildFind(entry->guildId) : nullptr;
        if (guild && guild->faction == leader->faction)
            *points += guild->factionPoints;
    }
}
const Listing* GuildCliFindListing(uint32_t mapId) {
    const TArray<Listing>& entries = Context()->listing.entries;
    // Finds the first key not below mapId. With keys 10, 20 and 30, asking for 20 finds it, 25
    // lands on 30 and fails the equality test, and 40 lands on the end, which must be tested
    // before it is read.
    const Listing* found = std::lower_bound(entries.begin(), entries.end(), mapId,
                                            [](const Listing& a, uint32_t key) { return a.key < key; });
    return found != entries.end() && found->key == mapId ? found : nullptr;
}
uint32_t GuildCliGetListingByte() {
    return Context()->listing.listingByte;
}
uint32_t GuildCliGetListingCount(uint32_t faction) {
    // There are two counters; any other faction value, including those Recv282 leaves uncounted,
    // gives 0.
    return faction < 2 ? Context()->listing.factionCounts[faction] : 0;
}
// The alliance entries outlive the guild records, but their ids would name records about to be
// freed, so they are zeroed. The keys stay, and RecvInfo uses them to fill in the ids when the
// guilds are sent again.
void GuildCliReset() {
    GuildCliContext* context = Context();
    context->ownGuildId = 0;
    context->playerRank = 0;
    for (AllianceEntry* entry : context->alliance)
        entry->guildId = 0;
    if (context->ownAllianceEntry)
        context->ownAllianceEntry->guildId = 0;
    GuildsRelease();
}
// Forgets who the player is in guild terms but, unlike GuildCliReset, leaves the guild records and
// alliance ids as they are.
void GuildCliOnGameLinkUp() {
    Context()->ownGuildId = 0;
    Context()->playerRank = 0;
}
