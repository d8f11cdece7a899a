/*
 * Backs the preference tests with a host whose answers come from one heap-held FakeState. The
 * host's callbacks record messages, blobs and armed timers there and read their settings from it,
 * so a test steers the module by changing State() and then looks at what was recorded. Time moves
 * only through AdvanceTo, which calls PrefFlushTimer for each timer that has come due. State() is
 * valid only between SetUp and TearDown.
 */
#include "Game/Pref/Tests/PrefFake.h"

namespace PrefTesting {

namespace {

FakeState* s_state;

const PrefMapping s_partySort[] = {{5, 1}, {6, 2}, {7, 7}};
const PrefMapping s_scene[] = {{3, 3}, {4, 40}};
// The skill lists' rarity, sort method and view mode, stored as they are.
const PrefMapping s_skillList[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};

// The initializers are positional and must follow the member order of PrefHost; the two blob
// senders share a signature, so swapping them would still compile.
const PrefHost s_fakeHost = {
    [] { return State().now; },
    [] { return false; },
    [](uint32_t location, uint32_t delayMs) { State().timers[location] = State().now + delayMs; },
    [](uint32_t location) { State().timers.erase(location); },
    [](uint32_t message, uint32_t pref, uintptr_t value) {
        State().messages.push_back({message, pref, value});
    },
    [](const uint32_t*, uint32_t) { ++State().keyRemaps; },
    [](uint32_t* table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            table[i] = 1000 + i;
    },
    [](uint32_t bytes, const void* data) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Recorded before the result is given, so an attempt made with sendOk false is also seen.
        State().accountBlobs.emplace_back(p, p + bytes);
        return State().sendOk;
    },
    [](uint32_t bytes, const void* data) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        State().characterBlobs.emplace_back(p, p + bytes);
        return State().sendOk;
    },
    [] { return int32_t(3); },
    [](int32_t language) { return language != 9; },
    [](int32_t requested) { return requested == 3 || requested == 0 ? requested : 0; },
    [] { return State().territory; },
    [](PrefGraphicsCaps* caps) { *caps = State().caps; },
    [](const char16_t* name) {
        for (const std::u16string& s : State().switches) {
            if (s == name)
                return true;
        }
        return false;
    },
    [](uint32_t pref, uint32_t* count) -> const PrefMapping* {
        // A non-empty valueMapping replaces the built-in tables for every row, so it is tested
        // first.
        if (!State().valueMapping.empty()) {
            *count = uint32_t(State().valueMapping.size());
            return State().valueMapping.data();
        }
        if (pref == PREF_VALUE_PREGAME_SCENE) {
            *count = 2;
            return s_scene;
        }
        if (pref >= 16 && pref <= 18) {
            *count = 8;
            return s_skillList;
        }
        *count = 3;
        return s_partySort;
    },
    [] { return State().localPath.c_str(); },
    [] { return State().localCopyPath.empty() ? nullptr : State().localCopyPath.c_str(); },
};

}  // namespace

FakeState& State() {
    return *s_state;
}

const PrefHost& FakeHost() {
    return s_fakeHost;
}

void AdvanceTo(uint32_t time) {
    for (;;) {
        uint32_t location = 0, due = 0;
        bool found = false;
        for (const auto& [loc, when] : State().timers) {
            // Signed differences keep the order right when the clock wraps: due 0xFFFFFFF0 against
            // time 0x10 gives -32, which is due. On a tie the lower location fires first, as the
            // map is sorted and the comparison strict.
            if (int32_t(when - time) <= 0 && (!found || int32_t(when - due) < 0)) {
                found = true;
                location = loc;
                due = when;
            }
        }
        if (!found)
            break;
        State().now = due;
        // Erased before the handler runs, so a timer that the handler arms again survives and is
        // picked up by the next pass if it too is due.
        State().timers.erase(location);
        State().flushes.push_back({due, location});
        PrefFlushTimer(location);
    }
    State().now = time;
}

uint32_t CountMessages(uint32_t message) {
    uint32_t n = 0;
    for (const Message& m : State().messages)
        n += m.message == message;
    return n;
}

void PrefFixture::SetUp() {
    // The state must exist before the host is installed and PrefLoad runs, because the callbacks
    // dereference it.
    s_state = new FakeState;
    State().localPath = Testing::Wide(m_dir.File("Prefs.ini"));
    PrefSetHost(&s_fakeHost);
    PrefLoad();
    State().messages.clear();
}

void PrefFixture::TearDown() {
    // Unloading comes before the state is deleted, so callbacks made on the way out still find it.
    PrefDestroy();
    PrefSetHost(nullptr);
    delete s_state;
    s_state = nullptr;
}

}  // namespace PrefTesting
