// The built-in lists: the hand-written words first, then the generated ones.
#include "tools/TextNames.h"

namespace TextNames {
namespace {

const char* const HAND_LIST =
#include "TextNamesHand.inc"
    ;
const char* const GENERATED_LIST =
#include "TextNamesGenerated.inc"
    ;

}  // namespace

bool Lookup(uint32_t id, std::string* words) {
    static const std::map<uint32_t, std::string> s_hand = Parse(HAND_LIST);
    static const std::map<uint32_t, std::string> s_generated = Parse(GENERATED_LIST);
    for (const std::map<uint32_t, std::string>* list : {&s_hand, &s_generated}) {
        if (const auto it = list->find(id); it != list->end()) {
            *words = it->second;
            return true;
        }
    }
    return false;
}

const std::map<uint32_t, std::string>& TableRowWords() {
    static const std::map<uint32_t, std::string> s_rows = [] {
        std::map<uint32_t, std::string> rows = ParseTableRows(GENERATED_LIST);
        for (const auto& hand : Parse(HAND_LIST))
            rows.erase(hand.first);
        return rows;
    }();
    return s_rows;
}

}  // namespace TextNames
