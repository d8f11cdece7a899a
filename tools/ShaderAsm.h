// shaderasm: turns token-assembly sources of vertex shaders (vs_1_1 .. vs_3_0) and pixel shaders
// (ps_2_0, ps_3_0) into Direct3D 9 shader token streams. One instruction a line:
//   vs_1_1
//   def c4, 1.0, 0.5, 0, 0
//   dcl_position v0
//   m4x3 r0.xyz, v0, c53[a0.x]
//   mad oFog, -r0.z, c4.z, c4.w
// Comments run from ';' or "//" to the end of the line. Used for the program's built-in shaders
// and for test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShaderAsmResult {
    std::vector<uint32_t> tokens;  // version first, end token last
    std::string error;             // "line N: reason"; empty on success
};

ShaderAsmResult ShaderAssemble(const std::string& source);
// Writes each instruction's operand count into bits 24-27 of its token, as streams of shader
// model 2.0 and later carry it for the device; earlier streams stay as they are.
void ShaderSetInstructionLengths(std::vector<uint32_t>* tokens);
