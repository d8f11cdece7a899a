// The file-server client: data files by file id from the file servers.
#pragma once

#include <cstdint>

// Connection and request states; values below FILECLI_STATE_DONE mean unfinished.
constexpr uint32_t FILECLI_STATE_LOOKUP = 0;
constexpr uint32_t FILECLI_STATE_CONNECTING = 1;
constexpr uint32_t FILECLI_STATE_CONNECTED = 2;
constexpr uint32_t FILECLI_STATE_DONE = 3;
constexpr uint32_t FILECLI_STATE_CONNECT_FAILURE = 4;

// The file servers' port until one answers elsewhere.
constexpr uint32_t FILECLI_DEFAULT_PORT = 6112;

// The file-server port in use: the one kept from the last run once the client has started, else
// the default.
uint32_t FileCliGetPort();
