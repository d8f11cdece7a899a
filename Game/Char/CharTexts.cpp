// Texts the server sends in chunks (a message text and a dialog text), the account name record,
// hints, quest notices and the preferences the server sets. A coded text from the server is
// checked before anything reads it; texts from players on the ignore list are dropped.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Game/Cli/Cli.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace {

// CharCliRecvPrefs stores the value the server sent under 33 and the fixed PREF_SERVER_KIND under
// 34, so the two are written as a pair.
constexpr uint32_t PREF_VALUE_SERVER = 33;
constexpr uint32_t PREF_VALUE_SERVER_KIND = 34;
constexpr uint32_t PREF_SERVER_KIND = 20;
// Both ends are included: the loop in CharCliRecvPrefs turns on flags 73, 74, 75, 76 and 77.
constexpr uint32_t PREF_FLAG_SERVER_FIRST = 73;
constexpr uint32_t PREF_FLAG_SERVER_LAST = 77;
constexpr uint32_t APPEARANCE_SLOT_MARKED = 6;

// record.name points at the characters held by nameCopy, so each Set of nameCopy has to be
// followed by a new Get, and the name lives no longer than this object.
struct CharAcctNameRecord {
    CharAcctName record{};
    CCharString nameCopy;
};

// A dialogue option no window has taken yet, with its own copy of the label.
struct CharHeldOption {
    uint32_t kind = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    TArray<char16_t> text;
    // Tells a null label from an empty one: an empty label still has its terminator in text and
    // sets this to true.
    bool hasText = false;
};

// Each text buffer is either empty (count 0) or ends in one terminator that is part of its count;
// Append relies on this. The chunk receivers fill the buffers and the message that uses the
// finished text empties them.
struct CharTextsState {
    TArray<char16_t> msgText{128};
    TArray<char16_t> dialogText{128};
    TArray<CharHeldOption> heldOptions;
    // Owned here. Null means that the server has not made the record yet, which is what
    // CharCliRecvAcctName tests.
    CharAcctNameRecord* acctNameData = nullptr;
    ~CharTextsState() { delete acctNameData; }
};

// The pointer must become null after the delete, because the destructor deletes it again and the
// account functions take a non-null pointer for a live record.
void TextsReset(CharCliContext*, CharTextsState* state) {
    state->msgText.Clear();
    state->dialogText.Clear();
    state->heldOptions.Clear();
    delete state->acctNameData;
    state->acctNameData = nullptr;
}
using TextsPart = TCharCliPart<CharTextsState, CHAR_PART_TEXTS, TextsReset>;
// The initializer registers the part before main uses it; the flag itself is never read.
[[maybe_unused]] const bool s_textsRegistered = TextsPart::Register();

// The chunk's characters replace the buffer's terminator. A text that would grow past the limit is
// refused and the buffer starts over.
bool Append(uint32_t msgId, TArray<char16_t>* buffer, const char16_t* text) {
    // Example: a buffer holding "ab" has count 3. It drops to 2 here, the chunk "cd" makes it 4,
    // and the new terminator makes it 5.
    if (buffer->Count())
        buffer->SetCountFewer(buffer->Count() - 1);
    uint32_t chars = 0;
    while (text[chars])
        ++chars;
    // The limit includes the terminator: 10 characters held and a chunk of 5 are tested as 16.
    if (buffer->Count() + chars + 1 > CHAR_MAX_TEXT_CHARS) {
        buffer->Clear();
        return CharCliFail(msgId, "server text past the limit");
    }
    buffer->Append(text, chars);
    buffer->Add(0);
    return true;
}

// The message text when it is a valid coded string; otherwise logged, the buffer emptied and null.
// An empty buffer has no text to validate and counts as invalid.
CodedString ValidText(CharTextsState* state) {
    // The count is tested first so that an empty buffer is never handed to the validator. The
    // result points into msgText, so callers clear the buffer only after their broadcast.
    if (state->msgText.Count() && TextValidateCoded(state->msgText.Ptr()))
        return state->msgText.Ptr();
    LogMsg(LOG_ERROR, "Invalid coded string received from server");
    state->msgText.Clear();
    return nullptr;
}

