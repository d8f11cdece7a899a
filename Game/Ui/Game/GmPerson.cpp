// Pending person notifications, merged per (type, character) for two seconds.
#include "Game/Ui/Game/GmPerson.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <new>

namespace {

// Keeps friend and guild notifications in a singly linked list under one context, counts each node
// down and hands it to the dispatch hook when due. The four notify calls go through PersonNotify,
// which finds or appends a node and fills one of its two name fields, so a friend event and a
// guild event about the same character can share a node. The context must exist before notifying,
// updating, resetting or destroying; the two pending queries also work without it and report
// nothing.
struct PersonNode {
    uint32_t type;
    float secondsUntilDispatch;
    TArray<char16_t> characterName{128};
    TArray<char16_t> friendName{128};
    TArray<char16_t> guildMemberName{128};
    PersonNode* next;
};

struct PersonContext {
    PersonNode* head;
};

PersonContext* s_personContext;
void (*s_personDispatchHook)(const PersonPending&);

const char16_t* PersonText(const TArray<char16_t>& text) {
    return text.Count() ? text.Ptr() : u"";
}

// The stored count includes the terminator: empty text has a count of 1, "Ann" has 4.
// PersonDispatch relies on this when it takes a count above 1 as a name that is not empty.
void PersonAssign(TArray<char16_t>* to, const char16_t* text) {
    to->Assign(text, StrLen(text) + 1);
}

// Nodes are built by placement new in MemAlloc memory, so the destructor has to be called by hand
// before the block is given back.
void PersonFree(PersonNode* node) {
    node->~PersonNode();
    MemFree(node);
}

void PersonFreeAll() {
    PersonNode* node = s_personContext->head;
    s_personContext->head = nullptr;
    while (node) {
        PersonNode* next = node->next;
        PersonFree(node);
        node = next;
    }
}

// Walks the links rather than the nodes, so that without a match link is the null tail pointer and
// the new node is appended there, keeping the list oldest first. The name compare ignores case.
// Online and offline events for one character stay two nodes, as the type differs.
PersonNode* PersonFindOrAdd(uint32_t type, const char16_t* characterName) {
    PersonNode** link = &s_personContext->head;
    for (; *link; link = &(*link)->next)
        if ((*link)->type == type && !StrCmpI(PersonText((*link)->characterName), characterName, 0xFFFFFFFFu))
            return *link;
    auto* node = new (MemAlloc(sizeof(PersonNode), 0, __FILE__, __LINE__)) PersonNode{};
    node->type = type;
    node->secondsUntilDispatch = PERSON_DISPATCH_SECONDS;
    PersonAssign(&node->characterName, characterName);
    *link = node;
    return node;
}

PersonPending PersonView(const PersonNode& node) {
    return {node.type, node.secondsUntilDispatch, PersonText(node.characterName), PersonText(node.friendName),
            PersonText(node.guildMemberName)};
}

// Nothing is shown for either type yet; the hook lets the game view and tests see what is due.
void PersonDispatch(const PersonNode& node) {
    ASSERT(node.type < NOTIFICATION_TYPES);
    ASSERT(node.secondsUntilDispatch <= 0.0f);
    ASSERT(node.characterName.Count() > 1);
    // The view points into the node's arrays, which PersonUpdate frees right afterwards, so a hook
    // that keeps the text must copy it.
    if (s_personDispatchHook)
        s_personDispatchHook(PersonView(node));
}

// An empty character name would leave a notification no one can be told about: refused here, so
// that it never reaches dispatch.
bool PersonAccept(const char16_t* characterName, const char* operation) {
    ASSERT(s_personContext);
    if (characterName && characterName[0])
        return true;
    LogMsg(LOG_ERROR, "Person: %s without a character name ignored", operation);
    return false;
}

void PersonNotify(uint32_t type, bool guild, const char16_t* name, const char16_t* characterName,
                  const char* operation) {
    if (!PersonAccept(characterName, operation))
        return;
    PersonNode* node = PersonFindOrAdd(type, characterName);
    PersonAssign(guild ? &node->guildMemberName : &node->friendName, name ? name : u"");
}

}  // namespace

void PersonContextCreate() {
    ASSERT(!s_personContext);
    s_personContext = new (MemAlloc(sizeof(PersonContext), 0, __FILE__, __LINE__)) PersonContext{};
}

void PersonContextReset() {
    ASSERT(s_personContext);
    PersonFreeAll();
}

void PersonContextDestroy() {
    ASSERT(s_personContext);
    PersonFreeAll();
    MemFree(s_personContext);
    s_personContext = nullptr;
}

bool PersonContextExists() {
    return s_personContext != nullptr;
}

void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName) {
    PersonNotify(PERSON_NOTIFICATION_OFFLINE, false, friendName, characterName, "friend offline");
}

void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName) {
    PersonNotify(PERSON_NOTIFICATION_ONLINE, false, friendName, characterName, "friend online");
}

void PersonNotifyGuildMemberOffline(const char16_t* memberName, const char16_t* characterName) {
    PersonNotify(PERSON_NOTIFICATION_OFFLINE, true, memberName, characterName, "guild member offline");
}

void PersonNotifyGuildMemberOnline(const char16_t* memberName, const char16_t* characterName) {
    PersonNotify(PERSON_NOTIFICATION_ONLINE, true, memberName, characterName, "guild member online");
}

void PersonUpdate(float elapsedSeconds) {
    ASSERT(s_personContext);
    PersonNode** link = &s_personContext->head;
    // A due node is unlinked before dispatch, so a hook that asks for the pending count no longer
    // finds it. Updates of 0.5 take a node through 1.5, 1.0 and 0.5 to 0.0, where it is
    // dispatched, as zero counts as due.
    while (PersonNode* node = *link) {
        node->secondsUntilDispatch -= elapsedSeconds;
        if (node->secondsUntilDispatch > 0.0f) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        PersonDispatch(*node);
        PersonFree(node);
    }
}

uint32_t PersonGetPendingCount() {
    uint32_t count = 0;
    for (const PersonNode* node = s_personContext ? s_personContext->head : nullptr; node; node = node->next)
        ++count;
    return count;
}

bool PersonGetPending(uint32_t index, PersonPending* out) {
    // Index 2 is tested as 2, 1, 0 and so matches the third node. Past the end, out is left
    // untouched.
    for (const PersonNode* node = s_personContext ? s_personContext->head : nullptr; node; node = node->next)
        if (index-- == 0) {
            *out = PersonView(*node);
            return true;
        }
    return false;
}

void PersonSetDispatchHook(void (*hook)(const PersonPending& notification)) {
    s_personDispatchHook = hook;
}
