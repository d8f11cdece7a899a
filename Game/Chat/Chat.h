// The chat state that outlives the chat window: the word filter applied to player-written texts,
// the edit line's history, whisper partners, unfinished texts and completion names, and the chat
// log with the reception of whispers and of the game client's chat notifications.
//
// Everything runs on the thread of the interactive event context; all state is module globals.
// Player-written text (typed or pasted lines, remembered names, what servers relay from other
// players) reaches the text builders only as literal parameters, after ChatStripControlChars.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Text/Text.h"

#include <cstdint>

struct EvtHeader;

// ---- Word filter ----
constexpr char16_t CHAT_FILTER_KIND_WORD = u'w';
constexpr char16_t CHAT_FILTER_KIND_ANYWHERE = u'a';
constexpr uint32_t CHAT_FILTER_FILE_ID = 10;    // the second word list in the data archive
constexpr uint32_t CHAT_FILTER_CHECK_MS = 999;  // the user file is looked at no more often

// Cleans a zero-terminated text in place at a filter level 0..3: censored phrases become '-', a
// suppressed text becomes empty. The user's "ChatFilter.ini" applies at every level; the
// built-in filter and the second list only above level 0.
void ChatFilterText(char16_t* text, uint32_t level);
// Appends the accepted entries of a word-list file (its "ChatFilter" section) to the two lists,
// without their final 0. False when the file cannot be read (logged when logFailure).
bool ChatFilterLoadFile(const char16_t* path, TArray<char16_t>* censor, TArray<char16_t>* suppress,
                        bool logFailure);
// The same from the file's bytes. Text without a byte-order mark, empty phrases and actions other
// than "Censor" and "Suppress" give no entries.
void ChatFilterLoadBytes(const void* data, uint32_t bytes, TArray<char16_t>* censor,
                         TArray<char16_t>* suppress);
// Tries every entry of a packed list (ended by its final 0) on the text; true when a suppress
// list emptied it. Only the first occurrence of each phrase is tried.
bool ChatFilterMatch(char16_t* text, const TArray<char16_t>& list, bool censor);
// Forgets the loaded lists and the second list's loaded mark, as at program start.
void ChatFilterReset();

// Removes the characters 1 to 9 (the coded-text builders' control words) from user text in place.
void ChatStripControlChars(char16_t* text);

// ---- Edit line ----
constexpr uint32_t CHAT_HISTORY_LINES = 50;
constexpr uint32_t CHAT_WHISPER_PARTNERS = 8;
constexpr uint32_t CHAT_PARTNER_COMPARE_CHARS = 20;
constexpr TextId CHAT_NAME_TEXT_ID = 8;

void ChatEditAddHistory(const char16_t* text);
const char16_t* ChatEditHistoryOlder();
const char16_t* ChatEditHistoryNewer();
void ChatEditHistoryReset();
uint32_t ChatEditGetHistoryCount();

void ChatEditAddWhisperName(const char16_t* name);
const char16_t* ChatEditGetLastWhisperName();

uint32_t ChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus);
void ChatEditGetMessageFragment(TArray<char16_t>* outText, uint32_t* outHadFocus);
uint32_t ChatEditSetWhisperNameFragment(const char16_t* text, uint32_t hadFocus);
void ChatEditGetWhisperNameFragment(TArray<char16_t>* outText, uint32_t* outHadFocus);

// The completion names, each the coded text of text id 8 with the name as its literal.
void ChatEditEnableNames();
void ChatEditDisableNames();
void ChatEditGetNameSet(TArray<char16_t>* outSet);
void ChatEditRefreshNames();
void ChatEditOnGcNotify(const EvtHeader* header, const void* payload);
void ChatEditClear();

// ---- Log, dumps, whispers and notices ----
constexpr uint32_t CHAT_LOG_LINES = 512;
constexpr uint32_t CHAT_WHISPER_NAME_CHARS = 20;
constexpr uint32_t CHAT_WHISPER_SOUND_FILE_ID = 152357;
constexpr uint32_t CHAT_WHISPER_QUIET_MS = 180000;
constexpr uint32_t CHAT_PREF_FLAG_WHISPER_FILTER = 85;
constexpr uint32_t CHAT_DUMP_NUMBERS = 1000;

void ChatStartup();
void ChatShutdown();
// receive: registers for the game client's notifications (false for callers outside an event
// context that feed ChatLogOnNotify themselves).
void ChatLogCreate(bool receive = true);
void ChatLogDestroy();
void ChatLogResumeWhispers();
void ChatLogHoldWhispers();

void ChatLogAdd(CodedString codedText, uint32_t commType);
bool ChatIsCommTypeLogged(uint32_t commType);
// Walks the log from *position (0: the oldest line); null with type COMM_TYPES at the end.
CodedString ChatLogGetNext(uint32_t* position, uint32_t* outCommType, uint64_t* outTime);
uint32_t ChatGetCommTypePrefFlag(uint32_t commType);
bool ChatIsCommTypeHidden(uint32_t commType);
void ChatStripNameSuffix(char16_t* dest, uint32_t destCharCount, const char16_t* source);

// Writes the shown lines to the next free "ChatDumps\vhNNN.txt" once their text is decoded.
void ChatLogDump();
void ChatDumpWrite(uintptr_t param, const char16_t* text);
// 0 with the path, 1 when the folder cannot be made, 2 when every number is used.
uint32_t ChatDumpMakePath(uint32_t pathChars, char16_t* outPath);

// The game client's chat notifications (event 36); bounded by the header's byte count.
void ChatLogOnGcNotify(const EvtHeader* header, const void* payload);
// One notification's data (after the posted event's header); false: dropped, with one log line.
bool ChatLogOnNotify(uint32_t code, const void* data, uint32_t bytes);
// How many whispers wait for ChatLogResumeWhispers.
uint32_t ChatLogGetHeldWhisperCount();

// Where the whisper sound goes (null: the sound system), for callers that run without one.
using ChatSoundProc = void (*)(const char16_t* path, uint32_t flags);
void ChatSetSoundProc(ChatSoundProc proc);
