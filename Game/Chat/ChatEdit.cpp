// The chat edit line's state that outlives the chat window: sent-line history with its recall
// cursor, recent whisper partners, the two unfinished texts and the completion names.
#include "Game/Chat/Chat.h"
#include "Game/Chat/ChatInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>
#include <utility>

namespace {

// Holds one state, s_edit, that the public functions below read and change. Sent lines enter
// through ChatEditAddHistory and come back through ChatEditHistoryOlder and ChatEditHistoryNewer,
// which share a cursor that ChatEditHistoryReset detaches. The name set is derived data:
// RebuildNameSet gathers it afresh from the player, the partners, the party, friends and guild,
// and broadcasts it when it differs from the last one. ChatEditStart has to run before a fragment
// is read, because the getters assert that a text was stored.
constexpr uint32_t PARTY_MEMBER_LISTED = 0x01;
// Names longer than this are cut before they are offered for completion.
constexpr uint32_t NAME_CHARS = 64;

// The text is kept with its terminator, so a stored fragment has a count of at least 1 and a count
// of 0 means nothing is stored.
struct Fragment {
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
};

// The history is oldest first. The cursor stands between entries: cursorPos entries precede it.
struct EditState {
    TArray<char16_t*> history;
    // While this is false cursorPos is stale, and AttachCursor has to place it before it is used.
    bool cursorAttached = false;
    uint32_t cursorPos = 0;
    const char16_t* remembered = nullptr;  // one of the history's lines
    TArray<char16_t*> partners;            // most recent first
    Fragment message;
    Fragment whisperName;
    // Zero-terminated coded texts back to back, the player's own name first. It keeps its last
    // content while namesEnabled is false.
    TArray<char16_t> nameSet;
    bool namesEnabled = false;
    bool notifyRegistered = false;

    // The arrays hold bare pointers, so their strings have to be freed by hand before the arrays
    // go.
    ~EditState() {
        FreeAll(&history);
        FreeAll(&partners);
    }
    static void FreeAll(TArray<char16_t*>* lines) {
        for (uint32_t i = 0; i < lines->Count(); ++i)
            MemFree((*lines)[i]);
        lines->Clear();
    }
};

EditState s_edit;

// The caller owns the copy and releases it with MemFree.
char16_t* CopyUserText(const char16_t* text) {
    char16_t* copy = StrDup(text);
    ChatStripControlChars(copy);
    return copy;
}

// Compares addresses, not characters, so that among equal lines the remembered one itself is
// found.
uint32_t IndexOf(const char16_t* entry) {
    for (uint32_t i = 0; i < s_edit.history.Count(); ++i) {
        if (s_edit.history[i] == entry)
            return i;
    }
    return 0xFFFFFFFF;
}

// Places the cursor just after the remembered line, or after the newest line when none is
// remembered. With three lines and the second remembered, cursorPos becomes 2: going older returns
// the second line again, going newer returns the third.
void AttachCursor() {
    if (s_edit.cursorAttached)
        return;
    const uint32_t index = s_edit.remembered ? IndexOf(s_edit.remembered) : 0xFFFFFFFF;
    s_edit.cursorPos = index != 0xFFFFFFFF ? index + 1 : s_edit.history.Count();
    s_edit.cursorAttached = true;
}

void AppendName(TArray<char16_t>* set, const char16_t* name) {
    char16_t clean[NAME_CHARS];
    StrCopy(clean, name, NAME_CHARS);
    ChatStripControlChars(clean);
    CodedString coded = TextEncode(CHAT_NAME_TEXT_ID, TEXT_PARAM_LITERAL1, clean, TEXT_PARAM_END);
    // The terminator is counted because it is what separates one name from the next in the packed
    // set.
    const uint32_t words = StrLen(coded) + 1;
    char16_t* dst = set->New(words);
    std::memcpy(dst, coded, words * sizeof(char16_t));
}

bool SameText(const char16_t* a, const char16_t* b) {
    return !StrCmp(a, b, 0xFFFFFFFF);
}

// Each source leaves out the player's own name, which is added once at the front. A name found in
// two other sources is listed twice.
void RebuildNameSet() {
    if (!s_edit.namesEnabled)
        return;
    // The previous set is kept aside so that the end of the function can tell whether anything
    // changed.
    TArray<char16_t> old;
    old = std::move(s_edit.nameSet);
    // A moved-from array is not relied on to be empty.
    s_edit.nameSet.Clear();
    TArray<char16_t>& set = s_edit.nameSet;
    const char16_t* own = GuildCliGetPlayerName();
    // SameText and AppendName both read this pointer, so it must not stay null.
    if (!own)
        own = u"";
    AppendName(&set, own);
    for (uint32_t i = 0; i < s_edit.partners.Count(); ++i) {
        if (!SameText(s_edit.partners[i], own))
            AppendName(&set, s_edit.partners[i]);
    }
    const uint32_t ownPlayer = MissionCliGetPlayerId();
    const uint32_t members = PartyCliGetMemberCount(0);
    for (uint32_t i = 0; i < members; ++i) {
        const PartyClient::Player* member = PartyCliGetMember(0, i);
        ASSERT(member);
        if (!(member->flags & PARTY_MEMBER_LISTED) || member->playerId == ownPlayer)
            continue;
        const char16_t* name = CharCliPlayerGetCharName(member->playerId);
        if (!name)
            continue;
        char16_t cut[NAME_CHARS];
        ChatStripNameSuffix(cut, NAME_CHARS, name);
        AppendName(&set, cut);
    }
    uint32_t iterator = 0;
    while (const FriendRec* rec = FriendEnum(&iterator)) {
        if (rec->status && !SameText(rec->friendName, own))
            AppendName(&set, rec->friendName);
    }
    // The guild enumeration starts from 0 again; the friend loop has left its own position here.
    iterator = 0;
    while (const GuildClient::Member* member = GuildCliNextMember(&iterator)) {
        if (member->presence && !SameText(member->name, own))
            AppendName(&set, member->name);
    }
    // The counts are compared first, so memcmp runs on two sets of equal length, and it is skipped
    // when there is nothing to compare.
    const bool changed = old.Count() != set.Count() ||
                         (set.Count() && std::memcmp(old.Ptr(), set.Ptr(), set.Count() * sizeof(char16_t)));
    if (changed)
        FrameBroadcastMsg(UI_MSG_CHAT_NAME_SET, &s_edit.nameSet, nullptr);
}

void SetFragment(Fragment* fragment, const char16_t* text, uint32_t hadFocus) {
    const uint32_t chars = StrLen(text) + 1;
    fragment->text.SetCount(chars);
    std::memcpy(fragment->text.Ptr(), text, chars * sizeof(char16_t));
    ChatStripControlChars(fragment->text.Ptr());
    // Stripping shortens the text in place, so the count is cut to match: a text of three
    // characters with one removed goes from 4 units to 3, terminator included.
    fragment->text.SetCount(StrLen(fragment->text.Ptr()) + 1);
    fragment->hadFocus = hadFocus;
}

void GetFragment(const Fragment& fragment, TArray<char16_t>* outText, uint32_t* outHadFocus) {
    outText->SetCount(fragment.text.Count());
    std::memcpy(outText->Ptr(), fragment.text.Ptr(), fragment.text.Count() * sizeof(char16_t));
    *outHadFocus = fragment.hadFocus;
}

}  // namespace

