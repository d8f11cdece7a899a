// Network addresses and asynchronous host-name lookup. Lookups run on one thread of their own
// ("ExeLookup"), which calls each lookup's procedure exactly once: with the addresses found, or
// with none when the name is unknown, the lookup failed or it was cancelled.
#pragma once

#include <cstddef>
#include <cstdint>

// The IPv4 address record handed to the system (24 bytes): family in machine order (little
// endian), port and address in network order (big endian), then zeros.
struct NetAddr {
    uint16_t family;
    uint16_t port;
    uint32_t address;
    uint8_t zero[16];
};
static_assert(sizeof(NetAddr) == 24);
static_assert(offsetof(NetAddr, port) == 2);
static_assert(offsetof(NetAddr, address) == 4);

constexpr uint16_t NET_AF_INET = 2;

// AddrToString formats.
constexpr uint32_t ADDR_FORMAT_HOST = 0;       // "10.0.0.1"
constexpr uint32_t ADDR_FORMAT_HOST_PORT = 1;  // "10.0.0.1:6112"

// A dotted address with an optional ":port" (leading blanks skipped; parts with automatic base,
// "10.1" meaning 10.1.0.0). False for anything else, the address 0, or a port outside 1..65535.
bool AddrFromString(NetAddr* addr, const char16_t* str, uint32_t defaultPort);
// Returns the characters written.
int AddrToString(const NetAddr& addr, char16_t* dst, uint32_t dstChars, uint32_t format);
void AddrSetPort(uint32_t port, NetAddr* addr);
uint32_t AddrGetPort(const NetAddr& addr);  // host order
// Orders by the stored address word (-1 or 1), then by the difference of the stored port fields.
int AddrCompare(const NetAddr& a, const NetAddr& b);
bool AddrEqualHost(const NetAddr& a, const NetAddr& b);

// Called on the lookup thread once per lookup; addrs (family 2, the lookup's port, one address
// each in the order the resolver gave them) are valid only during the call.
using AddrLookupProc = void (*)(uintptr_t param, const char16_t* name, uint32_t count, const NetAddr* addrs);

// name may end in ":port": a port from 1 to 65535 replaces defaultPort, anything else keeps it.
// *cancelId is odd.
void AddrLookupStart(uint32_t* cancelId, AddrLookupProc proc, const char16_t* name, uint32_t defaultPort,
                     uintptr_t param);
// Cancels the outstanding lookups of proc (and of cancelId, when not 0); each completes with none.
void AddrLookupCancel(AddrLookupProc proc, uint32_t cancelId);
// At exit: stops the lookup thread, completing what is left as failed.
void AddrLookupDestroy(uint32_t timeoutMs);

// The resolver behind the lookups: IPv4 addresses of a host name (UTF-8) in network order.
// Returns 0 on success, else a non-zero error. The default asks the system (getaddrinfo for
// IPv4 stream sockets); tests install their own, and null restores the default.
constexpr uint32_t ADDR_LOOKUP_MAX_ADDRS = 32;
using AddrResolverProc = uint32_t (*)(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count);
void AddrLookupSetResolver(AddrResolverProc proc);
// The system's own resolver (IPv4 addresses of a name), which lookups use unless replaced.
uint32_t AddrResolveSystem(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count);
