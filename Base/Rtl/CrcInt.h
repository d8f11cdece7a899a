// The two forms of the CRC-32 behind Crc32, each callable on its own so that tests can hold the
// folding form to the table form on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

// Eight bytes a round through eight tables; runs on every x86-64 processor.
uint32_t Crc32Tables(uint32_t crc, const void* data, size_t bytes);
// Carry-less multiply folding, 64 bytes a round; only where CrcFoldAvailable() says so.
uint32_t Crc32Fold(uint32_t crc, const void* data, size_t bytes);
bool CrcFoldAvailable();
