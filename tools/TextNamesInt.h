// The text generator's own pieces, shared by its sources: the word helpers of the code scan and the
// words of the data tables' rows.
#pragma once

#include "tools/ConstTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TextNames::detail {

// "CHAR_TEXT_PLAYER_NAME" -> {"char", "text", "player", "name"}; camelCase splits too.
std::vector<std::string> SplitWords(const std::string& name);
// The words joined, the first capitalised.
std::string Sentence(const std::vector<std::string>& words);
// A constant's name as words, without the words every text constant carries ("text", "id").
std::string NameWords(const std::string& name);

// The values of one table row by column member ("param1" -> {"5", "40"}); a list or a string
// column's value is one element as the file writes it.
using RowValues = std::map<std::string, std::vector<std::string>>;
// Every row of every table of one table file, by the table's name.
std::map<std::string, std::vector<RowValues>> ReadRows(const std::string& text);

// The words of a data table's text (row is null when its values could not be read); tableRow is
// set when nothing says what the row means and the words are only the table's name and the row's
// number.
std::string TableWords(const ConstTable::TableText& t, const RowValues* row, bool* tableRow);

// A skill's description in one form (concise or full), written from the row's numbers: what it
// does, with the three scaled numbers as "%str1%" to "%str3%" where the row has them, the condition
// it causes and, in the full form, its costs and times.
std::string SkillDescription(uint32_t skill, const RowValues& row, bool concise);

// The names of the conditions and damage kinds (the character tables' rows), as the skill texts
// name them.
extern const char* const CONDITION_NAMES[9];
extern const char* const DAMAGE_NAMES[14];

}  // namespace TextNames::detail
