// The store platform as the game client uses it: the platform account, the session ticket with
// which the web portal logs that account in, and the platform's on-screen text input offered to
// the OS input queue. Without the platform every operation answers "not available".
#pragma once

#include <cstdint>

// error 0; ticket null when the platform gave none. Valid only during the call.
struct GcPlatformTicketResult {
    uint32_t error;
    const char* ticket;
};
using GcPlatformTicketProc = void (*)(const GcPlatformTicketResult& result, void* param);

// True when the platform is bound. failure: set when the start must fail (never from here on
// this system, where nothing is extracted for the platform).
bool GcPlatformInit(bool* failure, GcPlatformTicketProc ticketProc, void* param);
void GcPlatformShutdown();
// True while the platform is bound: the login screen then logs in through it.
bool GcPlatformIsActive();

// Replaces any pending ticket; the ticket callback answers (at once when no request was made).
void GcPlatformRequestTicket();
void GcPlatformCancelTicket();
// The ticket as lower-case hexadecimal text, or null.
const char* GcPlatformGetTicket();

const char16_t* GcPlatformGetProviderName();
// The account's 64-bit id as decimal text; empty without the platform.
const char* GcPlatformGetUserName();
bool GcPlatformIsSteamDeck();
bool GcPlatformHasCredentialStore();
bool GcPlatformRequiresLink();

// The platform's texts as coded strings, index 0..9 (0: the platform's own name).
const char16_t* GcPlatformGetString(uint32_t string);

// "[U:1:id]": the account type letter, the universe and the account number of a 64-bit id.
void GcPlatformFormatAccountId(char* dst, uint32_t dstChars, uint64_t accountId);
