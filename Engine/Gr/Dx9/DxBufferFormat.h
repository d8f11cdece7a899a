// The vertex format a geoset is drawn in, shared by the Direct3D 9 and OpenGL ES 3 back ends: the
// components the material's shader flags ask for, and whether the groups are applied on the CPU.
// No device type appears here.
#pragma once

#include <cstdint>

// Shader flags that shape a geoset's vertices on the device.
constexpr uint32_t DX_SHADER_LIT = 0x80000;
constexpr uint32_t DX_SHADER_NEEDS_NORMAL = 0x100000;
constexpr uint32_t DX_SHADER_TANGENT_FRAME = 0x200000;

// The highest palette index among count vertices: the low byte of each group word, which is what
// both the core's CPU skinning and the vertex shaders read. 0 without groups.
uint32_t DxBufferHighestGroup(const void* vertices, uint32_t fvf, uint32_t count);
// The format a geoset's vertices take on the device: normals for lit materials without vertex
// colours (or when asked), the packed tangent frame when asked, and no groups when the highest
// reaches boneLimit or the device skins on the CPU anyway (*cpuSkinned then says so: the vertices
// are placed in world space every frame).
uint32_t DxBufferVertexFormat(uint32_t sourceFvf, uint32_t shaderFlags, uint32_t highestGroup,
                              uint32_t boneLimit, bool alwaysCpuSkinned, bool* cpuSkinned);
