// The party search window (floating dialog 30, "PartySearch") with its three list pages (parties
// grouped by party type, the account's heroes, the henchmen for hire) and the battle guide
// (floating dialog 27, "PartyBattle"). The windows read the party, character and mission clients
// on every refresh and keep no copy of their records; the rules they apply are the functions
// below, so that the buttons, texts and order can be pinned without a window.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

struct PartySearchEntry;

// ---- The window ----
enum : uint32_t {
    PT_SEARCH_LIST_PARTIES = 0,
    PT_SEARCH_LIST_HEROES = 1,
    PT_SEARCH_LIST_HENCHMEN = 2,
    PT_SEARCH_LISTS = 3,
};
enum : uint32_t {
    PT_SEARCH_CHILD_ACCEPT = 0,
    PT_SEARCH_CHILD_ADD_HERO = 1,
    PT_SEARCH_CHILD_ADD_HENCHMAN = 2,
    PT_SEARCH_CHILD_DECLINE = 3,
    PT_SEARCH_CHILD_CLOSE = 4,
    PT_SEARCH_CHILD_JOIN = 5,
    PT_SEARCH_CHILD_REMOVE = 6,
    PT_SEARCH_CHILD_WITHDRAW = 7,
    PT_SEARCH_CHILD_NAME_SELECT = 8,
    PT_SEARCH_CHILD_NAME_ENTER = 9,
    PT_SEARCH_CHILD_FILTER = 10,
    PT_SEARCH_CHILD_ADVERTISE = 11,
    PT_SEARCH_CHILD_DESCRIPTION = 12,
    PT_SEARCH_CHILD_INVITE = 13,
    PT_SEARCH_CHILD_PAGES = 14,
    PT_SEARCH_CHILD_STATUS = 15,
};
constexpr uint32_t PT_SEARCH_PREF_FILTER = 43;
constexpr float PT_SEARCH_EDITOR_WIDTH = 400;
constexpr float PT_SEARCH_BUTTON_MIN_WIDTH = 100;
uint32_t PartySearchProc(const FrameMsgHdr& hdr, void* data, void* out);

// The description editor: child 0 the edit, child 1 the party type list.
enum : uint32_t {
    PT_SEARCH_DESC_CHILD_EDIT = 0,
    PT_SEARCH_DESC_CHILD_TYPE = 1,
};
enum : uint32_t {
    PT_SEARCH_DESC_MSG_TEXT = 86,    // data: capacity in characters, out: char16_t buffer
    PT_SEARCH_DESC_MSG_LENGTH = 87,  // out: uint32_t*
    PT_SEARCH_DESC_MSG_TYPE = 88,    // out: uint32_t*
    PT_SEARCH_DESC_MSG_RELOAD = 89,  // value: clear flag
};
uint32_t PtSearchDescription(const FrameMsgHdr& hdr, void* data, void* out);

