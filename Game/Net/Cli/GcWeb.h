// The asynchronous HTTP layer under the web portal: each request runs on one driver thread over
// libcurl's multi interface, with certificate and host-name verification always on, and ends in
// one call of its handler on that thread.
#pragma once

#include <cstdint>

enum GcWebMethod : uint32_t {
    GC_WEB_GET = 0,
    GC_WEB_POST = 1,
};

// Transport results.
enum : uint32_t {
    GC_WEB_DONE = 0,         // a reply arrived (any status)
    GC_WEB_FAILED = 1,       // no connection, or the transfer broke
    GC_WEB_CERTIFICATE = 2,  // the server's certificate was refused
    GC_WEB_TOO_LARGE = 3,    // the reply passed GC_WEB_MAX_REPLY
};

// Replies beyond this many bytes are cut off and fail.
constexpr uint32_t GC_WEB_MAX_REPLY = 1u << 20;

struct GcWebReply {
    uint32_t status;
    uint32_t bytes;
    const uint8_t* data;  // zero-terminated; valid during the handler
};
// reply is null unless result is GC_WEB_DONE.
using GcWebProc = void (*)(uint32_t result, const GcWebReply* reply, void* param);

struct GcWebHeader {
    const char* name;
    const char* value;  // headers with an empty value are left out
};

// Starts the driver thread; the user agent is "<product>/<build>.0 (Win32)".
bool GcWebInit();
// Fails every unfinished request (result GC_WEB_FAILED) and ends the thread.
void GcWebDestroy();
// Trusts this CA file in place of the system's (null: the system's).
void GcWebSetCaFile(const char* path);
void GcWebGetUserAgent(char* dst, uint32_t dstChars);

// body is a MemAlloc'd block that passes to the web layer (null for none); host and path UTF-8.
void GcWebRequest(const char* host, bool secure, uint32_t method, uint32_t port, const char* path,
                  const GcWebHeader* headers, uint32_t headerCount, uint32_t bodyBytes, char* body,
                  GcWebProc proc, void* param);