// ---- History ----

void ChatEditAddHistory(const char16_t* text) {
    ASSERT(text);
    const uint32_t length = StrLen(text);
    ASSERT(length);
    // The line before the cursor is the one last recalled. It is read before an eviction below can
    // shift the history.
    s_edit.remembered =
        s_edit.cursorAttached && s_edit.cursorPos ? s_edit.history[s_edit.cursorPos - 1] : nullptr;
    // Sending a recalled line unchanged adds no entry. With a, b, c and b sent again, b stays
    // remembered, so after a reset recall starts at b.
    if (s_edit.remembered && SameText(s_edit.remembered, text))
        return;
    if (s_edit.history.Count() >= CHAT_HISTORY_LINES) {
        char16_t* oldest = s_edit.history[0];
        s_edit.history.DeleteOrdered(0);
        if (s_edit.remembered == oldest)
            s_edit.remembered = nullptr;
        MemFree(oldest);
        // Removing entry 0 moves the others down by one, and the cursor moves with them to stay
        // between the same two lines.
        if (s_edit.cursorAttached && s_edit.cursorPos)
            --s_edit.cursorPos;
    }
    s_edit.history.Add(CopyUserText(text));
    s_edit.remembered = s_edit.history[s_edit.history.Count() - 1];
}

// The first call after a reset returns the line before the freshly placed cursor; later calls step
// back first. At the oldest line the cursor stays at 1 and that line is returned again. The
// history keeps ownership of the returned text.
const char16_t* ChatEditHistoryOlder() {
    if (!s_edit.cursorAttached)
        AttachCursor();
    else if (s_edit.cursorPos >= 2)
        --s_edit.cursorPos;
    return s_edit.cursorPos ? s_edit.history[s_edit.cursorPos - 1] : nullptr;
}

const char16_t* ChatEditHistoryNewer() {
    AttachCursor();
    if (s_edit.cursorPos >= s_edit.history.Count())
        return nullptr;
    // Returns the line after the cursor and steps past it, so a following ChatEditHistoryOlder
    // steps back to the line before this one.
    return s_edit.history[s_edit.cursorPos++];
}

void ChatEditHistoryReset() {
    s_edit.cursorAttached = false;
}

uint32_t ChatEditGetHistoryCount() {
    return s_edit.history.Count();
}

// ---- Whisper partners ----