// A null name or a missing isIgnored hook counts as not ignored.
bool Ignored(const char16_t* name) {
    return name && CharCliLookup().isIgnored && CharCliLookup().isIgnored(name);
}

bool PlayerInTable(uint32_t playerId) {
    return playerId < CharCliGetContext()->playerArray.Count();
}

// Id 0 and ids outside the player table have no name to look up and are never ignored.
bool PlayerIgnored(uint32_t playerId) {
    return playerId && PlayerInTable(playerId) && Ignored(CharCliPlayerGetCharName(playerId));
}

// Expects text that ValidText has accepted; the callers test for null before they convert.
CodedString Convert(CodedString text) {
    return TextConvertCoded(text, TEXT_PARAM_NAME1, TEXT_PARAM_NAME1 + 2, CharCliPlayerGetName);
}

// The limit itself is a legal id; only larger ones are reported.
bool PlayerIdOk(uint32_t msgId, uint32_t playerId) {
    return playerId <= CHAR_MAX_PLAYER_ID || CharCliFail(msgId, "player id past the limit");
}

void FaceControlled(AgentId agent) {
    if (CharCliChar* controlled = CharCliGetContext()->playerControlledChar)
        controlled->FaceAgent(agent);
}

}  // namespace

// Null until the record exists. The caller does not own the result, which a reset deletes.
const CharAcctName* CharCliGetAcctNameData() {
    const CharAcctNameRecord* data = TextsPart::Get()->acctNameData;
    return data ? &data->record : nullptr;
}

bool CharCliRecvTextChunk(const char16_t* text) {
    return Append(93, &TextsPart::Get()->msgText, text);
}

bool CharCliRecvDialogChunk(const char16_t* text) {
    return Append(128, &TextsPart::Get()->dialogText, text);
}

// Takes the text collected by CharCliRecvTextChunk. A text from an ignored player is dropped but
// still counts as handled; only an invalid text returns false.
bool CharCliRecvPlayerText(uint32_t playerId, uint32_t value) {
    CharTextsState* state = TextsPart::Get();
    CodedString text = ValidText(state);
    if (!text)
        return false;
    if (!PlayerIdOk(94, playerId) || PlayerIgnored(playerId)) {
        state->msgText.Clear();
        return true;
    }
    text = Convert(text);
    // Id 0 stands for the local player. The ignore test above ran on the id as sent, so such a
    // text is never dropped by it.
    const uint32_t sender = playerId ? playerId : CharCliGetContext()->localPlayerId;
    if (sender && PlayerInTable(sender)) {
        const CharInfo* summary = CharCliPlayerGetSummary(sender);
        const uint32_t marked =
            summary ? CharCliAppearanceGet(APPEARANCE_SLOT_MARKED, summary->appearance) : 0;
        // The suffix depends on the sender's appearance slot 6: nonzero gives the marked form,
        // while zero or a missing summary gives the plain one. A sender outside the table gets no
        // suffix.
        text = TextConcatId(text, marked ? CHAR_TEXT_SENDER_MARKED : CHAR_TEXT_SENDER_PLAIN);
    }
    const CharServerText notice{value, text, nullptr, nullptr, 0, 0};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &notice, nullptr);
    state->msgText.Clear();
    return true;
}

// Agents are not checked against the ignore list; the name is passed on as received.
bool CharCliRecvAgentText(AgentId agent, const char16_t* name, uint32_t value) {
    CharTextsState* state = TextsPart::Get();
    const CodedString text = ValidText(state);
    if (!text)
        return false;
    const CharServerText notice{value, Convert(text), name, nullptr, agent, 0};
    FrameBroadcastMsg(UI_MSG_COMM_AGENT, &notice, nullptr);
    state->msgText.Clear();
    return true;
}

bool CharCliRecvNamedText(const char16_t* name, const char16_t* tag, uint32_t value) {
    CharTextsState* state = TextsPart::Get();
    const CodedString text = ValidText(state);
    if (!text)
        return false;
    if (!Ignored(name)) {
        const CharServerText notice{value, Convert(text), name, tag, 0, 0};
        FrameBroadcastMsg(UI_MSG_COMM_NAMED, &notice, nullptr);
    }
    // Runs for ignored senders too, otherwise the next message's chunks would be appended to the
    // dropped text.
    state->msgText.Clear();
    return true;
}

