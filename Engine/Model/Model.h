// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The model layer's caches and detail as set-up and shut-down steer them.
#pragma once

#include <cstdint>

// Adds count to the impostor suppression count.
void ModelSuppressImpostors(uint32_t count);
// Adds count to the full-detail count.
void ModelForceFullDetail(uint32_t count);
// Keeps the model-build caches when the last model build is released.
void ModelKeepBuildCache(uint32_t keep);
// Releases the layer's caches and textures.
void ModelShutdown();

// Bloats a downloaded model container (types 2 and 5) and writes it itself; nonzero on success.
// state, when given, may carry work between calls.
uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const void* data, void** state);
