/*
 * Turns the character client's calls into text lines and answers its lookups from tables the test
 * fills. The hooks are lambdas without captures, so they reach the recorder through one static
 * pointer, which the constructor sets before installing the three hook tables and the destructor
 * clears after removing them. Hooks that report something append to one shared list in call order,
 * and Take hands that list over and leaves it empty.
 */
#include "Testing/CharViewRecorder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Testing {

CCharViewRecorder* CCharViewRecorder::s_current;

namespace {

// With hexSecond the value at index 1 is printed in hexadecimal: {5, 0x20000001} gives "create 5
// 0x20000001". The longest piece, a space and ten characters, fits the 16-byte buffer with its
// terminator.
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

// Takes 256 from each character and joins the results with dots, so 0x101 0x102 becomes "1.2". The
// subtraction is unsigned, so a character below 256 wraps to a huge number. The path must be
// non-null and end in a zero.
std::string Path(const char16_t* path) {
    std::string text;
    for (const char16_t* c = path; *c; ++c) {
        if (!text.empty())
            text += '.';
        text += std::to_string(uint32_t(*c) - 256);
    }
    return text;
}

std::string Args(uint32_t count, const CharViewArg* args) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        char word[32];
        if (args[i].isFloat)
            std::snprintf(word, sizeof(word), " %g", double(args[i].value));
        else
            std::snprintf(word, sizeof(word), " %u", args[i].word);
        text += word;
    }
    return text;
}

}  // namespace

void CCharViewRecorder::Line(std::string line) {
    if (s_current)
        s_current->m_lines.push_back(std::move(line));
}

CCharViewRecorder::CCharViewRecorder() {
    s_current = this;
    // Entries match the hook members by position alone, so their order must follow the struct. The
    // table is static, so its address stays good after the constructor returns.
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
        [](const char* op, AgentId agent, uint32_t count, const CharViewArg* args) {
            Line(Words(op, {agent}) + Args(count, args));
        },
        []() -> AgentId { return s_current ? s_current->manualTarget : 0; },
        [](void (*proc)()) {
            // A queued step is only stored here and runs in RunDeferred; otherwise, also without a
            // recorder, it runs before this hook returns.
            if (s_current && s_current->queueDeferred)
                s_current->deferred.push_back(proc);
            else
                proc();
        },
    };
    static const CharCliLookupHooks lookup = {
        [](uint32_t key, uint32_t index) -> uint32_t {
            // The count check comes first because operator[] would add an empty entry for an
            // unknown key and so change the test's table.
            if (!s_current || !s_current->partiesByKey.count(key))
                return 0;
            const std::vector<uint32_t>& parties = s_current->partiesByKey[key];
            // An index past the end gives 0: with parties {7, 9} the indices 0, 1 and 2 answer 7,
            // 9 and 0.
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
        [](uint32_t itemId) -> const CharItemData* {
            if (!s_current || !s_current->items.count(itemId))
                return nullptr;
            // Points into the map itself, so it survives the insertion of other items but not the
            // erasing of this one or the end of the recorder.
            return &s_current->items[itemId];
        },
        [](uint32_t itemId) -> uint32_t {
            return s_current && s_current->quantities.count(itemId) ? s_current->quantities[itemId] : 0;
        },
        []() -> uint32_t { return s_current ? s_current->summaryWord : 0; },
        [](const char16_t* name) { return s_current && s_current->ignored.count(name) != 0; },
        [](uint32_t type, CodedString text) {
            Line(Words("comm", {type}));
            if (s_current)
                s_current->commTexts.emplace_back(text);
        },
        [](uint32_t key, uint32_t value) {
            Line(Words("member", {key, value}));
            return true;
        },
        [](uint32_t count, const uint32_t* fileIds, uint32_t flags) {
            for (uint32_t i = 0; i < count; ++i)
                Line(Words("download", {fileIds[i], flags}));
        },
        [](uint32_t bytes, const void* data) { Line(Words(data ? "prefs" : "prefs null", {bytes})); },
        [](uint32_t pref, uint32_t value) {
            Line(Words("prefValue", {pref, value}));
        },
        [](uint32_t pref, bool value) {
            Line(Words("prefFlag", {pref, value ? 1u : 0u}));
        },
    };
    static const CharCliWorldHooks world = {
        [](float, float, uint32_t) { return s_current ? s_current->altitude : 0.0f; },
        [](const char16_t* path) -> uint32_t {
            Line("preload " + Path(path));
            return 0;
        },
        [](const char16_t* path, uint32_t flags, float x, float y, float z) -> HSound {
            char text[96];
            std::snprintf(text, sizeof(text), " %u %g %g %g", flags, double(x), double(y), double(z));
            Line("sound " + Path(path) + text);
            // Handles are a running count cast to a pointer, starting at 1 so that the first is
            // not null; the stop hook casts them back to print the same number.
            return s_current ? reinterpret_cast<HSound>(uintptr_t(++s_current->m_sounds)) : nullptr;
        },
        [](HSound sound, uint32_t fadeMs) {
            Line(Words("stop", {uint32_t(uintptr_t(sound)), fadeMs}));
        },
        [](float rect[4]) {
            if (!s_current || !s_current->mapLoaded)
                return false;
            std::copy(std::begin(s_current->mapRect), std::end(s_current->mapRect), rect);
            return true;
        },
        [](const AgentPosition& point) {
            // Coordinates are compared exactly, so a point is off the path map only when its x and
            // y equal a listed pair.
            return !s_current || !s_current->offPathMap.count({point.x, point.y});
        },
    };
    CharCliSetViewHooks(&view);
    CharCliSetLookupHooks(&lookup);
    CharCliSetWorldHooks(&world);
}

CCharViewRecorder::~CCharViewRecorder() {
    // The hooks go back to null, not to tables installed earlier, so the lifetimes of two
    // recorders must not overlap.
    CharCliSetViewHooks(nullptr);
    CharCliSetLookupHooks(nullptr);
    CharCliSetWorldHooks(nullptr);
    s_current = nullptr;
}

uint32_t CCharViewRecorder::RunDeferred() {
    std::vector<void (*)()> procs;
    // Swapping first lets a step queue another while the loop runs: the new one lands in the
    // emptied list, waits for the next call and is not in the returned count.
    procs.swap(deferred);
    for (void (*proc)() : procs)
        proc();
    return uint32_t(procs.size());
}

std::vector<std::string> CCharViewRecorder::Take() {
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
}

}  // namespace Testing
