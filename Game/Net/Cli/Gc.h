// The game client's entry to its servers, as the program's start and end drive it.
#pragma once

#include <cstdint>

// False ends the program's start. port: the server port of the file-server client.
bool GcInit(uint32_t port);
void GcDestroy();
// The login server's address from the command line: a dotted IPv4 address, optionally with a port.
void GcConnSetLoginServer(const char16_t* server);
// Stores the account's preference blob with the login server (at most 2048 bytes); 0 while not
// logged in.
uint32_t GcAccountSetData(uint32_t bytes, const void* data);
