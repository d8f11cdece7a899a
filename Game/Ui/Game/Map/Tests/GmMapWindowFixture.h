// What the map window reads of the game and the character's markers, set by its tests.
#pragma once

#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"

#include <cmath>
#include <map>
#include <vector>

namespace GmMapWindowTesting {

// What the window reads of the game, set by the tests.
struct WindowGame {
    bool hasViewAgent = false;
    Vec2 viewAgent = {0, 0};
    AgentId viewAgentId = 0;
    bool developer = false;
    uint32_t mapFlags = 0;
    Vec2 cameraPoint = {0, 0};
    Vec2 cameraOffset = {0, 1};
    bool partyHasFlags = false;
    Vec2 partyFlag = {INFINITY, INFINITY};
    std::vector<std::pair<AgentId, Vec2>> heroes;
    std::vector<Vec2> requests;
    std::vector<uint32_t> observed;
    std::map<uint32_t, std::vector<AgentId>> agentsByMask;
    std::map<AgentId, Vec2> agentPos;
    std::vector<CharMarkerInfo> markers;  // index = marker id; markerId 0 = none
};
// The callback tables below hold lambdas without captures, so they reach the test's data through
// this one pointer. It is null outside a WindowScope, and a second live scope would take it over
// from the first.
inline WindowGame* s_game = nullptr;

inline const GmMapWindowState kState = {
    [](Vec2* out) {
        *out = s_game->viewAgent;
        return s_game->hasViewAgent;
    },
    [] { return s_game->viewAgentId; },
    [] { return s_game->developer; },
    [] { return s_game->mapFlags; },
    [] { return s_game->cameraPoint; },
    [](bool) { return s_game->cameraOffset; },
    [] { return s_game->partyHasFlags; },
    [] { return s_game->partyFlag; },
    [](AgentId* agents, Vec2* flags, uint32_t max) {
        // Copies heroes in list order up to max and returns the number written; any further heroes
        // are dropped without notice.
        uint32_t n = 0;
        for (; n < max && n < s_game->heroes.size(); ++n)
            agents[n] = s_game->heroes[n].first, flags[n] = s_game->heroes[n].second;
        return n;
    },
    [](const Vec2& p) { s_game->requests.push_back(p); },
    [](uint32_t id) {
        s_game->observed.push_back(id);
        return true;
    },
    [](uint32_t mask, TArray<AgentId>* out) {
        // Indexing adds an empty group for a mask the test did not set, so the window gets no
        // agents for it.
        for (AgentId a : s_game->agentsByMask[mask])
            out->Add(a);
    },
    [](AgentId a) { return s_game->agentPos[a]; },
    [](AgentId) { return 0xFF80C040u; },
    [](AgentId a) { return s_game->agentPos.count(a) != 0; },
    [](AgentId) -> const char16_t* { return nullptr; },
};

inline const GmMapMarkerSource kMarkers = {
    [](uint32_t id, CharMarkerInfo* out) -> uint32_t {
        if (id >= s_game->markers.size() || !s_game->markers[id].markerId)
            return 0;
        *out = s_game->markers[id];
        return 1;
    },
    [](uint32_t* index, CharMarkerInfo* out) -> uint32_t {
        // The index is the caller's cursor and moves past a slot before the slot is judged, so the
        // next call resumes after the one returned. With slot 0 empty and slot 1 used, a start of
        // 0 returns slot 1 and leaves the index at 2.
        while (*index < s_game->markers.size()) {
            const CharMarkerInfo& m = s_game->markers[(*index)++];
            if (m.markerId) {
                *out = m;
                return 1;
            }
        }
        return 0;
    },
};

// Installs a WindowGame for its lifetime.
class WindowScope {
public:
    WindowScope() {
        // The game is published before the tables are installed, and the destructor removes the
        // tables before clearing it, so an installed table does not meet a null game.
        s_game = &m_game;
        GmMapWindowSetState(&kState);
        GmMapMarkerSetSource(&kMarkers);
    }
    ~WindowScope() {
        GmMapMarkerSetSource(nullptr);
        GmMapWindowSetState(nullptr);
        s_game = nullptr;
    }
    // A copy would leave s_game on the first object's game and clear it when either one dies.
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;
    WindowGame* operator->() { return &m_game; }
    WindowGame& operator*() { return m_game; }

private:
    WindowGame m_game;
};

}  // namespace GmMapWindowTesting
