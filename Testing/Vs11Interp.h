// A vs_1_1 vertex-shader interpreter built from the published token semantics: runs one vertex
// through a token stream in single precision, as a device would, so that tests can compare what
// a generated shader computes with an independent evaluation.
#pragma once

#include <cstdint>
#include <string>

namespace Testing {

struct Vs11Vertex {
    float inputs[16][4] = {};      // v0..v15
    float constants[256][4] = {};  // c0..c255 before the shader's own def instructions
    // Outputs, zero until written.
    float oPos[4] = {};
    float oFog[4] = {};
    float oD[2][4] = {};
    float oT[8][4] = {};
    uint32_t instructions = 0;  // executed, def and dcl excluded
};

// Runs the stream; false with a reason for anything it does not know or that breaks vs_1_1
// rules it checks (registers, relative addressing outside the constants).
bool Vs11Run(const uint32_t* tokens, uint32_t count, Vs11Vertex* vertex, std::string* error);

// The number of instructions of an opcode in a stream (def and dcl included).
uint32_t Vs11CountOpcode(const uint32_t* tokens, uint32_t count, uint32_t opcode);

}  // namespace Testing
