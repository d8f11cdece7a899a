// Materials: shader constants shared by client code and the back ends, and the reading of
// material files ("AMAT") that artists' materials come in.
#pragma once

#include <cstdint>

// ---- Shader constants ----

// The id of a named constant, made on first use. Asking again with another register count logs
// and keeps the smaller count.
uint32_t GrMaterialConstantAdd(const char* name, uint32_t registerCount);
// GrMaterialConstantAdd with one register.
uint32_t GrMaterialConstantGetId(const char* name);
// The name of a constant id, or "" for an id never handed out.
const char* IGrMaterialConstantGetName(uint32_t constantId);
// The register count kept for a constant id, 0 for an unknown id.
uint32_t IGrMaterialConstantGetRegisters(uint32_t constantId);
