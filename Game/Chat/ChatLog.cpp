// The chat log: the last 512 lines shown in chat, the numbered dumps of it, and the reception of
// the game client's chat notifications (whispers held until the interface is ready, request
// results and notices), every resulting line posted through the communication client.
#include "Game/Chat/Chat.h"
#include "Game/Chat/ChatInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Sound/Sound.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/UiMsg.h"

#include <cstddef>
#include <cstring>

namespace {

// ---- Texts ----
constexpr TextId TEXT_LINE_BREAK = 2;
constexpr TextId TEXT_WHISPER = 1645;
constexpr TextId TEXT_NO_SUCH_PLAYER = 1917;
constexpr TextId TEXT_NOTICE_47 = 1925;
constexpr TextId TEXT_MESSAGE_ADDED = 1891;
constexpr TextId TEXT_REQUEST_OK = 1890;
constexpr TextId TEXT_MESSAGE_COUNT = 1892;
constexpr TextId TEXT_MESSAGES_FULL = 1926;
constexpr TextId TEXT_DUMP_WRITTEN = 37650;
constexpr TextId TEXT_DUMP_NO_NUMBER = 37651;

// ---- Notifications ----
constexpr uint32_t NOTIFY_WHISPER = 45;
constexpr uint32_t NOTIFY_RESULT = 46;
constexpr uint32_t NOTIFY_47 = 47;
constexpr uint32_t NOTIFY_MESSAGE_ADDED = 48;
constexpr uint32_t NOTIFY_49 = 49;
constexpr uint32_t NOTIFY_MESSAGE_COUNT = 50;
// The name starts after a 4-byte word and the text at 44, which leaves 40 bytes, or 20 UTF-16
// units, for the name.
constexpr uint32_t WHISPER_NAME_OFFSET = 4;
constexpr uint32_t WHISPER_TEXT_OFFSET = 44;
constexpr uint32_t RESULT_FIELD_CHARS = 512;
// Two fields of 512 units follow two 4-byte words: 8 + 1024 gives the text's offset 1032, and 1032
// + 1024 gives the full size 2056.
constexpr uint32_t RESULT_NAME_OFFSET = 8;
constexpr uint32_t RESULT_TEXT_OFFSET = 1032;
constexpr uint32_t RESULT_BYTES = 2056;
constexpr uint32_t TEXT49_OFFSET = 44;
constexpr uint32_t MESSAGE_KEY_BYTES = 16;
constexpr uint32_t MESSAGES_FULL_COUNT = 30;

constexpr uint32_t RESULT_NO_SUCH_PLAYER = 118;
constexpr uint32_t RESULT_WHISPER_SENT = 2;
constexpr uint32_t RESULT_RESUME_PORTAL = 123;
constexpr uint32_t RESULT_CHAR_NOTICE = 231;

constexpr uint32_t WHISPER_SOUND_FLAGS = 0x40;

// Allocated with room for the whole text after the header; text[1] only marks where it starts, so
// sizeof must not be used for the size.
struct LogEntry {
    uint32_t commType;
    uint64_t time;
    char16_t text[1];
};

// Variable in size like LogEntry, with the message running past the end of the declared array.
struct HeldWhisper {
    uint32_t word;
    char16_t name[CHAT_WHISPER_NAME_CHARS];
    char16_t message[1];
};

// The entry owns its name; tick is the time of that sender's latest whisper.
struct Whisperer {
    char16_t* name;
    uint32_t tick;
};

struct ChatLog {
    // The slot written next. Once the ring is full it is also the slot of the oldest line.
    uint32_t head = 0;
    // While 0, whispers are collected in s_pending. A new log starts this way, so nothing is
    // delivered before ChatLogResumeWhispers.
    uint32_t deliver = 0;
    LogEntry* ring[CHAT_LOG_LINES] = {};
    TArray<Whisperer> whisperers;  // oldest whisper first
    // Tells ChatLogDestroy whether there is a handler to unregister.
    bool registered = false;
};

ChatLog* s_log;
TArray<HeldWhisper*> s_pending;
TArray<char16_t> s_dumpBuffer;
// When set, it plays the whisper sound in place of SndPlay.
ChatSoundProc s_soundProc;

struct CommTypePref {
    uint32_t commType;
    uint32_t flag;
};
// Pairs a line type with the preference flag that hides it. Types 1 and 11 share flag 9; a type
// without a row cannot be hidden.
constexpr CommTypePref kCommTypePrefs[] = {{0, 4}, {1, 9}, {11, 9}, {3, 8}, {6, 6}, {9, 7}, {12, 10}};

void PlayWhisperSound() {
    char16_t path[3];
    MakeArchiveFilePath(CHAT_WHISPER_SOUND_FILE_ID, path);
    if (s_soundProc)
        s_soundProc(path, WHISPER_SOUND_FLAGS);
    else
        SndPlay(path, WHISPER_SOUND_FLAGS);
}

void Post(uint32_t commType, CodedString coded) {
    CommCliAddMessage(commType, coded);
}

// A wide string field of a notification, copied for use as a literal parameter: false when it is
// not terminated inside its field.
bool ReadField(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t chars, char16_t* out) {
    // Without this test the subtraction below would wrap to a huge count.
    if (offset > bytes)
        return false;
    const uint32_t available = (bytes - offset) / 2;
    // The terminator must lie within both the field and the received bytes. With 50 bytes and
    // offset 44, only 3 units are searched, whatever the field's size.
    const uint32_t limit = available < chars ? available : chars;
    for (uint32_t i = 0; i < limit; ++i) {
        char16_t c;
        // Copied bytewise because the field need not be aligned for a 16-bit read.
        std::memcpy(&c, data + offset + 2 * i, 2);
        out[i] = c;
        if (!c) {
            ChatStripControlChars(out);
            return true;
        }
    }
    // out then holds characters without a terminator and must not be used as a string.
    return false;
}

// Returns false so that a handler can log and reject a notification in one statement.
bool Refuse(uint32_t code, const char* reason) {
    LogMsg(LOG_ERROR, "Chat notification %u dropped: %s", code, reason);
    return false;
}

void FreeWhisperers(ChatLog* log) {
    for (uint32_t i = 0; i < log->whisperers.Count(); ++i)
        MemFree(log->whisperers[i].name);
    log->whisperers.Clear();
}

// Posts one whisper line unless the sender is filtered out. The preference is read here and not on
// arrival, so held whispers follow the setting in force when they are delivered.
void DeliverWhisper(const HeldWhisper& whisper) {
    const char16_t* name = whisper.name;
    if (PrefGetFlag(CHAT_PREF_FLAG_WHISPER_FILTER)) {
        bool accept = false;
        uint32_t index = 0;
        if (const uint32_t player = CharCliPlayerFindByName(name))
            accept = PartyCliFindMember(0, player, &index);
        if (!accept) {
            const FriendRec* rec = FriendFindByName(name);
            // With the whisper filter on, a sender outside the party needs a friend record of
            // category 1 or 3, or of category 4 while also being the trade partner.
            accept = rec && (rec->category == 1 || rec->category == 3 ||
                             (rec->category == 4 && TradeCliIsPartnerName(name)));
        }
        // A refused whisper leaves no trace: no sound, no partner entry and no line.
        if (!accept)
            return;
    }
    if (s_log) {
        const uint32_t now = TimeGetMs();
        TArray<Whisperer>& list = s_log->whisperers;
        // The list is ordered by tick, so expiry can stop at the first recent entry. The unsigned
        // difference stays right when the clock wraps: tick 0xFFFFFFFB and now 5 give 10.
        while (list.Count() && now - list[0].tick >= CHAT_WHISPER_QUIET_MS) {
            MemFree(list[0].name);
            list.DeleteOrdered(0);
        }
        uint32_t found = list.Count();
        for (uint32_t i = 0; i < list.Count(); ++i) {
            if (!StrCmp(list[i].name, name, 0xFFFFFFFF)) {
                found = i;
                break;
            }
        }
        Whisperer entry;
        // The sound plays only for a sender who is not on the list. Each whisper renews the tick,
        // so a sender who keeps writing within the quiet time is heard once.
        if (found == list.Count()) {
            entry.name = StrDup(name);
            PlayWhisperSound();
        } else {
            entry = list[found];
            // Takes out the slot but not the name, which entry still owns and carries to the end
            // of the list.
            list.DeleteOrdered(found);
        }
        entry.tick = now;
        // Adding at the end with the newest tick keeps the order that the expiry loop needs.
        list.Add(entry);
    }
    ChatEditAddWhisperName(name);
    Post(COMM_TYPE_WHISPER, TextEncode(TEXT_WHISPER, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_LITERAL2,
                                       whisper.message, TEXT_PARAM_END));
}

bool OnWhisper(const uint8_t* data, uint32_t bytes) {
    // 44 + 2 bytes leave room for at least the message's terminator, so textChars below is never
    // 0.
    if (bytes < WHISPER_TEXT_OFFSET + 2)
        return Refuse(NOTIFY_WHISPER, "shorter than a whisper");
    char16_t name[CHAT_WHISPER_NAME_CHARS];
    if (!ReadField(data, bytes, WHISPER_NAME_OFFSET, CHAT_WHISPER_NAME_CHARS, name))
        return Refuse(NOTIFY_WHISPER, "sender name not terminated");
    const uint32_t textChars = (bytes - WHISPER_TEXT_OFFSET) / 2;
    const size_t size = offsetof(HeldWhisper, message) + textChars * sizeof(char16_t);
    auto* whisper = static_cast<HeldWhisper*>(MemAlloc(size, 0, __FILE__, __LINE__));
    // The message is read straight into the allocation, which therefore has to be freed on a
    // refusal.
    if (!ReadField(data, bytes, WHISPER_TEXT_OFFSET, textChars, whisper->message)) {
        MemFree(whisper);
        return Refuse(NOTIFY_WHISPER, "message not terminated");
    }
    std::memcpy(&whisper->word, data, 4);
    // Has to come before the filter, which changes the local name in place.
    std::memcpy(whisper->name, name, sizeof(name));
    // The name is filtered only to learn whether it is suppressed; the sender keeps its own name.
    const uint32_t level = PrefGetChatFilterLevel();
    ChatFilterText(name, level);
    ChatFilterText(whisper->message, level);
    // The filter marks suppression by emptying the text. The whisper is dropped, but the result is
    // true because the notification was well formed.
    if (!name[0] || !whisper->message[0]) {
        MemFree(whisper);
        return true;
    }
    if (!s_log->deliver) {
        // The list owns the whisper from here on; ChatLogResumeWhispers or ChatLogDestroy frees
        // it.
        s_pending.Add(whisper);
        return true;
    }
    DeliverWhisper(*whisper);
    MemFree(whisper);
    return true;
}

bool OnResult(const uint8_t* data, uint32_t bytes) {
    if (bytes < RESULT_BYTES)
        return Refuse(NOTIFY_RESULT, "shorter than a request result");
    uint32_t result, number;
    std::memcpy(&result, data, 4);
    std::memcpy(&number, data + 4, 4);
    char16_t name[RESULT_FIELD_CHARS], text[RESULT_FIELD_CHARS];
    if (!ReadField(data, bytes, RESULT_NAME_OFFSET, RESULT_FIELD_CHARS, name) ||
        !ReadField(data, bytes, RESULT_TEXT_OFFSET, RESULT_FIELD_CHARS, text))
        return Refuse(NOTIFY_RESULT, "string not terminated");
    // Looked up before the switch because the common notice at the end needs it for each result
    // that breaks out.
    const TextId textId = CommCliGetErrorTextId(result);
    switch (result) {
        case RESULT_NO_SUCH_PLAYER:
            Post(COMM_TYPE_NOTICE,
                 TextEncode(TEXT_NO_SUCH_PLAYER, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END));
            ChatEditAddWhisperName(name);
            break;
        case RESULT_WHISPER_SENT:
            // The name of a player just written to becomes the most recent partner, as that of a
            // sender does.
            ChatEditAddWhisperName(name);
            break;
        case RESULT_RESUME_PORTAL:
            // This is the one result that returns early; the others go on to the common notice.
            GcLoginPortal(nullptr, nullptr, nullptr);
            return true;
        case RESULT_CHAR_NOTICE: {
            const uint32_t notice[3] = {0, 0, 1};
            FrameBroadcastMsg(UI_MSG_CHAR_NOTICE, notice, nullptr);
            break;
        }
        default:
            break;
    }
    Post(COMM_TYPE_NOTICE, TextEncode(textId, TEXT_PARAM_NUM1, number, TEXT_PARAM_LITERAL1, name,
                                      TEXT_PARAM_LITERAL2, text, TEXT_PARAM_END));
    return true;
}

bool OnMessageAdded(const uint8_t* data, uint32_t bytes) {
    if (bytes < MESSAGE_KEY_BYTES)
        return Refuse(NOTIFY_MESSAGE_ADDED, "shorter than a message key");
    uint8_t key[MESSAGE_KEY_BYTES];
    std::memcpy(key, data, sizeof(key));
    GcMessageInfo info;
    // A key that cannot be resolved gives no notice, yet is not treated as malformed.
    if (!GcGetMessageInfo(key, &info))
        return true;
    // One unit longer than the name and zero-filled, so that a first name of up to
    // CHAT_WHISPER_NAME_CHARS units is terminated even if its field is full.
    char16_t name[CHAT_WHISPER_NAME_CHARS + 1] = {};
    std::memcpy(name, info.firstName, sizeof(info.firstName));
    ChatStripControlChars(name);
    Post(COMM_TYPE_NOTICE, TextEncode(TEXT_MESSAGE_ADDED, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END));
    return true;
}

bool On49(const uint8_t* data, uint32_t bytes) {
    if (bytes < TEXT49_OFFSET + 2)
        return Refuse(NOTIFY_49, "shorter than its text");
    uint32_t result;
    std::memcpy(&result, data, 4);
    const uint32_t textChars = (bytes - TEXT49_OFFSET) / 2;
    TArray<char16_t> text;
    text.SetCount(textChars);
    if (!ReadField(data, bytes, TEXT49_OFFSET, textChars, text.Ptr()))
        return Refuse(NOTIFY_49, "text not terminated");
    // Zero stands for success and has a text of its own; other values take the matching error
    // text.
    const TextId textId = result ? CommCliGetErrorTextId(result) : TEXT_REQUEST_OK;
    Post(COMM_TYPE_NOTICE, TextEncode(textId, TEXT_PARAM_LITERAL1, text.Ptr(), TEXT_PARAM_END));
    return true;
}

// False means a malformed notification, which Refuse has logged. Codes not handled here give true.
bool OnNotify(uint32_t code, const uint8_t* data, uint32_t bytes) {
    uint32_t word = 0;
    switch (code) {
        case NOTIFY_WHISPER:
            return OnWhisper(data, bytes);
        case NOTIFY_RESULT:
            return OnResult(data, bytes);
        case NOTIFY_47:
            if (bytes < 4)
                return Refuse(code, "shorter than its word");
            std::memcpy(&word, data, 4);
            // A zero word is valid and simply produces no line.
            if (word)
                Post(COMM_TYPE_NOTICE_13, TextEncodeId(TEXT_NOTICE_47));
            return true;
        case NOTIFY_MESSAGE_ADDED:
            return OnMessageAdded(data, bytes);
        case NOTIFY_49:
            return On49(data, bytes);
        case NOTIFY_MESSAGE_COUNT:
            if (bytes < 4)
                return Refuse(code, "shorter than its count");
            std::memcpy(&word, data, 4);
            Post(COMM_TYPE_NOTICE, TextEncode(TEXT_MESSAGE_COUNT, TEXT_PARAM_NUM1, word, TEXT_PARAM_END));
            // The warning follows the count and does not replace it: 29 posts one line, 30 posts
            // two.
            if (word >= MESSAGES_FULL_COUNT)
                Post(COMM_TYPE_NOTICE, TextEncodeId(TEXT_MESSAGES_FULL));
            return true;
        default:
            return true;
    }
}

// An empty path is left alone, as a separator would turn it into the root.
void AddSeparator(char16_t* path, uint32_t chars) {
    const uint32_t length = StrLen(path);
    if (length && path[length - 1] != u'\\')
        StrCat(path, u"\\", chars);
}

// The ChatDumps folder below the player's data folder; false when it cannot be told.
bool DumpFolder(char16_t* out, uint32_t chars) {
    if (!InstallGetUserDataPath(out, chars))
        return false;
    AddSeparator(out, chars);
    StrCat(out, u"ChatDumps", chars);
    return true;
}

// A path as the player reads it in the chat: the system's form, so that the file can be found
// where the notice says, and free of control characters.
void ShownPath(const char16_t* path, char16_t* out, uint32_t chars) {
    OsPathForDisplay(path, out, chars);
    ChatStripControlChars(out);
}

}  // namespace

