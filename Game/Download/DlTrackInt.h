// The tracker's operations inside the download module.
#pragma once

#include "Net/FileCli/FileCli.h"

#include <cstdint>

void ITrackBegin(uint32_t hold, uint32_t loadingScreen);
// ITrackBegin's work after the file client's counters were read into baseline.
void ITrackBeginWith(uint32_t hold, uint32_t loadingScreen, const FileCliProgress& baseline);
void ITrackEnd();
void ITrackReleaseHold();
uint32_t ITrackIsLoadingScreenActive();
uint32_t ITrackIsHeld();
void ITrackGetBytes(uint32_t state, const FileCliProgress& progress, uint32_t* bytes);
// percent and fraction may be null. filesLeft is -1 (as unsigned) while unknown.
void ITrackGetDetail(uint32_t state, const FileCliProgress& progress, uint32_t* changeKey, uint32_t* percent,
                     uint32_t* fraction, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
                     uint32_t* filesLeft);
// Tests: where the archive flush settings go (null: the data archive).
using ITrackFlushProc = void (*)(uint32_t value);
void ITrackSetFlushProc(ITrackFlushProc proc);