bool CharCliRecvTextAboutPlayer(uint32_t playerId, uint32_t value) {
    CharTextsState* state = TextsPart::Get();
    const CodedString text = ValidText(state);
    if (!text)
        return false;
    if (!PlayerIdOk(97, playerId) || PlayerIgnored(playerId)) {
        state->msgText.Clear();
        return true;
    }
    // The player id travels in the field that CharCliRecvAgentText uses for the agent.
    const CharServerText notice{value, Convert(text), nullptr, nullptr, playerId, 0};
    FrameBroadcastMsg(UI_MSG_COMM_ABOUT_PLAYER, &notice, nullptr);
    state->msgText.Clear();
    return true;
}

// The server may send a dialogue's options before the dialogue that opens its window: every option
// is held until a window takes it, and the next window starts with those still held.
void CharCliPostGadgetNotice(const CharGadgetNotice& notice) {
    CharTextsState* state = TextsPart::Get();
    // The entry is filled completely before the broadcast, since a listener may read the held
    // options or clear them.
    CharHeldOption& held = *state->heldOptions.New(1);
    held.kind = notice.kind;
    held.value = notice.value;
    held.value2 = notice.value2;
    held.hasText = notice.text != nullptr;
    if (notice.text) {
        uint32_t length = 0;
        while (notice.text[length])
            ++length;
        // One more than the length, so that the terminator is copied too.
        held.text.Append(notice.text, length + 1);
    }
    FrameBroadcastMsg(UI_MSG_GADGET_NOTICE, &notice, nullptr);
}

// A dialogue window made outside a game (no character client on this thread) finds nothing held.
uint32_t CharCliDialogHeldOptionCount() {
    if (!PropGet(PROP_SLOT_CHAR))
        return 0;
    return TextsPart::Get()->heldOptions.Count();
}

// The label in the result points into the held option and is valid only until the options are
// cleared or another is added.
CharGadgetNotice CharCliDialogHeldOption(uint32_t index) {
    const TArray<CharHeldOption>& held = TextsPart::Get()->heldOptions;
    if (index >= held.Count())
        AssertFailed("index < heldOptions.Count()", __FILE__, __LINE__);
    const CharHeldOption& option = held[index];
    return {option.kind, option.hasText ? option.text.Ptr() : nullptr, option.value, option.value2};
}

// Called once a window has taken the options; without it the next window would start with the same
// ones again.
void CharCliDialogOptionsTaken() {
    if (PropGet(PROP_SLOT_CHAR))
        TextsPart::Get()->heldOptions.Clear();
}

bool CharCliRecvDialogText(AgentId agent) {
    CharTextsState* state = TextsPart::Get();
    FaceControlled(agent);
    // An empty buffer gives a null text, which marks the end of the dialogue. A single empty chunk
    // is different: it leaves a terminator, so the count is 1 and the text is not null.
    const CharDialogNotice notice{1, agent, state->dialogText.Count() ? state->dialogText.Ptr() : nullptr};
    FrameBroadcastMsg(UI_MSG_GADGET_LONG_TEXT, &notice, nullptr);
    // A dialogue that ends leaves no window for options still held.
    if (!notice.text)
        state->heldOptions.Clear();
    state->dialogText.Clear();
    return true;
}

// The record is made once; a second message is refused until a reset deletes the first. Renames
// and new values go through the two functions below.
bool CharCliRecvAcctName(const char16_t* name, const uint32_t values[6]) {
    CharTextsState* state = TextsPart::Get();
    if (state->acctNameData)
        return CharCliFail(48, "account name record already made");
    auto* data = new CharAcctNameRecord;
    data->nameCopy.Set(name);
    data->record.name = data->nameCopy.Get();
    for (uint32_t i = 0; i < 6; ++i)
        data->record.values[i] = values[i];
    // Stored before the broadcast so that a listener calling CharCliGetAcctNameData already finds
    // it.
    state->acctNameData = data;
    FrameBroadcastMsg(UI_MSG_ACCT_NAME_CREATED, &data->record, nullptr);
    return true;
}