void ChatEditAddWhisperName(const char16_t* name) {
    ASSERT(name);
    if (!s_edit.namesEnabled)
        return;
    TArray<char16_t*>& partners = s_edit.partners;
    for (uint32_t i = 0; i < partners.Count(); ++i) {
        // A known partner only moves to the front. The set of names is the same, so no rebuild is
        // made, and the string changes place without being copied or freed.
        if (!StrCmp(partners[i], name, CHAT_PARTNER_COMPARE_CHARS)) {
            char16_t* entry = partners[i];
            partners.DeleteOrdered(i);
            partners.Insert(0, entry);
            return;
        }
    }
    if (partners.Count() < CHAT_WHISPER_PARTNERS) {
        partners.Insert(0, CopyUserText(name));
        RebuildNameSet();
        return;
    }
    // The list is full, so the least recent partner gives up its slot to the new name, which is
    // then moved to the front.
    const uint32_t last = partners.Count() - 1;
    MemFree(partners[last]);
    partners[last] = CopyUserText(name);
    RebuildNameSet();
    char16_t* entry = partners[last];
    partners.DeleteOrdered(last);
    partners.Insert(0, entry);
}

const char16_t* ChatEditGetLastWhisperName() {
    return s_edit.partners.Count() ? s_edit.partners[0] : nullptr;
}

// ---- Fragments ----

uint32_t ChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT(text);
    SetFragment(&s_edit.message, text, hadFocus);
    return hadFocus;
}

void ChatEditGetMessageFragment(TArray<char16_t>* outText, uint32_t* outHadFocus) {
    ASSERT(outText);
    ASSERT(outHadFocus);
    const TArray<char16_t>& s_fragmentMessage = s_edit.message.text;
    // Holds after ChatEditStart or a set call, but not after ChatEditClear alone.
    ASSERT(s_fragmentMessage.Count());
    GetFragment(s_edit.message, outText, outHadFocus);
}

uint32_t ChatEditSetWhisperNameFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT(text);
    SetFragment(&s_edit.whisperName, text, hadFocus);
    return hadFocus;
}

void ChatEditGetWhisperNameFragment(TArray<char16_t>* outText, uint32_t* outHadFocus) {
    ASSERT(outText);
    ASSERT(outHadFocus);
    const TArray<char16_t>& s_fragmentWhisperName = s_edit.whisperName.text;
    ASSERT(s_fragmentWhisperName.Count());
    GetFragment(s_edit.whisperName, outText, outHadFocus);
}

// ---- Name set ----

void ChatEditEnableNames() {
    s_edit.namesEnabled = true;
    RebuildNameSet();
}

// Stops rebuilding and the recording of partners; names already gathered stay until names are
// enabled again.
void ChatEditDisableNames() {
    s_edit.namesEnabled = false;
}

void ChatEditGetNameSet(TArray<char16_t>* outSet) {
    ASSERT(outSet);  // packedEncodedTextSet
    outSet->SetCount(s_edit.nameSet.Count());
    if (s_edit.nameSet.Count())
        std::memcpy(outSet->Ptr(), s_edit.nameSet.Ptr(), s_edit.nameSet.Count() * sizeof(char16_t));
}

// Serves changes that ChatEditOnGcNotify does not watch, such as party or guild members. It has no
// effect while names are disabled.
void ChatEditRefreshNames() {
    RebuildNameSet();
}

void ChatEditOnGcNotify(const EvtHeader* header, const void* payload) {
    if (header->id != EVENT_POSTED || header->bytes < sizeof(EvtPosted))
        return;
    EvtPosted posted;
    std::memcpy(&posted, payload, sizeof(posted));
    if (posted.postedId == FRIEND_NOTIFY_UPDATE || posted.postedId == FRIEND_NOTIFY_STATUS)
        RebuildNameSet();
}

// ---- Reset ----

void ChatEditClear() {
    EditState::FreeAll(&s_edit.partners);
    s_edit.cursorAttached = false;
    s_edit.cursorPos = 0;
    // The cursor and the remembered pointer refer to these lines, so they are reset together with
    // them.
    EditState::FreeAll(&s_edit.history);
    s_edit.remembered = nullptr;
    s_edit.message.text.Clear();
    s_edit.whisperName.text.Clear();
    // With names enabled this takes the freed partners out of the set and tells the listeners;
    // namesEnabled itself is left as it was.
    RebuildNameSet();
    if (s_edit.notifyRegistered) {
        EvtUnregister(EVENT_POSTED, ChatEditOnGcNotify);
        s_edit.notifyRegistered = false;
    }
}

void ChatEditStart() {
    // Clearing first also drops an earlier registration, so a second start does not register the
    // handler twice.
    ChatEditClear();
    EvtRegister(EVENT_POSTED, ChatEditOnGcNotify, 0);
    s_edit.notifyRegistered = true;
    ChatEditSetMessageFragment(u"", 0);
    ChatEditSetWhisperNameFragment(u"", 0);
}
