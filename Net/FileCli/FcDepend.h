// The depend table: for every base id the file servers know, its current file id and the base ids
// it depends on. Requests name base ids; expansion turns them into (file id, base id) pairs that
// carry every dependency, dependencies first. Tables come from disk and from the network, so a
// table is checked whole before any of it is registered.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct FcPair {
    uint32_t fileId;
    uint32_t baseId;
};
static_assert(sizeof(FcPair) == 8);

// Load and parse results.
constexpr uint32_t FC_DEP_OK = 0;
constexpr uint32_t FC_DEP_SHORT = 1;         // under 4 bytes, or a trailing entry under 8 bytes
constexpr uint32_t FC_DEP_FORMAT = 2;        // format word not 0
constexpr uint32_t FC_DEP_FILE_ID = 3;       // file id 0, or one with the old-version bit
constexpr uint32_t FC_DEP_BASE_ID = 4;       // base id 0, or one with the old-version bit
constexpr uint32_t FC_DEP_UNTERMINATED = 5;  // dependency list runs past the end
constexpr uint32_t FC_DEP_REPEATED = 6;      // a base id named twice (or already registered)

// Registers every entry, or nothing when the table fails a check.
uint32_t FcDepLoad(uint32_t bytes, const void* data);
// Appends {file id, base id} of every registered entry, in load order.
void FcDepListAll(TArray<FcPair>* pairs);
// Appends the entries of a table file without registering it; on failure nothing is appended.
uint32_t FcDepParsePairs(uint32_t bytes, const void* data, TArray<FcPair>* pairs);

struct FcDepContext;
// Replaces pairs by their expansion: each file once, its dependencies before it, requested files in
// request order. Base ids the table lacks are dropped. *context is made on first use and kept for
// the caller's later expansions; the caller frees it.
void FcDepExpand(TArray<FcPair>* pairs, FcDepContext** context, bool noDependencies);
void FcDepFreeContext(FcDepContext* context);
// Forgets every entry (at shut-down).
void FcDepClear();
uint32_t FcDepCount();
