// The computer's and the user's names, as the login sends them.
#pragma once

#include <cstdint>

// The host name, cut to 15 bytes (the length of a Windows computer name, which the records that
// carry it allow for); empty on failure.
void OsGetComputerName(uint32_t chars, char16_t* text);
// The login name from the password database; empty on failure.
void OsGetUserName(uint32_t chars, char16_t* text);
