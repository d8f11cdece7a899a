// Working pieces shared by the mesh adjacency, the mesh reduction and the cloth expansion.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

namespace MeshReduceDetail {

// Open-addressing map from a 64-bit key to a non-negative value, sized once for a known number of
// keys; the first value stored under a key stays.
class CKeyMap {
public:
    void Init(uint32_t expected);
    int32_t Find(uint64_t key) const;
    // False (and nothing stored) when the key is present.
    bool Insert(uint64_t key, int32_t value);

private:
    uint32_t Slot(uint64_t key) const;
    TArray<uint64_t> m_keys;
    TArray<int32_t> m_values;
    uint32_t m_mask = 0;
};

}  // namespace MeshReduceDetail
