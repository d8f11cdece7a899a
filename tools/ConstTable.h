// The data-table compiler: turns the game's table files (text, one row a line, typed columns)
// into C++ headers of constexpr arrays that the game data accessors include.
//
// A table file holds one or more tables. Lines starting with '#' and blank lines are ignored.
//
//   table <array name> <row type> [<row count>]
//   col <member> <kind> [<min>..<max>] [=index] [x<N>]
//   <row values, whitespace-separated>
//
// Kinds: u8, u16, u32, i32, f32 (numbers; decimal or 0x hex), text (a text id, at most 100298),
// file (a file id written into the table as an archive file name; '-' is null), cstr (a narrow
// string), wstr (a wide string), cp:<code page>,... (one narrow string per listed code page,
// written as that code page's bytes; the table also gets a UTF-8 twin, <array>Utf8),
// list:<u32|file> (a pointer to a list written [a b c]; '-' is null), clist:<u32|file> (a count
// member and a pointer member, named "count,list"), range:<u32|file> (a begin and an end pointer,
// named "begin,end"). "x<N>" makes the member an array of N values. "=index" requires the value
// to equal the row's index. A table with one single-valued column takes any number of rows a
// line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ConstTable {

// Reads one table file and writes the header. On failure returns false and sets error to
// "<file>:<line>: <reason>".
bool Compile(const std::string& sourceName, const std::string& text, std::string* header, std::string* error);

// Where a table file names a text id: the table, the column's member, the row, the element of
// an "x<N>" column (else 0) and the id.
struct TableText {
    std::string table;
    std::string member;
    uint32_t row;
    uint32_t element;
    uint32_t id;
};
// Every text id of one table file, in file order; false with the reason as Compile gives it.
bool TextIds(const std::string& sourceName, const std::string& text, std::vector<TableText>* texts,
             std::string* error);

// Converts between UTF-8 and a Windows code page through the C library's converter; false when a
// character has no form in the target.
bool CodePageFromUtf8(uint32_t codePage, const std::string& utf8, std::string* out);
bool CodePageToUtf8(uint32_t codePage, const std::string& bytes, std::string* out);

// The quoted strings of a table-file line, unescaped.
bool ReadStrings(const std::string& line, std::vector<std::string>* strings, std::string* error);
// Bytes as a quoted table-file string.
std::string Quote(const std::string& bytes);

// The two characters of the archive file name of a file id (never 0).
void FileIdToName(uint32_t fileId, char16_t name[2]);

}  // namespace ConstTable
