// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The user interface's root as the program's start and end drive it.
#pragma once

#include <cstdint>

struct LogQueue;
struct LoginInfo;

constexpr uint32_t UI_FRAME_RATE_UNLIMITED = 400;
constexpr uint32_t UI_FRAME_RATE_MIN = 15;

// Nonzero on success: initialises the interface with a copy of the login record.
uint32_t UiInit(LogQueue** logQueue, const LoginInfo* info);
// Creates the root frames "Root" and "SCREEN".
void UiCreateRoot();
void UiShutdown();
struct PrefMapping;
// The {client value, stored value} table of a mapped value preference.
void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* count);
// 0 means 400 (no limit of the interface's own); clamped to 15..400; the fps switch overrides.
// Sets the event loop's frame rate.
void UiSetFrameRateLimit(uint32_t fps);