// ---- Lifecycle ----

void ChatStartup() {
    ChatLogCreate();
    ChatEditStart();
}

void ChatShutdown() {
    // Destroying the log first unregisters the handler that passes whisper names to the edit line,
    // so it adds none after the clearing.
    ChatLogDestroy();
    ChatEditClear();
}

// A second call changes nothing, even with another value of receive. Without receive the log still
// records lines, and notifications can be handed to ChatLogOnNotify directly.
void ChatLogCreate(bool receive) {
    if (s_log)
        return;
    s_log = new ChatLog;
    if (receive) {
        EvtRegister(EVENT_POSTED, ChatLogOnGcNotify, 0);
        s_log->registered = true;
    }
}

void ChatLogDestroy() {
    if (!s_log)
        return;
    // Whispers still held are discarded, not delivered.
    for (uint32_t i = 0; i < s_pending.Count(); ++i)
        MemFree(s_pending[i]);
    s_pending.Destroy();
    // Has to happen while s_log is still set, since the handler asserts it.
    if (s_log->registered)
        EvtUnregister(EVENT_POSTED, ChatLogOnGcNotify);
    for (LogEntry*& entry : s_log->ring) {
        if (entry)
            MemFree(entry);
        entry = nullptr;
    }
    FreeWhisperers(s_log);
    delete s_log;
    s_log = nullptr;
    s_dumpBuffer.Destroy();
}