// The list pages: 86 out the selected key; the party list takes 87 {own size} and 88 (re-filter).
enum : uint32_t {
    PT_SEARCH_PAGE_MSG_SELECTION = 86,
    PT_SEARCH_PAGE_MSG_OWN_SIZE = 87,
    PT_SEARCH_PAGE_MSG_REFILTER = 88,
};
enum : uint32_t {
    PT_SEARCH_PAGE_NOTIFY_ACTIVATED = 7,
    PT_SEARCH_PAGE_NOTIFY_SELECTION = 8,  // value: the key or 0
};
uint32_t PtSearchPartyList(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchPartyCategory(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchParty(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchHeroList(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchHero(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchHenchmanList(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtSearchHenchman(const FrameMsgHdr& hdr, void* data, void* out);

// The party list page: child 0 the column header, child 1 the scrolled view; the view's page holds
// the categories (child code = party type), each a header (child 0) over its rows (child 1, the
// search id as child code).
enum : uint32_t {
    PT_SEARCH_PARTIES_CHILD_HEADER = 0,
    PT_SEARCH_PARTIES_CHILD_VIEW = 1,
    PT_SEARCH_CATEGORY_CHILD_HEADER = 0,
    PT_SEARCH_CATEGORY_CHILD_ROWS = 1,
};
enum : uint32_t {
    PT_SEARCH_ROW_CHILD_ICON = 0,
    PT_SEARCH_ROW_CHILD_NAME = 1,
    PT_SEARCH_ROW_CHILD_REQUEST = 2,
    PT_SEARCH_ROW_CHILD_SIZE = 3,
    PT_SEARCH_ROW_CHILD_DISTRICT = 4,
    PT_SEARCH_ROW_CHILD_STATUS = 5,
    PT_SEARCH_ROW_CHILD_SELECTION = 6,
};
// The party row's tooltip form (frame style): no icon nor highlight, the request text, stacked.
constexpr uint32_t PT_SEARCH_ROW_STYLE_TIP = 0x1000;
// The tooltip's request text for the request bits (100298: none).
TextId PtSearchRequestText(uint32_t bits);
// The categories frame list of a party list page (a test's way in).
HFrame PtSearchPartyCategories(HFrame partyList);
// The rows frame list of a hero or henchman list page.
HFrame PtSearchMemberRows(HFrame memberList);
// The hero and henchman row: child 0 the name, 1 the in-party label, 2 the selection highlight.
enum : uint32_t {
    PT_SEARCH_MEMBER_CHILD_NAME = 0,
    PT_SEARCH_MEMBER_CHILD_LABEL = 1,
    PT_SEARCH_MEMBER_CHILD_SELECTION = 2,
};
constexpr uint32_t PT_SEARCH_MEMBER_MSG_FLAGS = 99;  // out: uint32_t* bit 0 in party, bit 1 selected

// ---- The window's rules ----
// The start tab: the first enabled tab from the remembered one stepping 0 -> 1 -> 2 -> 0, else the
// remembered one.
uint32_t PtSearchStartTab(uint32_t remembered, const bool enabled[PT_SEARCH_LISTS]);
// The command buttons by mask bit (bit i stands for button PtSearchMaskButton(i)).
constexpr uint32_t PT_SEARCH_MASK_BITS = 9;
uint32_t PtSearchMaskButton(uint32_t bit);
struct PtSearchMasks {
    uint32_t shown;
    uint32_t enabled;
};
struct PtSearchPartyFacts {
    bool own;           // the selected entry is the player's own
    bool leader;        // the player leads the own party
    bool sameDistrict;  // the entry's district is the current one
    bool linkIn;        // the party has asked to join the player's party
    bool linkOut;       // the player's party has asked to join it
    uint32_t ownSize;   // own party without henchmen
    uint32_t theirSize;
    uint32_t limit;  // the map's party size limit
};
PtSearchMasks PtSearchPartyMasks(const PtSearchPartyFacts& facts);
// Heroes: a selected hero shows buttons 1 and 6, 6 enabled in the party, else 1 (only for heroes the
// add request takes).
PtSearchMasks PtSearchHeroMasks(uint32_t hero, bool inParty);
PtSearchMasks PtSearchHenchmanMasks(bool leader, bool selected, bool inParty);
// What advertising sends: nothing, only the type (174), or a new advertisement (170).
enum PtSearchAdvert : uint32_t {
    PT_SEARCH_ADVERT_NONE,
    PT_SEARCH_ADVERT_TYPE,
    PT_SEARCH_ADVERT_NEW,
};
PtSearchAdvert PtSearchAdvertiseAction(const PartySearchEntry* own, const char16_t* text, uint32_t type);
// The status line's text of a list.
TextId PtSearchStatusText(uint32_t list, bool leader, bool ownEntry, bool descriptionEmpty);
// Whether inviting is allowed.
bool PtSearchInviteAllowedFor(bool leader, bool hasEntry, uint32_t mapType, uint32_t size, uint32_t sizeLimit,
                              uint32_t players, uint32_t playerLimit);
bool PtSearchInviteAllowed();
// Whether the current map has a party page: not on map type 4 nor with a limit of 1.
bool PtSearchMapAllowsSearch();

// ---- The party list's rules ----
constexpr uint32_t PT_SEARCH_TYPES = 5;
// The collapse preference of a party type (0 for a type outside 0..4).
uint32_t PtSearchCollapsePref(uint32_t type);
// A row is hidden only when all four hold.
bool PtSearchHidden(bool territoryTwo, bool linkIn, bool linkOut, bool filterOn, bool otherLanguage);
// The rank of a row: higher first; equal ranks by ascending sort key.
uint32_t PtSearchRank(bool linkIn, bool linkOut);
bool PtSearchRowAfter(uint32_t rankA, uint32_t keyA, uint32_t rankB, uint32_t keyB);
// The size text's id: s own size, n theirs, m the limit; own entry always the first column.
TextId PtSearchSizeText(bool own, uint32_t s, uint32_t n, uint32_t m, uint32_t second, bool tooltip);
// The status line's id (8: none to show).
TextId PtSearchStatusLineText(bool own, uint32_t flags, bool ready);
TextId PtSearchDistrictText(bool here, bool territoryTwo);
// The request icon's image for the request bits (PT_SEARCH_NO_ICON: hidden).
constexpr uint32_t PT_SEARCH_NO_ICON = 3;
uint32_t PtSearchIconImage(uint32_t bits);
// The tooltip placement of a row by its centre against the screen's middle.
void PtSearchTooltipSide(float centre, float middle, uint32_t* flags, uint32_t* anchor);
TextId PtSearchCategoryTitle(bool filtered);

// ---- The battle guide (floating dialog 27) ----
enum : uint32_t {
    PT_BATTLE_CHILD_ENTER = 0,
    PT_BATTLE_CHILD_CANCEL = 1,
    PT_BATTLE_CHILD_INFO = 2,
    PT_BATTLE_CHILD_CONFIRM = 3,
    PT_BATTLE_CHILD_TEAM = 4,
    PT_BATTLE_CHILD_LIST = 5,
    PT_BATTLE_CHILD_TEAM_LABEL = 6,
};
enum : uint32_t {
    PT_BATTLE_ROW_CHILD_PICTURE = 0,
    PT_BATTLE_ROW_CHILD_SELECTION = 1,
    PT_BATTLE_ROW_CHILD_DESCRIPTION = 2,
    PT_BATTLE_ROW_CHILD_TITLE = 3,
};
constexpr uint32_t PT_BATTLE_DIALOG = 27;
constexpr uint32_t PT_BATTLE_TYPE_NONE = 11;
uint32_t PartyBattleProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtBattleRowProc(const FrameMsgHdr& hdr, void* data, void* out);
// The rows frame list of the guide.
HFrame PtBattleRows(HFrame guide);
uint32_t PtBattleSortCode(uint32_t type);
struct PtBattleTexts {
    TextId title;
    TextId description;
    uint32_t icon;
};
// The row texts and icon of a battle type on a map type; false where none fits.
bool PtBattleRowTexts(uint32_t type, uint32_t mapType, PtBattleTexts* texts);
struct PtBattleEnter {
    TextId text;
    bool enabled;
};
PtBattleEnter PtBattleEnterButton(bool selected, uint32_t type, bool teamNameEmpty, uint32_t ticketKind);

// Hands the game view the two windows.
void PtSearchApiRegister();
void PtSearchApiUnregister();
