// The program's command line and its single-instance lock.
#pragma once

#include <cstdint>

// The program's command line as one wide text, fixed before the entry runs: the arguments joined
// by blanks, each quoted and escaped where needed as a Windows command line would show it.
const char16_t* OsGetCommandLine();
// Joins arguments that way into a MemAlloc'd text the caller frees.
char16_t* OsJoinCommandLine(const char* const* args, uint32_t count);

// Takes the lock of a named program instance of this installation (the program's folder): 0 when
// this process holds it (also when another holder ended or let go within the wait), 1 when another
// instance holds it. failed is set when the lock could not be made, or the wait (60 s) ran out.
// Copies of the program in other folders have locks of their own and never wait on each other.
uint32_t OsAcquireInstanceMutex(const char16_t* instanceName, uint32_t* failed);
// The key that makes a lock one installation's own: 16 hexadecimal digits from the folder's path
// (null: the program's own folder), the same in every process.
void OsInstallationKey(const char16_t* folder, char* dst, uint32_t bytes);
// Tests stand for another installation: its folder in place of the program's own (null: back).
void OsSetInstallationFolderForTests(const char16_t* folder);
// The name of an instance's lock in this installation ("HL-Mutex-Window-", the name and the
// installation's key); the window layer marks the holder's windows with it.
void OsInstanceLockName(const char16_t* instanceName, char* dst, uint32_t bytes);
// The lock name of the first instance this process holds; false when it holds none.
bool OsGetHeldInstanceName(char* dst, uint32_t bytes);
// Finds the other instance's window and brings it to the front; the program installs the window
// layer's finder before it takes the lock.
using OsInstanceWindowProc = bool (*)(const char16_t* instanceName);
void OsSetInstanceWindowProc(OsInstanceWindowProc proc);
// Tests shorten the wait for the other instance.
void OsSetInstanceWaitMs(uint32_t ms);

// Hands an address to the desktop's browser launcher (xdg-open), started in the background so that
// neither a slow browser nor a child left unreaped holds the caller. False, logged, when the
// launcher could not be started.
bool OsOpenInBrowser(const char* url);
// Whether the launcher started last has ended without opening its address (none installed, or no
// browser answered it); told once. False while it still runs, and when it opened the address.
bool OsBrowserOpenFailed();

// The process that started this one; it changes when that process ends (the orphan is adopted).
uint32_t OsGetParentProcessId();