void ChatLogResumeWhispers() {
    ASSERT(s_log);
    // Set before the loop, so that a whisper arriving during delivery is delivered at once and not
    // held.
    s_log->deliver = 1;
    // Delivery may post lines whose receivers hold or resume again: take the list first.
    TArray<HeldWhisper*> held = std::move(s_pending);
    s_pending.Clear();
    // A hold set during this loop affects only new whispers; those already taken are still
    // delivered.
    for (uint32_t i = 0; i < held.Count(); ++i) {
        DeliverWhisper(*held[i]);
        MemFree(held[i]);
    }
}

// Affects whispers that arrive later; the lines already posted stay.
void ChatLogHoldWhispers() {
    if (s_log)
        s_log->deliver = 0;
}

uint32_t ChatLogGetHeldWhisperCount() {
    return s_pending.Count();
}

// Passing null returns to SndPlay.
void ChatSetSoundProc(ChatSoundProc proc) {
    s_soundProc = proc;
}

// ---- Lines ----

void ChatLogAdd(CodedString codedText, uint32_t commType) {
    if (!s_log)
        return;
    ASSERT(codedText);  // text
    if (!ChatIsCommTypeLogged(commType))
        return;
    // Counts the terminator, which the copy below needs because the readers of the log expect a
    // complete string.
    const uint32_t words = StrLen(codedText) + 1;
    auto* entry = static_cast<LogEntry*>(
        MemAlloc(offsetof(LogEntry, text) + words * sizeof(char16_t), 0, __FILE__, __LINE__));
    entry->commType = commType;
    entry->time = TimeGetFileTime();
    std::memcpy(entry->text, codedText, words * sizeof(char16_t));
    // When the ring is full this slot holds the oldest line, which is freed to make room.
    LogEntry*& slot = s_log->ring[s_log->head];
    if (slot)
        MemFree(slot);
    slot = entry;
    s_log->head = (s_log->head + 1) % CHAT_LOG_LINES;
}

