// The character client as the program wires it: every entry of its tables of the agent view and of
// the neighbouring clients is set, so that nothing the server tells it stops at an empty seam.
#include "Game/Char/CharCliInt.h"
#include "Testing/ProgramWiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CharWiringTestLocal {
namespace {

// clang-format off
#define CHAR_VIEW_ENTRIES(X)                                                                        \
    X(charCreate) X(charCreatePlayer) X(charDestroy) X(setViewAgent) X(isCinematic) X(charDataGone) \
    X(charDataReset) X(setRelation) X(setProfessions) X(call) X(manualTarget) X(defer)
#define CHAR_LOOKUP_ENTRIES(X)                                                                      \
    X(findPartyByKey) X(addMinion) X(removeMinion) X(ownPartyHasPlayer) X(ownPartyHasAgent)         \
    X(itemGetData) X(itemGetQuantity) X(compositeSummaryWord) X(isIgnored) X(commAddMessage)        \
    X(partySetMemberValue) X(downloadFiles) X(prefLoadChar) X(prefSetValue) X(prefSetFlag)
// clang-format on

#define COUNT_ENTRY(name) +1
static_assert(sizeof(CharCliViewHooks) == (0 CHAR_VIEW_ENTRIES(COUNT_ENTRY)) * sizeof(void (*)()),
              "an entry of CharCliViewHooks is missing from this list");
static_assert(sizeof(CharCliLookupHooks) == (0 CHAR_LOOKUP_ENTRIES(COUNT_ENTRY)) * sizeof(void (*)()),
              "an entry of CharCliLookupHooks is missing from this list");
#undef COUNT_ENTRY

TEST(CharWiring, TheProgramSetsEveryEntryOfTheCharacterClientsTables) {
    Testing::CProgramWorldWiring wiring;
    std::vector<std::string> unset;
#define UNSET_ENTRY(table, name) \
    if (!table.name)             \
        unset.push_back(#name);
#define UNSET_VIEW(name) UNSET_ENTRY(CharCliView(), name)
#define UNSET_LOOKUP(name) UNSET_ENTRY(CharCliLookup(), name)
    CHAR_VIEW_ENTRIES(UNSET_VIEW)
    CHAR_LOOKUP_ENTRIES(UNSET_LOOKUP)
#undef UNSET_VIEW
#undef UNSET_LOOKUP
#undef UNSET_ENTRY
    EXPECT_EQ(std::vector<std::string>{}, unset);
}

#undef CHAR_VIEW_ENTRIES
#undef CHAR_LOOKUP_ENTRIES

}  // namespace
}  // namespace CharWiringTestLocal
