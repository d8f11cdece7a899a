// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The file-server client: the server port it keeps for every server connection.
#pragma once

#include <cstdint>

constexpr uint32_t FC_DEFAULT_SERVER_PORT = 6112;

uint32_t FcGetServerPort();