bool ChatIsCommTypeLogged(uint32_t commType) {
    return commType != COMM_TYPE_UNLOGGED;
}

// Walks from the oldest line to the newest; the caller starts with *position at 0 and passes it
// back unchanged. The position counts from head, so a line added between calls shifts the walk and
// one line is passed over. The returned text belongs to the ring and lasts until its slot is
// reused.
CodedString ChatLogGetNext(uint32_t* position, uint32_t* outCommType, uint64_t* outTime) {
    ASSERT(position);     // index
    ASSERT(outCommType);  // type
    // The outputs are left untouched in this case, so the caller has to initialise them.
    if (!s_log)
        return nullptr;
    for (uint32_t i = *position; i < CHAT_LOG_LINES; ++i) {
        *position = i + 1;
        // Empty slots are skipped. After three lines head is 3, so the walk begins at slot 3,
        // finds nothing up to the end of the ring, and then reaches slots 0, 1 and 2.
        if (const LogEntry* entry = s_log->ring[(s_log->head + i) % CHAT_LOG_LINES]) {
            *outCommType = entry->commType;
            if (outTime)
                *outTime = entry->time;
            return entry->text;
        }
    }
    *outCommType = COMM_TYPES;
    if (outTime)
        *outTime = 0;
    return nullptr;
}

