// Depth order of transparent triangles, shared by the Direct3D 9 and OpenGL ES 3 back ends: the
// key of a triangle is the smallest, the sum or the largest of its vertices' distances; larger
// keys draw first, equal keys by their index triple. No device type appears here.
#pragma once

#include <cstdint>

// Material flags that ask for sorted triangles, in order of precedence.
constexpr uint32_t DX_SORT_MIN = 0x20000;
constexpr uint32_t DX_SORT_SUM = 0x40000;
constexpr uint32_t DX_SORT_MAX = 0x80000;
constexpr uint32_t DX_SORT_MASK = DX_SORT_MIN | DX_SORT_SUM | DX_SORT_MAX;

// 1 when triangle b (three indices into distances) comes before triangle a: its key is greater, or
// the keys are equal and b's index triple is smaller; else 0. A NaN key counts lowest, so that
// positions gone wrong in a model file still give a strict order.
int32_t DxBufferCompareSum(const uint16_t* a, const uint16_t* b, const float* distances);
int32_t DxBufferCompareMin(const uint16_t* a, const uint16_t* b, const float* distances);
int32_t DxBufferCompareMax(const uint16_t* a, const uint16_t* b, const float* distances);

// Sorts the indexCount / 3 triangles of indices in place by the key sortFlags picks (0x20000 over
// 0x40000 over 0x80000). Fewer than 6 indices, or no sort flag, leave them as they are.
void DxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* distances,
                           uint32_t sortFlags);
