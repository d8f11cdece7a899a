// The stand-in's check of shader token streams as the device's shader creation takes them:
// vertex shaders 1_1 to 3_0, pixel shaders 1_1 to 3_0. What it checks: the version token, every
// instruction's opcode and length, register types and numbers per version, write masks,
// declarations and constant definitions before the first other instruction, and the end token.
#pragma once

#include "Platform/D3d9/D3d9.h"

#include <cstdint>

// D3D_OK for a valid stream, else D3DERR_INVALIDCALL with *reason (when given) naming the rule
// broken. maxTokens bounds the walk (the stream ends at its end token); *tokens, when given,
// receives the tokens up to and with the end token.
HRESULT D3dCheckShaderTokens(const uint32_t* function, uint32_t maxTokens, bool pixel, uint32_t* tokens,
                             const char** reason);