uint32_t ChatGetCommTypePrefFlag(uint32_t commType) {
    ASSERT(commType < COMM_TYPES);
    for (const CommTypePref& row : kCommTypePrefs) {
        if (row.commType == commType)
            return row.flag;
    }
    // PREF_FLAGS stands for no flag, which ChatIsCommTypeHidden tests before asking for a
    // preference.
    return PREF_FLAGS;
}

bool ChatIsCommTypeHidden(uint32_t commType) {
    ASSERT(commType < COMM_TYPES);
    const uint32_t flag = ChatGetCommTypePrefFlag(commType);
    return flag != PREF_FLAGS && PrefGetFlag(flag);
}

// Turns "Ann Bee (Tag)" into "Ann Bee": the scan stops at the '(' at index 8 with keep at 7. In
// "Ann(Tag)" the bracket does not open a word, so the whole name is kept. The two buffers must not
// overlap.
void ChatStripNameSuffix(char16_t* dest, uint32_t destCharCount, const char16_t* source) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destCharCount);
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
    // The kept part ends before the whitespace ahead of the first word opening with '(' or '['.
    uint32_t end = 0;
    uint32_t keep = 0;
    bool wordStart = true;
    for (uint32_t i = 0; source[i]; ++i) {
        const char16_t c = source[i];
        if (isSpace(c)) {
            wordStart = true;
            continue;
        }
        if (wordStart && (c == u'(' || c == u'['))
            break;
        wordStart = false;
        // Advances only on characters that are not whitespace, so trailing spaces drop out while
        // spaces between words are kept.
        end = i + 1;
        keep = end;
    }
    // Leaves room for the terminator: a buffer of 4 units takes 3 characters.
    if (keep > destCharCount - 1)
        keep = destCharCount - 1;
    std::memcpy(dest, source, keep * sizeof(char16_t));
    dest[keep] = 0;
}