bool CharCliRecvAcctRename(const char16_t* name) {
    CharAcctNameRecord* data = TextsPart::Get()->acctNameData;
    if (!data)
        return CharCliFail(49, "no account name record");
    data->nameCopy.Set(name);
    // Fetched again because Set may have moved the characters.
    data->record.name = data->nameCopy.Get();
    FrameBroadcastMsg(UI_MSG_ACCT_NAME_RENAMED, &data->record, nullptr);
    return true;
}

bool CharCliRecvAcctValues(const uint32_t values[6]) {
    CharAcctNameRecord* data = TextsPart::Get()->acctNameData;
    if (!data)
        return CharCliFail(50, "no account name record");
    for (uint32_t i = 0; i < 6; ++i)
        data->record.values[i] = values[i];
    FrameBroadcastMsg(UI_MSG_ACCT_NAME_VALUES, &data->record, nullptr);
    return true;
}

bool CharCliRecvHint(uint32_t hintId, const char16_t* const a[3], uint32_t seconds, const uint32_t b[4]) {
    // Ids with the client bit are the interface's own hints.
    if (hintId & CHAR_HINT_ID_BIT_CLIENT)
        return CharCliFail(122, "hint id of the interface's own");
    // The duration is scaled by 1000 with 500 added, so 3 seconds become 3500. The last value of b
    // follows it, apart from the other three.
    const CharHintNotice notice{hintId, a[0], a[1], a[2], b[0], b[1], b[2], seconds * 1000 + 500, b[3]};
    FrameBroadcastMsg(UI_MSG_HINT, &notice, nullptr);
    return true;
}

// Three zeros mean no entry: the count is 0 and the pointer null. The values are stored in the
// order a, c, b. The entry lives on the stack, so listeners can use it only during the broadcast.
bool CharCliRecvQuestNotice(uint32_t msgId, uint32_t a, uint32_t b, uint32_t c) {
    const CharQuestEntry entry{4, {a, c, b}};
    const bool any = a || b || c;
    const CharQuestNotice notice{0, any ? 1u : 0u, any ? &entry : nullptr, {0, 0}};
    FrameBroadcastMsg(msgId == 78 ? UI_MSG_QUEST_NOTICE_A : UI_MSG_QUEST_NOTICE_B, &notice, nullptr);
    return true;
}

bool CharCliRecvQuestFlagsNotice(uint32_t flags1, uint32_t flags2, uint32_t a, uint32_t b, uint32_t c) {
    const CharQuestEntry entry{4, {a, c, b}};
    // Here b alone does not make an entry: a = 0, b = 5, c = 0 sends a count of 0.
    const bool any = a || c;
    // Only the two low bits of each flag word are kept, the second word first: flags1 = 6 and
    // flags2 = 5 give {1, 2}.
    const CharQuestNotice notice{0, any ? 1u : 0u, any ? &entry : nullptr, {flags2 & 3, flags1 & 3}};
    FrameBroadcastMsg(UI_MSG_QUEST_NOTICE_FLAGS, &notice, nullptr);
    return true;
}

// No bytes is no blob: the preferences take a null pointer with a zero count.
bool CharCliRecvCharPrefs(uint32_t bytes, const void* data) {
    if (CharCliLookup().prefLoadChar)
        CharCliLookup().prefLoadChar(bytes, bytes ? data : nullptr);
    return true;
}

bool CharCliRecvPrefs(AgentId agent, uint32_t value) {
    const CharCliLookupHooks& lookup = CharCliLookup();
    if (lookup.prefSetValue) {
        lookup.prefSetValue(PREF_VALUE_SERVER, value);
        lookup.prefSetValue(PREF_VALUE_SERVER_KIND, PREF_SERVER_KIND);
    }
    if (lookup.prefSetFlag)
        for (uint32_t flag = PREF_FLAG_SERVER_FIRST; flag <= PREF_FLAG_SERVER_LAST; ++flag)
            lookup.prefSetFlag(flag, true);
    // The number itself is sent in the pointer argument, so listeners must not dereference it; the
    // message after it passes the address of the agent id.
    FrameBroadcastMsg(UI_MSG_PREFS_SERVER_VALUE, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    FrameBroadcastMsg(UI_MSG_SKILL_BAR_CHANGED, &agent, nullptr);
    return true;
}
