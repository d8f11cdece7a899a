// A recording stand-in for what the character client asks of the agent view and of the party,
// hero and commander records, until those exist: every view call is kept as one line of text, and
// the lookups answer from tables the test fills. Installed for the object's lifetime.
#pragma once

#include "Game/Char/CharCli.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

class CCharViewRecorder {
public:
    CCharViewRecorder();
    ~CCharViewRecorder();
    CCharViewRecorder(const CCharViewRecorder&) = delete;
    CCharViewRecorder& operator=(const CCharViewRecorder&) = delete;

    // Lines such as "create 5 0x20000001", "player 6 0x30000002 2", "destroy 5", "follow 6",
    // "gone 5", "reset 6", "relation 5 3", "professions 6 1 2", in call order; the view's other
    // calls as their name, agent and arguments ("action 5 3 6 2", floats as %g: "effect 5 19
    // 0.4"); the world's calls as "preload 1.2" (the two
    // characters of an archive path less 256), "sound 1.2 1 100 200 7" (path, flags, x, y, z) and
    // "stop 1 500" (handle number, fade).
    std::vector<std::string> Take();

    bool cinematic = false;
    // Parties of an owner key, in order; minions added and removed as "add party agent" lines.
    std::map<uint32_t, std::vector<uint32_t>> partiesByKey;
    std::set<uint32_t> ownPartyPlayers;
    std::set<AgentId> ownPartyAgents;
    AgentId manualTarget = 0;
    // The item client's data by item id.
    std::map<uint32_t, CharItemData> items;
    float altitude = 0;
    // The first word of the player's composite summary.
    uint32_t summaryWord = 0;
    // The item client's quantities by item id (0 for others).
    std::map<uint32_t, uint32_t> quantities;
    // The map's rectangle while one is loaded, and points off its path map.
    bool mapLoaded = true;
    float mapRect[4] = {0, 0, 16384, 16384};
    std::set<std::pair<float, float>> offPathMap;
    // Plain names on the ignore list; the chat lines added ("comm type" lines, texts here). The
    // party member values, downloads and preferences set are lines: "member key value",
    // "download file flags", "prefs bytes" ("prefs null bytes" without data), "prefValue pref
    // value", "prefFlag pref 1".
    std::set<std::u16string> ignored;
    std::vector<std::u16string> commTexts;
    // While set, deferred steps wait in order for RunDeferred (the view's queued character
    // actions); otherwise they run at once.
    bool queueDeferred = false;
    std::vector<void (*)()> deferred;
    // Runs the waiting steps, oldest first; how many ran.
    uint32_t RunDeferred();

private:
    static CCharViewRecorder* s_current;
    static void Line(std::string line);
    uint32_t m_sounds = 0;
    std::vector<std::string> m_lines;
};

}  // namespace Testing