// ---- Dumps ----

void ChatLogDump() {
    if (!s_log)
        return;
    s_dumpBuffer.Clear();
    uint32_t position = 0, commType = 0;
    uint64_t time = 0;
    while (CodedString line = ChatLogGetNext(&position, &commType, &time)) {
        // Applies the player's present preferences, so a line that was visible when logged can be
        // missing from the dump.
        if (ChatIsCommTypeHidden(commType))
            continue;
        TextAppendCodedToBuffer(&s_dumpBuffer, line);
        TextAppendIdToBuffer(&s_dumpBuffer, TEXT_LINE_BREAK);
        // The second break leaves a blank line after each entry.
        TextAppendIdToBuffer(&s_dumpBuffer, TEXT_LINE_BREAK);
    }
    // With nothing to show no file is made. Otherwise ChatDumpWrite receives the decoded text and
    // does the writing.
    if (s_dumpBuffer.Count())
        TextDecode(s_dumpBuffer.Ptr(), ChatDumpWrite, 0);
}

void ChatDumpWrite(uintptr_t, const char16_t* text) {
    ASSERT(text);  // string
    char16_t path[MAX_PATH];
    const uint32_t made = ChatDumpMakePath(MAX_PATH, path);
    if (made == 1)
        return;
    // path holds only the folder here, and the notice names it.
    if (made == 2) {
        char16_t shown[MAX_PATH];
        ShownPath(path, shown, MAX_PATH);
        Post(COMM_TYPE_NOTICE, TextEncode(TEXT_DUMP_NO_NUMBER, TEXT_PARAM_LITERAL1, shown, TEXT_PARAM_END));
        return;
    }
    TArray<char16_t> file;
    for (const char16_t* p = text; *p; ++p) {
        // A line feed becomes a carriage return and a line feed, the line end of Windows text
        // files.
        if (*p == u'\n')
            file.Add(u'\r');
        file.Add(*p);
    }
    file.Add(0);
    // Stored little-endian whatever the machine.
    TArray<uint8_t> bytes;
    // Two bytes for each unit, the terminator included.
    bytes.SetCount(file.Count() * 2);
    for (uint32_t i = 0; i < file.Count(); ++i) {
        // The low byte goes first: 0x1234 is stored as 34 12.
        bytes[2 * i] = uint8_t(file[i]);
        bytes[2 * i + 1] = uint8_t(file[i] >> 8);
    }
    if (!FileSaveAll(path, bytes.Ptr(), bytes.Count())) {
        LogMsg(LOG_ERROR, "Chat dump: cannot write %S", path);
        return;
    }
    char16_t shown[MAX_PATH];
    ShownPath(path, shown, MAX_PATH);
    Post(COMM_TYPE_NOTICE, TextEncode(TEXT_DUMP_WRITTEN, TEXT_PARAM_LITERAL1, shown, TEXT_PARAM_END));
}

