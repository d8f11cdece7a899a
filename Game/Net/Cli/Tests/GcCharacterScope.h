// Characters of the logged-in account, as the login server's list would give them, for tests of
// the screens that read the list; the list is forgotten again when the scope ends.
#pragma once

#include "Game/Net/Cli/GcInt.h"

#include <initializer_list>

namespace GcTesting {

class CharacterScope {
public:
    CharacterScope(std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names)
            Gc::GcApiFindCharacter(name, true);
    }
    ~CharacterScope() { Gc::GcApiForgetCharacters(); }
    CharacterScope(const CharacterScope&) = delete;
    CharacterScope& operator=(const CharacterScope&) = delete;
};

}  // namespace GcTesting
