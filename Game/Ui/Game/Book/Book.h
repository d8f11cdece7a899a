// The book reader: the window that shows a book item of the inventory as one of four kinds of book
// (a two-sided book with turning pages, a model book with a page list, a page grid and a letter);
// the credits roll and browser; the feat board. The game view creates the reader as its child 10
// and hands it {item, sound file} whenever a book item is used.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Book context and page queries ----
constexpr uint32_t BK_BOOK_TYPES = 4;
constexpr uint32_t BK_BOOK_TYPE_NONE = 4;
constexpr uint32_t BK_PAGE_INDEX_TOC = 0;
constexpr uint32_t BK_TEXT_NONE = 100298;

// A page definition of the built-in book table, four words each.
struct BkPageDef {
    uint32_t pageItemModel;  // 0xFFFFFFFF: no loose page item
    uint32_t pageNumber;
    uint32_t flags;  // BK_PAGE_FLAG_*
    uint32_t fileId;
};
enum : uint32_t {
    BK_PAGE_FLAG_COMPOSITE = 0x1,  // the picture is a composite model's interface texture
    BK_PAGE_FLAG_SMALL = 0x2,      // shown at 64 x 64, else at 240 x 330
    BK_PAGE_FLAG_REMOVABLE = 0x4,  // the page can be taken out of the book
};
constexpr uint32_t BK_NO_PAGE_ITEM = 0xFFFFFFFF;

struct BkContext {
    uint32_t item;
    uint32_t book;  // ITEM_BOOKS: none
    uint32_t bookFlags;
    uint32_t coverFile;
    uint32_t coverText;
    uint32_t bookType;   // BK_BOOK_TYPE_NONE: none
    uint32_t pageCount;  // page definitions + 1 (page 0 is the table of contents)
    uint32_t pageMask;   // bit i: page i + 1 collected
};

struct BkPageInfo {
    uint32_t pageIndex;
    uint32_t pageItem;  // the loose page in the inventory, 0 for none
    uint32_t collected;
    const char16_t* text[4];  // coded texts A to D of the server's page record, null when missing
    const BkPageDef* def;     // null for the table of contents
};

void BkContextCreate();
void BkContextDestroy();
BkContext* BkContextGet();
bool BkContextExists();
uint32_t BkUtilGetPageCount();
void BkUtilGetPageInfo(uint32_t pageIndex, BkPageInfo* info);
uint32_t BkUtilGetPageItem(uint32_t pageIndex);
// Coded: 71972 for the contents, B for a missing page that has one, else A (null when missing).
const char16_t* BkUtilGetPageTitle(const BkPageInfo& info, TArray<char16_t>* buffer);
void BkUtilGetBookName(TArray<char16_t>* name);
int32_t BkUtilFindPageOfItem(uint32_t item);
// The book's page definitions and their count (0 and null for a book outside the table).
const BkPageDef* BkUtilGetPageDefs(uint32_t book, uint32_t* count);
// Fills the context from the book item; false (logged, nothing changed) for a book number or
// book type that the table does not serve.
bool BkContextFill(uint32_t item);

// ---- Reader window (the game view's child 10) ----
struct BkOpen {
    uint32_t item;
    uint32_t soundFile;
};
enum : uint32_t {
    BK_MSG_OPEN = 86,       // BkOpen: toggling (book controls: a book was opened)
    BK_MSG_REFRESH = 87,    // book controls: the same book's data changed
    BK_MSG_INVENTORY = 88,  // book controls: the inventory changed
};
enum : uint32_t {
    BK_NOTIFY_CLOSE = 7,
    BK_NOTIFY_REQUEST = 8,   // item request 101
    BK_NOTIFY_TAKE_OUT = 9,  // value: the page index
    BK_NOTIFY_INSERT = 10,   // value: the page index
};
constexpr uint32_t BK_CLOSE_KEY = 9;
constexpr uint32_t BK_CLOSE_KEY_ACTION = 302;
constexpr uint32_t BK_PREF_ESCAPE_KEEPS_OPEN = 69;
constexpr uint32_t BK_SAY_FLAGS = 4;

uint32_t BkMainProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkBookProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkModelBookProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkGridBookProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t BkLetterProc(const FrameMsgHdr& hdr, void* data, void* out);
// The control procedure of a book type (null past the table).
FrameProc BkGetBookProc(uint32_t bookType);

// Where the reader's sounds go: the page flips (interface sounds) and the character's voice.
// Tests replace them; null puts the real ones back.
using BkSoundProc = void (*)(uint32_t fileId);
using BkSayProc = void (*)(uint32_t agent, uint32_t fileId, uint32_t flags);
void BkSetSoundProcs(BkSoundProc sound, BkSayProc say);

// ---- Credits (the game view's children 2, rolling, and 3, browsing with frame style 0x1000) ----
constexpr uint32_t CREDITS_STYLE_BROWSE = 0x1000;
constexpr uint32_t CREDITS_MSG_SHOW = 86;  // data: the chapter
constexpr uint32_t CREDITS_SPEED = 16;     // units per second
uint32_t CreditsProc(const FrameMsgHdr& hdr, void* data, void* out);
// The entries of a decoded text split at ";", and where a section puts them: the codes from 2
// for the centred names, from 0x1000003 for the two-column entries. A lone two-column entry of a
// section without names goes among the names.
constexpr uint32_t CREDITS_NAMES_FIRST = 2;
constexpr uint32_t CREDITS_NAMES_TERM = 0x1000002;
constexpr uint32_t CREDITS_COLUMNS_FIRST = 0x1000003;
constexpr uint32_t CREDITS_COLUMNS_TERM = 0x11000003;
void CreditsSplit(const char16_t* text, TArray<TArray<char16_t>>* entries);

// ---- Feat board (dialog 12 of the game view) ----
constexpr uint32_t FEAT_PAGES = 3;
constexpr uint32_t FEAT_NONE = 13;
constexpr uint32_t FEAT_REQUEST_SECONDS = 30;
constexpr uint32_t FEAT_NAMES_SHOWN = 8;
uint32_t FeatBoardProc(const FrameMsgHdr& hdr, void* data, void* out);
// The width a detail tooltip takes for the widths of its map name and heading.
float FeatTipWidth(float mapNameWidth, float headingWidth);

// Hands the game view the reader, the credits and the feat board.
void BkApiRegister();
void BkApiUnregister();
