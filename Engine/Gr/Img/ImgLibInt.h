// The self-filling lookups of the mip filters, flips, colour adjustment and alpha unpacking. Each
// is built from a constant list of static objects the first time it is read and never changes
// afterwards, so lookups need no lock and no object depends on the linker keeping it.
#pragma once

#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/Img.h"

// Hash lookup over a fixed list of objects: slot chains by index, first registration first.
template <class T, uint32_t N>
class TImgLookup {
public:
    using HashProc = uint32_t (*)(const T& item);

    TImgLookup(const T* const (&items)[N], HashProc hash) {
        for (uint8_t& s : m_slots)
            s = NONE;
        for (uint32_t i = 0; i < N; ++i) {
            m_items[i] = items[i];
            m_hashes[i] = hash(*items[i]);
            m_next[i] = NONE;
            uint8_t* link = &m_slots[m_hashes[i] % SLOTS];
            while (*link != NONE)
                link = &m_next[*link];
            *link = uint8_t(i);
        }
    }

    // The first object with this hash that match() accepts, or null.
    template <class Match>
    const T* Find(uint32_t hash, Match match) const {
        for (uint8_t i = m_slots[hash % SLOTS]; i != NONE; i = m_next[i]) {
            if (m_hashes[i] == hash && match(*m_items[i]))
                return m_items[i];
        }
        return nullptr;
    }

    static constexpr uint32_t Count() { return N; }

private:
    static constexpr uint32_t SLOTS = 32;
    static constexpr uint8_t NONE = 0xFF;
    static_assert(N < NONE);

    const T* m_items[N];
    uint32_t m_hashes[N];
    uint8_t m_next[N];
    uint8_t m_slots[SLOTS];
};

// The number of objects in each lookup (what start-up registers).
uint32_t ImgBltRegistryCount();
uint32_t ImgAdjRegistryCount();
uint32_t ImgFlipRegistryCount();
uint32_t ImgMipRegistryCount();
uint32_t ImgUnpackRegistryCount();

// The flip kernels' key hash.
uint32_t ImgFlipHash(uint32_t flipClass, uint32_t horizontal, uint32_t vertical);
