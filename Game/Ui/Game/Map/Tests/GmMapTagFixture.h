// The character's progress and guild state behind GmMapTagState, set by the tests.
#pragma once

#include "Base/Rtl/BitArray.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Game/Map/GmMapTag.h"

#include <map>
#include <memory>

namespace GmMapTagTesting {

// Beware the suffix: mode true reads completeAlt and bonusAlt but locationFlags, while mode false
// reads complete and bonus but locationFlagsAlt.
struct TagState {
    bool ready = false;
    TBitArray complete, completeAlt, bonus, bonusAlt, marks, challengeDone;
    uint32_t locationFlags[MISSIONS] = {};     // party mode
    uint32_t locationFlagsAlt[MISSIONS] = {};  // otherwise
    // MISSIONS is one past the last map index, so by default the character stands in no map.
    uint32_t currentMap = MISSIONS;
    std::map<uint32_t, GuildClient::Listing> holders;
};

class TagStateScope {
public:
    TagStateScope() {
        s_tags = m_tags.get();
        // Static, so the pointer given to GmMapTagSetState stays valid after this constructor
        // returns. The lambdas capture nothing and read through s_tags, so the table built by the
        // first scope also serves later ones.
        static const GmMapTagState state = {
            [] { return s_tags->ready; },
            [](bool mode) -> const TBitArray& { return mode ? s_tags->completeAlt : s_tags->complete; },
            [](bool mode) -> const TBitArray& { return mode ? s_tags->bonusAlt : s_tags->bonus; },
            []() -> const TBitArray& { return s_tags->marks; },
            []() -> const TBitArray& { return s_tags->challengeDone; },
            [](uint32_t mapId, bool mode) {
                return mode ? s_tags->locationFlags[mapId] : s_tags->locationFlagsAlt[mapId];
            },
            [] { return s_tags->currentMap; },
            [](uint32_t mapId) -> const GuildClient::Listing* {
                const auto found = s_tags->holders.find(mapId);
                return found == s_tags->holders.end() ? nullptr : &found->second;
            },
        };
        GmMapTagSetState(&state);
    }
    ~TagStateScope() {
        GmMapTagSetState(nullptr);
        s_tags = nullptr;
    }
    TagStateScope(const TagStateScope&) = delete;
    TagStateScope& operator=(const TagStateScope&) = delete;
    TagState* operator->() { return m_tags.get(); }

private:
    // One pointer for every scope, so two must not be alive at once: the second would take over
    // the reads, and its end would leave the first without state.
    static inline TagState* s_tags = nullptr;
    std::unique_ptr<TagState> m_tags = std::make_unique<TagState>();
};

}  // namespace GmMapTagTesting
