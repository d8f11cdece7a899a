#include "Testing/CharViewRecorder.h"

#include <cstdio>

namespace Testing {

CCharViewRecorder* CCharViewRecorder::s_current;

namespace {

std::string Words(const char* name, std::initializer_list<uint32_t> values, bool hexSecond = false) {
    std::string line = name;
    uint32_t i = 0;
    for (uint32_t value : values) {
        char text[16];
        std::snprintf(text, sizeof(text), hexSecond && i == 1 ? " %#x" : " %u", value);
        line += text;
        ++i;
    }
    return line;
}

}  // namespace

void CCharViewRecorder::Line(std::string line) {
    if (s_current)
        s_current->m_lines.push_back(std::move(line));
}

CCharViewRecorder::CCharViewRecorder() {
    s_current = this;
    static const CharCliViewHooks view = {
        [](AgentId agent, uint32_t classId) {
            Line(Words("create", {agent, classId}, true));
        },
        [](AgentId agent, uint32_t classId, uint32_t player) {
            Line(Words("player", {agent, classId, player}, true));
        },
        [](AgentId agent) { Line(Words("destroy", {agent})); },
        [](AgentId agent) { Line(Words("follow", {agent})); },
        [] { return s_current && s_current->cinematic; },
        [](AgentId agent) { Line(Words("gone", {agent})); },
        [](AgentId agent) { Line(Words("reset", {agent})); },
        [](AgentId agent, uint32_t relation) {
            Line(Words("relation", {agent, relation}));
        },
        [](AgentId agent, uint32_t primary, uint32_t secondary) {
            Line(Words("professions", {agent, primary, secondary}));
        },
    };
    static const CharCliLookupHooks lookup = {
        [](uint32_t key, uint32_t index) -> uint32_t {
            if (!s_current || !s_current->partiesByKey.count(key))
                return 0;
            const std::vector<uint32_t>& parties = s_current->partiesByKey[key];
            return index < parties.size() ? parties[index] : 0;
        },
        [](uint32_t party, AgentId agent) {
            Line(Words("add", {party, agent}));
        },
        [](uint32_t party, AgentId agent) {
            Line(Words("remove", {party, agent}));
        },
        [](uint32_t player) { return s_current && s_current->ownPartyPlayers.count(player) != 0; },
        [](AgentId agent) { return s_current && s_current->ownPartyAgents.count(agent) != 0; },
        [](AgentId agent) -> TextId {
            if (!s_current || !s_current->heroTexts.count(agent))
                return 0;
            return s_current->heroTexts[agent];
        },
        [](AgentId agent) -> AgentId {
            if (!s_current || !s_current->commanderOwners.count(agent))
                return 0;
            return s_current->commanderOwners[agent];
        },
    };
    CharCliSetViewHooks(&view);
    CharCliSetLookupHooks(&lookup);
}

CCharViewRecorder::~CCharViewRecorder() {
    CharCliSetViewHooks(nullptr);
    CharCliSetLookupHooks(nullptr);
    s_current = nullptr;
}

std::vector<std::string> CCharViewRecorder::Take() {
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
}

}  // namespace Testing
