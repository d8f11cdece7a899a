// The text context's scratch buffers as a check sees them: a loop that decodes texts releases them
// (TextReleaseBuffers) as the program's frame does, or it grows with every turn.
#pragma once

#include <cstdint>

// Scratch buffers handed out on this thread since its last TextReleaseBuffers.
uint32_t TextGetBuffersHandedOut();
