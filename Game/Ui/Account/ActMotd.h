// The login screen's announcements: the announcement file's sections that suit the player's text
// language and the login server's territory, the dated announcements of the year and the weekly
// ones, shown as a list of entries that open and close.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>
#include <string>
#include <vector>

// The announcement file's archive id.
constexpr uint32_t ACT_MOTD_FILE_ID = 10;
// A text id that stands for "no text id: show the string".
constexpr TextId ACT_MOTD_NO_TEXT = 100298;
constexpr uint32_t ACT_MOTD_DATED_ROWS = 14;
// The longest flag word read; the rest of a longer word is ignored.
constexpr uint32_t ACT_MOTD_WORD_CHARS = 256;

struct ActMotdEntry {
    std::u16string header;
    std::u16string body;
    TextId headerId = ACT_MOTD_NO_TEXT;
    TextId bodyId = ACT_MOTD_NO_TEXT;
    bool expanded = false;
};

// The bits of a list of flag words (blanks or tabs between them); false, and a logged warning naming
// the word, when a word begins with no token.
bool ActMotdFlags(const char16_t* words, uint32_t* bits);
// The bits an entry's flags are matched against: the text language's and the territory's (the
// unknown territory -1 counts as 0; any other territory outside 0 to 6 sets no location bit).
uint32_t ActMotdMask(int32_t territory, uint32_t language);
// The announcement file's entries for that mask, in the order the sections first appear; text is
// the file as wide text starting with the mark 0xFEFF, chars units long.
void ActMotdFileEntries(const char16_t* text, uint32_t chars, uint32_t mask, std::vector<ActMotdEntry>* out);
// Whether dated row r is shown at that time (seconds since 1970 UTC): start < now < end, both in
// the year of now.
bool ActMotdDatedShown(uint32_t row, int64_t unixNow);
// The dated entries shown at that time, then the weekly entries of the two rotations' values.
void ActMotdBuiltInEntries(int64_t unixNow, uint32_t weeklyA, uint32_t weeklyB,
                           std::vector<ActMotdEntry>* out);

// The panel (form "Motd"): rebuilt on a change of the text language and on the login server's
// hello (event 10) and data file (event 51); invisible while it has no entry.
enum : uint32_t {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST = 1,
};
uint32_t ActMotdProc(const FrameMsgHdr& hdr, void* data, void* out);
// An entry of the list; its create parameter is an ActMotdEntry.
enum : uint32_t {
    ACT_MOTD_ENTRY_CHILD_TOGGLE = 0,
    ACT_MOTD_ENTRY_CHILD_HEADER = 1,
    ACT_MOTD_ENTRY_CHILD_BODY = 2,
};
uint32_t ActMotdEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
// The panel's list page (null when there is none).
HFrame ActMotdListPage(HFrame panel);
