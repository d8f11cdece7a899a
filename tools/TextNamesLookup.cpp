// The built-in lists: the hand-written words first, then the code's written ones, then the generated ones.
#include "tools/TextNames.h"

#include <cstdlib>

namespace TextNames {
namespace {

// The include sits inside the initialiser, so the .inc file must hold only string literals; the
// semicolon after it ends the declaration.
const char* const HAND_LIST =
#include "TextNamesHand.inc"
    ;
const char* const CODE_LIST =
#include "TextNamesCode.inc"
    ;
const char* const GENERATED_LIST =
#include "TextNamesGenerated.inc"
    ;

}  // namespace

bool Lookup(uint32_t id, std::string* words, bool* written) {
    // Each list is parsed once, on the first call, and kept for the life of the program.
    static const std::map<uint32_t, std::string> s_hand = Parse(HAND_LIST);
    static const std::map<uint32_t, std::string> s_code = Parse(CODE_LIST);
    static const std::map<uint32_t, std::string> s_generated = Parse(GENERATED_LIST);
    // The order is the precedence: the first list holding the id ends the search, even when its
    // words are empty.
    for (const std::map<uint32_t, std::string>* list : {&s_hand, &s_code, &s_generated}) {
        if (const auto it = list->find(id); it != list->end()) {
            *words = it->second;
            if (written)
                *written = list != &s_generated;
            return true;
        }
    }
    // On a miss neither words nor written is touched, so callers must check the result.
    return false;
}

const std::map<uint32_t, std::string>& TableRowWords() {
    static const std::map<uint32_t, std::string> s_rows = [] {
        std::map<uint32_t, std::string> rows = ParseTableRows(GENERATED_LIST);
        // An id with a written entry drops out, even if that entry is empty.
        for (const char* list : {HAND_LIST, CODE_LIST})
            for (const auto& written : Parse(list))
                rows.erase(written.first);
        return rows;
    }();
    return s_rows;
}

std::map<uint32_t, std::string> TableTexts(const std::string& table, const std::string& member) {
    // The generated list's comment says where a text stands ("# s_skill name 12").
    const std::string origin = "# " + table + " " + member + " ";
    std::map<uint32_t, std::string> texts;
    const std::string list = GENERATED_LIST;
    for (size_t at = list.find(origin); at != std::string::npos; at = list.find(origin, at + 1)) {
        // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the list.
        const size_t begin = list.rfind('\n', at) + 1;
        // A tab beyond the match belongs to later text, so this line has no id column before its
        // comment.
        const size_t tab = list.find('\t', begin);
        if (tab == std::string::npos || tab > at)
            continue;
        const uint32_t id = uint32_t(std::strtoul(list.c_str() + begin, nullptr, 10));
        std::string words;
        // Going through Lookup lets written words replace the generated ones on this line.
        if (id && Lookup(id, &words))
            texts.emplace(id, words);
    }
    return texts;
}

}  // namespace TextNames
