// Statistics counters of the I/O layer: how many threads, connections, lookups and bytes are in
// flight. Any thread may read or change them.
#pragma once

#include <cstdint>

constexpr uint32_t NUM_IOPERF_COUNTERS = 17;

constexpr uint32_t IOPERF_THREADS_RUNNING = 1;
constexpr uint32_t IOPERF_THREADS_STARTED = 2;
constexpr uint32_t IOPERF_CONNECTS_PENDING = 3;
constexpr uint32_t IOPERF_CONNECTS_STARTED = 4;
constexpr uint32_t IOPERF_ACCEPTED = 5;
constexpr uint32_t IOPERF_BACKLOG_CLOSED = 6;
constexpr uint32_t IOPERF_UNIDENTIFIED_CLOSED = 7;
constexpr uint32_t IOPERF_SOCKET_BYTES_WRITING = 8;
constexpr uint32_t IOPERF_SOCKET_BYTES_QUEUED = 9;
constexpr uint32_t IOPERF_SOCKETS = 10;
constexpr uint32_t IOPERF_FILE_BYTES_READING = 11;
constexpr uint32_t IOPERF_FILE_BYTES_WRITING = 12;
constexpr uint32_t IOPERF_FILES_OPEN = 13;
constexpr uint32_t IOPERF_LOOKUPS_PENDING = 14;
constexpr uint32_t IOPERF_LOOKUPS_STARTED = 15;
constexpr uint32_t IOPERF_HEADERS_UNMATCHED = 16;

int32_t IoPerfGet(uint32_t id);
void IoPerfAdd(uint32_t id, int32_t delta);
