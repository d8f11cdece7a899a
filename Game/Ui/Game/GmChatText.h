// The chat window's text rules that need no frame: the channel tables, composing the line that
// goes to the server, the slash commands the client runs itself, the marks of a line that fails
// the territory check, and the two passes that turn a decoded chat line into mark-up in which the
// player's own words can only show literally.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Comm/CommCli.h"

#include <cstdint>

constexpr uint32_t CHAT_TABS = 6;
constexpr uint32_t CHAT_TAB_WHISPER = 5;
// A sent line: designator, at most 121 characters of message (or name, comma and message).
constexpr uint32_t GMCHAT_LINE_CHARS = 122;
constexpr uint32_t GMCHAT_MESSAGE_MAX = 121;
constexpr uint32_t GMCHAT_INSERT_MAX = 120;
constexpr uint32_t GMCHAT_NAME_MAX = 20;
// Text id that stands for no text.
constexpr uint32_t GMCHAT_NO_TEXT = 100298;

// One row of the tab strip, in the strip's visual order.
struct GmChatTabDef {
    uint32_t pageCode;
    uint32_t flags;  // bit 0: disabled while observing; bit 1: disabled outside a guild
    uint32_t filterFlag;
    uint32_t textId;
    uint32_t observerTextId;
};
constexpr uint32_t GMCHAT_TAB_OBSERVER_OFF = 0x1;
constexpr uint32_t GMCHAT_TAB_GUILD_ONLY = 0x2;
const GmChatTabDef* GmChatGetTabDefs();  // CHAT_TABS rows

// COMM_TYPES for a tab outside 0..5.
uint32_t GmChatTabToCommType(uint32_t tab);
// The character a line of the comm type starts with; 0 for a comm type without one.
char16_t GmChatCommDesignator(uint32_t commType);
// The message line's colour on the tab (tabs 0..5).
uint32_t GmChatTabEditColor(uint32_t tab);
// The tab of a hotkey; CHAT_TABS for any other key.
uint32_t GmChatKeyToTab(uint32_t key);

// The channel filter buttons: comm type and label of button 0..5.
constexpr uint32_t GMCHAT_FILTER_BUTTONS = 6;
uint32_t GmChatFilterCommType(uint32_t button);
uint32_t GmChatFilterLabel(uint32_t button, bool observing);

// Colours of a comm type's lines: the text, and the accent the mark-up gets as its first colour.
uint32_t* GmChatGetCommTypeColor(uint32_t* out, uint32_t commType);
uint32_t* GmChatGetCommTypeAccentColor(uint32_t* out, uint32_t commType);
// The space below a log line: wider for the languages whose glyphs fill the line.
float GmChatGetLanguageMargin(uint32_t language);

// The message limit of the message line: names on the whisper tab take their share.
uint32_t GmChatMessageLimit(uint32_t tab, uint32_t nameLength);

// Composes the line for the server into line[GMCHAT_LINE_CHARS + 1]: a message that starts with a
// designator or "/" as typed; else the tab's designator, on the whisper tab the name and a comma,
// then the message. Tabs outside 0..5 assert.
void GmChatBuildLine(uint32_t tab, const char16_t* message, const char16_t* name, char16_t* line);
// Whether a composed line carries anything past its first character and the blanks after it.
bool GmChatLineHasContent(const char16_t* line);

// The slash commands the client handles without the server.
enum GmChatCommand : uint32_t {
    GMCHAT_CMD_NONE,
    GMCHAT_CMD_CHAT_DUMP,
    GMCHAT_CMD_EXAMINE,
    GMCHAT_CMD_TOGGLE_EXAMINE,
    GMCHAT_CMD_WIKI,
    GMCHAT_CMD_REPORT,
    GMCHAT_CMD_HELP,
};
// The command of a message that starts with "/" (any letter case), from the game-master table
// when gameMaster, else NONE for those; *argument is the rest after the word and its blanks.
GmChatCommand GmChatFindCommand(const char16_t* message, bool gameMaster, const char16_t** argument);

// The warning shown for the failure flags of the territory check; a later bit wins.
uint32_t GmChatWarningTextId(uint32_t failureFlags);
// One mark per character of the message: 1 where the checked copy differs or has ended. Returns
// whether any compared character differed (none: the caller shows no marks).
bool GmChatLineMarks(const char16_t* message, const char16_t* checked, TArray<uint32_t>* marks);

// ---- The chat log's rewriting of a decoded line ----

struct ChatTemplateLink {
    uint32_t linkId;
    TArray<char16_t> code;  // zero-terminated
    TArray<char16_t> name;  // zero-terminated, filtered
    uint32_t templateType;
};

// What the link pass asks of its surroundings.
struct GmChatLinkHooks {
    // The template type of a code (2 or more: not a template).
    uint32_t (*templateType)(const char16_t* code, void* user);
    // The zero-terminated disclaimer text of a template type.
    void (*disclaimer)(uint32_t templateType, TArray<char16_t>* out, void* user);
    // The word filter, in place, at a level.
    void (*filter)(char16_t* text, uint32_t level, void* user);
    void* user;
    uint32_t filterLevel;
};

// Splits a guild line's paragraphs after "<quote>" into counted quotes of their own (comm type 11).
void GmChatLogQuotePass(uint32_t commType, TArray<char16_t>* text);
// Puts everything after the first "<quote>" into counted quotes and turns "[name;code]" groups
// into template links (not on comm types 3 and 12). The word filter runs on each text span before
// its count is taken and never on a tag; a suppressed span empties the whole line.
void GmChatLogLinkPass(uint32_t commType, TArray<char16_t>* text, TArray<ChatTemplateLink>* links,
                       const GmChatLinkHooks& hooks);

// ---- Cinematic bars and labels ----

// The height of both letterbox bars together for a root of width x height.
float GmCinematicBarTotal(float width, float height);
// The label's control word: display and fade seconds rounded to whole seconds.
uint32_t GmLabelControlWord(float displaySeconds, float fadeSeconds);