// Returns 0 with a free file path, 1 with an empty path when the folder cannot be had, and 2 with
// the folder's path when all numbers are taken.
uint32_t ChatDumpMakePath(uint32_t pathChars, char16_t* outPath) {
    ASSERT(outPath && pathChars);
    outPath[0] = 0;
    char16_t folder[MAX_PATH];
    if (!DumpFolder(folder, MAX_PATH))
        return 1;
    const uint32_t created = PathCreateDirectory(folder, 0);
    // A folder left by an earlier dump is as good as a new one.
    if (created != PATH_CREATE_OK && created != PATH_CREATE_DIR_EXISTS)
        return 1;
    char16_t pattern[MAX_PATH];
    StrPrintf(pattern, MAX_PATH, u"%s\\vh???.txt", folder);
    TArray<OsFindEntry> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    bool used[CHAT_DUMP_NUMBERS] = {};
    used[0] = true;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < found.Count(); ++i) {
        const char16_t* name = PathFindFileName(found[i].path);
        const char16_t* extension = PathFindExtension(name);
        const uint32_t stem = uint32_t(extension - name);
        // The three characters before the extension are read next, and a shorter stem would put
        // them ahead of the name's start.
        if (stem < 3)
            continue;
        // For "vh007.txt" these are "007", which gives number 7.
        char16_t digits[4] = {extension[-3], extension[-2], extension[-1], 0};
        const uint32_t number = StrToUnsigned(digits, nullptr, 10);
        // Keeps the index inside the used table.
        if (number < CHAT_DUMP_NUMBERS) {
            used[number] = true;
            if (number > largest)
                largest = number;
        }
    }
    // The number after the largest is preferred, so new dumps sort last. With 1, 2 and 5 present
    // the next is 6; gaps are filled, lowest first, only once the top number is taken.
    uint32_t number = largest + 1;
    if (number >= CHAT_DUMP_NUMBERS) {
        number = 1;
        while (number < CHAT_DUMP_NUMBERS && used[number])
            ++number;
        if (number >= CHAT_DUMP_NUMBERS) {
            StrCopy(outPath, folder, pathChars);
            return 2;
        }
    }
    // Three padded digits match both the search pattern above and the three characters parsed from
    // it, so the next call finds this file.
    StrPrintf(outPath, pathChars, u"%s\\vh%03u.txt", folder, number);
    return 0;
}

// ---- Notifications ----

bool ChatLogOnNotify(uint32_t code, const void* data, uint32_t bytes) {
    ASSERT(s_log);
    return OnNotify(code, static_cast<const uint8_t*>(data), bytes);
}

void ChatLogOnGcNotify(const EvtHeader* header, const void* payload) {
    ASSERT(s_log);
    // Besides sorting out other events, this makes sure that the subtraction below cannot wrap.
    if (header->id != EVENT_POSTED || header->bytes < sizeof(EvtPosted))
        return;
    EvtPosted posted;
    std::memcpy(&posted, payload, sizeof(posted));
    // The inner length comes with the data, so it is checked against what the event really carries
    // before a handler relies on it.
    if (posted.bytes > header->bytes - sizeof(EvtPosted)) {
        Refuse(posted.postedId, "data past the event");
        return;
    }
    // The data follows directly after EvtPosted. The result can be ignored because a refusal has
    // already been logged.
    OnNotify(posted.postedId, static_cast<const uint8_t*>(payload) + sizeof(EvtPosted), posted.bytes);
}
