// Readable English placeholders for the texts the program shows: the local server's string files
// give every text id that the code, its forms and the game data tables name a few words, so a
// screen reads as words instead of ids.
//
// The ids come from three places. The code names them as TextId constants and arrays, as casts
// (TextId(n)) and as literal arguments of the text builders; the words are made from the
// constant's name (CHAR_TEXT_PLAYER_NAME reads "Player name"), or from the file's name for a bare
// literal, followed by the parameter markers its callers fill. The data tables name them in their
// text columns; those read as invented names (skills, places) or as the table's subject and row.
// A hand-written list (TextNamesHand.txt) gives the texts a person reads most their real words.
//
// TextNameGen writes the generated list (TextNames.txt) from the source tree; the text tests scan
// the tree the same way and fail on an id without a placeholder.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace TextNames {

// The highest text id a string file holds, plus one; it also stands for "no text" in the tables.
constexpr uint32_t TEXT_IDS = 100298;

struct Found {
    uint32_t id;
    std::string words;   // with the parameter markers ("%num1%", "%str1%") the callers fill
    std::string origin;  // "file:line" of the code, or "table member row" of a data table
    // The words are the table's own name with the row's number ("Buttons 2", "Guild badge 3
    // label"): nothing in the code says what the row stands for, so no person understands them
    // until the hand-written list gives the text its words.
    bool tableRow = false;
};

// The text ids one source file names, with placeholder words. path is only used for the file's
// name and the origins.
std::vector<Found> ScanSource(const std::string& path, const std::string& text);
// Parameter markers the callers of each named constant of one source file fill: name -> the
// highest kind index of "%num<n>%" (bits 0..5) and "%str<n>%" (bits 8..10).
void ScanParams(const std::string& text, std::map<std::string, uint32_t>* params);
// The text ids of one data-table file; false with a reason when the file does not compile.
bool ScanTable(const std::string& fileName, const std::string& text, std::vector<Found>* found,
               std::string* error);

// Scans the code under root's Game, Engine and Net folders (tests excluded) and the data tables
// under Game/Const/Data; the first find of an id holds (code before tables), but words made from a
// table in the code give way to a later find in the code. False with a reason
// when a folder cannot be read.
bool ScanTree(const std::string& root, std::vector<Found>* found, std::string* error);

// The text ids that the data tables' placeholder content leaves to others: every id the code's scan
// finds, the exact tables hold, the written lists (hand-written and the code's), the login screen's
// own words and the local server's script name. False with a reason when a file cannot be read.
bool ReservedIds(const std::string& root, std::set<uint32_t>* ids, std::string* error);

// The list file: "<id>\t<words>" lines, '#' comments. Parse ignores lines it cannot read. A line
// of words made from a table's name says so in its comment ("#row ..."); ParseTableRows gives only
// those lines' words.
std::string Write(const std::vector<Found>& found);
std::map<uint32_t, std::string> Parse(const std::string& text);
std::map<uint32_t, std::string> ParseTableRows(const std::string& text);

// The placeholder of a text id from the built-in lists (hand-written first, then the code's
// written words, then the generated ones); false when none names it. Some placeholders are empty (the texts
// that stand for nothing). written: set when the words come from a written list, not the generator.
bool Lookup(uint32_t id, std::string* words, bool* written = nullptr);
// The texts whose built-in words are still made from a table's name (no hand-written words), by
// id: what a screen must not show.
const std::map<uint32_t, std::string>& TableRowWords();
// The words of one text column of a data table ("s_skill", "name"), by id: what the world calls
// its skills, places and titles.
std::map<uint32_t, std::string> TableTexts(const std::string& table, const std::string& member);

}  // namespace TextNames
