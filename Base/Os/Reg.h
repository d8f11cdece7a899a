// Registry values: keys with string and 32-bit values, kept by the installation records, the
// install-folder check and the input-method support. Here the registry is two hives of our own,
// each one file: the user's (HKEY_CURRENT_USER) below $XDG_CONFIG_HOME and the machine's
// (HKEY_LOCAL_MACHINE) below a configurable root. Key and value names compare without case.
#pragma once

#include <cstdint>

struct OsRegKeyRec;
using HOsRegKey = OsRegKeyRec*;

extern const HOsRegKey HKEY_CURRENT_USER;
extern const HOsRegKey HKEY_LOCAL_MACHINE;

// Access masks.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

// Keys below key: 0 on failure. Both key and keyName must be given.
HOsRegKey OsRegCreateKey(HOsRegKey key, const char16_t* keyName, uint32_t access);
HOsRegKey OsRegOpenKey(HOsRegKey key, const char16_t* keyName, uint32_t access);
void OsRegCloseKey(HOsRegKey key);
// A Win32-style result: 0, 2 (no such key), 5 (the key has subkeys, or the hive is read-only),
// 6 (no parent).
uint32_t OsRegDeleteKey(HOsRegKey parent, const char16_t* keyName);
void OsRegDeleteValue(HOsRegKey key, const char16_t* value);

// The text of a REG_SZ value, cut to chars - 1 characters; any other case (no key, no value,
// another type, too long) leaves the destination empty.
void OsRegReadString(HOsRegKey key, const char16_t* value, uint32_t chars, char16_t* string);
// 1 with the value of a 4-byte REG_DWORD; else 0 with *result 0 (untouched for a null key).
int OsRegReadDword(HOsRegKey key, const char16_t* value, uint32_t* result);
// Writes do nothing for a null key; the result is 0 or a Win32-style error.
uint32_t OsRegWriteString(HOsRegKey key, const char16_t* value, const char16_t* string);
uint32_t OsRegWriteDword(HOsRegKey key, const char16_t* value, uint32_t data);
uint32_t OsRegWriteValue(HOsRegKey key, const char16_t* value, uint32_t type, const void* data,
                         uint32_t bytes);

// A value of "Software\<program>" from the machine's hive, else from the user's; empty when
// neither has the key.
void OsRegReadProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                            uint32_t chars);

// Where the hives live and whether they may be written. The machine's hive is
// <root>/Registry.hive (root "/var/lib/halvane" unless set); the user's is
// $XDG_CONFIG_HOME/Halvane/Registry.hive. A read-only hive refuses every change as a system would
// refuse a user without the rights (tests use it: they may run with every right).
enum OsRegHive : uint32_t { OS_REG_HIVE_USER, OS_REG_HIVE_MACHINE, NUM_OS_REG_HIVES };
void OsRegSetMachineRoot(const char* root);  // null restores the default
void OsRegSetHiveReadOnly(OsRegHive hive, bool readOnly);
bool OsRegGetHivePath(OsRegHive hive, char* dst, uint32_t bytes);
// Whether this process may change the hive: it is not switched read-only, and its file (or, while
// there is none, the nearest folder above it that exists) is writable to this process.
bool OsRegCanWriteHive(OsRegHive hive);
