/*
 * Computes a pool's value from its last stored value, its rate and the milliseconds since its
 * stored time. Get only reads the result, while the setters store value and time together, so the
 * next difference starts from the right moment. SetRange and SetRate first bring the value
 * forward, because elapsed time must be counted under the old figures.
 */
#include "Game/Char/CharPool.h"

#include "Base/Os/Assert.h"

namespace CharPoolDetail {

// With clampLow, a fall from 5 to -3 gives 0, while an old value of -2 falling to -6 stays at -2
// and may still rise to -1.
float Clamp(float old, float candidate, float range, bool clampLow) {
    if (candidate > range)
        return range;
    if (!clampLow)
        return candidate;
    const float low = old > 0 ? 0.0f : old;
    if (candidate >= low)
        return candidate;
    return old > 0 ? 0.0f : old;
}

float Forward(const CharPool& pool, uint32_t now) {
    // An unsigned difference: a clock that wrapped still gives the forward distance.
    const float elapsed = float(now - pool.time);
    return Clamp(pool.value, pool.value + pool.rate * elapsed * 0.001f, pool.range, true);
}

}  // namespace CharPoolDetail

float CharPool::Get(uint32_t now) const {
    return CharPoolDetail::Forward(*this, now);
}

float CharPool::Update(uint32_t now) {
    return SetAt(now, value, rate * float(now - time) * 0.001f, true);
}

float CharPool::SetAt(uint32_t now, float base, float delta, bool clampLow) {
    time = now;
    value = CharPoolDetail::Clamp(base, base + delta, range, clampLow);
    return value;
}

void CharPool::SetFraction(uint32_t now, float fraction) {
    if (!(fraction <= 1.0f))
        AssertFailed("fraction <= 1.0f", __FILE__, __LINE__);
    time = now;
    value = fraction * range;
}

void CharPool::SetValue(uint32_t now, float newValue) {
    time = now;
    value = newValue < range ? newValue : range;
}

bool CharPool::SetRange(uint32_t now, uint32_t newRange, bool adjustValue) {
    if (!newRange)
        AssertFailed("range > 0", __FILE__, __LINE__);
    const float wanted = float(newRange);
    if (wanted == range)
        return false;
    Update(now);
    const float delta = wanted - range;
    range = wanted;
    if (adjustValue) {
        // A growing range adds its growth but never passes the new maximum: 90 of 100 becomes 140
        // when the range becomes 150.
        if (delta > 0)
            value = delta < wanted - value ? value + delta : wanted;
        else
            value += delta;
    }
    return true;
}

bool CharPool::SetRate(uint32_t now, float newRate) {
    if (newRate == rate)
        return false;
    Update(now);
    rate = newRate;
    return true;
}
