// The preload list: model files that game code will soon show are read ahead and held by a hidden
// instance, so that creating the model later does not wait for the file.
#pragma once

#include <cstdint>

// Nonzero when the model can be created without waiting: plain paths, loaded geometry, archive
// models without a run-time stream, and entries whose hidden instance exists.
uint32_t ModelPreload(const char16_t* fileName);
// Once a frame: finishes entries whose read is done, then lets the least recently requested ready
// entries go while more than MODEL_PRELOAD_KEEP exist.
void ModelPreloadTick();
// Releases every entry.
void ModelPreloadClear();
uint32_t ModelPreloadCount();

constexpr uint32_t MODEL_PRELOAD_KEEP = 32;
