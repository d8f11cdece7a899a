// The game state composites read (item data, character class and agent records, the agent's
// appearance word), set by a test in place of the clients' for the scope's lifetime.
#pragma once

#include "Game/Composite/CompositeInt.h"

#include <map>
#include <string>
#include <vector>

namespace Testing {

// Lets a test that loaded the served catalogue through the program's own start release it, as the
// program's end does.
inline void CompositeCatalogueFree() {
    CompositeDataFree();
}

class CompositeState {
public:
    CompositeState() {
        Current() = this;
        CompositeSetClientOps(&kOps);
    }
    ~CompositeState() {
        CompositeDataFree();
        CompositeSetClientOps(nullptr);
        Current() = nullptr;
    }
    CompositeState(const CompositeState&) = delete;
    CompositeState& operator=(const CompositeState&) = delete;

    // A catalogue image (the data file's bytes) in place of the archive's, until the scope ends.
    bool Catalogue(const std::string& bytes) {
        return CompositeDataParse(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    }

    std::map<uint32_t, ItemData> items;
    std::map<uint32_t, CharInfo> classes;
    CharInfo agent{};
    uint32_t appearance = 100u << 24;  // scale 100 %

private:
    static CompositeState*& Current() {
        static CompositeState* current = nullptr;
        return current;
    }
    static const CompositeClientOps kOps;
};

// Defined once the class is complete: the callbacks reach its members.
inline constexpr CompositeClientOps CompositeState::kOps = {
    [](uint32_t itemId) -> const ItemData* { return &Current()->items.at(itemId); },
    [](uint32_t classId) -> const CharInfo* { return &Current()->classes[classId]; },
    [](AgentId) -> const CharInfo* { return &Current()->agent; },
    [](AgentId) { return Current()->appearance; },
    [](AgentId, uint32_t*, uint32_t*) { return 0u; },
    [] { return 0u; },
    [](const char*, uint32_t value) { return value; },
};

// The geometry files a player composite's model was last given, in order (none for a composite
// that is not a player's, or one not rebuilt yet).
inline std::vector<uint32_t> CompositePlayerGeometry(HComposite composite) {
    const auto* player = dynamic_cast<const CICompositePlayer*>(CompositeFromHandle(composite));
    if (!player)
        return {};
    return std::vector<uint32_t>(player->m_geometryFiles, player->m_geometryFiles + player->m_geometryCount);
}

}  // namespace Testing
