// The preload list: model files that game code will soon show are read ahead and held by a hidden
// instance, so that creating the model later does not wait for the file.
#pragma once

#include <cstdint>

// Nonzero when the model can be created without waiting: plain paths, loaded geometry, archive
// models present only in their packed stream (the loader expands them), and entries whose hidden
// instance exists. A file in no archive yet gets an entry that waits for it to arrive, without a
// time limit, and is asked of the download once.
uint32_t ModelPreload(const char16_t* fileName);
// The content download's request for one archive file; null asks nobody (the file may still
// arrive by another request).
using ModelDownloadProc = void (*)(uint32_t fileId);
void ModelPreloadSetDownloadProc(ModelDownloadProc proc);
// Once a frame: finishes entries whose read is done or whose file has arrived, then lets the least
// recently requested ready entries go while more than MODEL_PRELOAD_KEEP exist.
void ModelPreloadTick();
// Releases every entry.
void ModelPreloadClear();
uint32_t ModelPreloadCount();

constexpr uint32_t MODEL_PRELOAD_KEEP = 32;
