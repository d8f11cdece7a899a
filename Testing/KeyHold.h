// Holds a key down in the event module's key state, as a delivered key event does, for tests of
// code that asks whether a key is held (a modifier held while clicking) without an event loop to
// deliver the press. The key goes up again when the hold ends.
#pragma once

#include "Engine/Event/Event.h"
#include "Engine/Event/EvtInt.h"

#include <cstdint>

namespace Testing {

class CKeyHold {
public:
    explicit CKeyHold(uint32_t key) : m_key(key) { Track(EVENT_KEY_DOWN); }
    ~CKeyHold() { Track(EVENT_KEY_UP); }
    CKeyHold(const CKeyHold&) = delete;
    CKeyHold& operator=(const CKeyHold&) = delete;

private:
    void Track(uint32_t id) {
        const EvtKey key{m_key, 0, 0};
        EvtTrackState(id, sizeof(key), &key);
    }
    uint32_t m_key;
};

}  // namespace Testing
