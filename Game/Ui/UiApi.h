// Small services of the interface that every window uses.
#pragma once

#include <cstdint>

// The family of the pad in use: 0 when no pad is active, else 1 or 2 (below GAMEPAD_FAMILY_COUNT).
uint32_t UiGetPadFamily();

// Asks the root frame to open a web page (UI_MSG_OPEN_URL with the address): by link id (1 to
// 51), by a ready UTF-8 address, or by a UTF-16 one. None of the addresses may be empty.
void UiOpenUrl(uint32_t urlId);
void UiOpenUrlString(const char* url);
void UiOpenUrlWide(const char16_t* url);
