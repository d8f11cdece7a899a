// A regenerating quantity of a character (health, energy): the value at a time, its maximum and a
// rate per second, moved forward on the agent clock between the server's figures.
#pragma once

#include <cstdint>

struct CharPool {
    float value;
    float range;
    float rate;  // per second; negative drains
    uint32_t time;

    // The value now, stored nowhere.
    float Get(uint32_t now) const;
    // Brings the value forward to now and stores it with now.
    float Update(uint32_t now);
    // value = base + delta, clamped as a pool moves (nothing above the range; a positive value
    // stops at 0 and a value at or below 0 does not fall further, when clampLow).
    float SetAt(uint32_t now, float base, float delta, bool clampLow);
    void SetFraction(uint32_t now, float fraction);
    void SetValue(uint32_t now, float newValue);
    // False, and nothing changed, when the range is the current one. With adjustValue the value
    // moves by as much as the range did.
    bool SetRange(uint32_t now, uint32_t newRange, bool adjustValue);
    // False, and nothing changed, when the rate is the current one; the time up to now is credited
    // at the old rate.
    bool SetRate(uint32_t now, float newRate);
};
