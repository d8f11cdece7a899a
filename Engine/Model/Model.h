// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The model layer's caches and detail as set-up and shut-down steer them.
#pragma once

#include <cstdint>

// Adds count to the impostor suppression count.
void ModelSuppressImpostors(uint32_t count);
// Adds count to the full-detail count.
void ModelForceFullDetail(uint32_t count);
// Nonzero keeps the data of unused models for a while after their last instance goes; zero frees
// it at once.
void ModelSetKeepUnused(uint32_t keep);
// Releases the model file cache and everything read into it.
void ModelShutdown();

// Bloats a downloaded model container (types 2 and 5) and writes it itself; nonzero on success.
// state, when given, may carry work between calls.
uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const void* data, void** state);
