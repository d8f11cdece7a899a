// Shared between the registry and the built-in libraries.
#pragma once

#include "Platform/Imm/Imm.h"

enum ImmLiveLib : uint32_t {
    IMM_LIVE_IMM32,
    IMM_LIVE_USER32,
};
// The exports of a built-in library.
uint32_t ImmLiveExports(ImmLiveLib lib, const ImmExport** exports);
