// Security contexts for integrated logins: credentials for a security package, the steps of its
// token exchange as client or server, and the context's user name and session key. Built over
// GSSAPI; the package "NTLM" is the gss-ntlmssp mechanism.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t SSPI_KIND_SERVER = 0;
constexpr uint32_t SSPI_KIND_CLIENT = 1;

// Results, as the login code reports them.
constexpr uint32_t SSPI_OK = 0;
constexpr uint32_t SSPI_LOGON_DENIED = 11;
constexpr uint32_t SSPI_FAILED = 48;
constexpr uint32_t SSPI_NO_SESSION_KEY = 51;

struct SspiState;

class CSspiContext {
public:
    CSspiContext(const char* packageName, uint32_t kind);
    virtual ~CSspiContext();
    CSspiContext(const CSspiContext&) = delete;
    CSspiContext& operator=(const CSspiContext&) = delete;

    // The identity is the non-empty pairs (narrow text, lengths in bytes); with all three empty,
    // the credentials of the logged-on user.
    virtual uint32_t AcquireCredentials(const char* domain, uint32_t domainLength, const char* user,
                                        uint32_t userLength, const char* password, uint32_t passwordLength);
    virtual uint32_t AcquireDefaultCredentials();
    // One step of the exchange; the output token (possibly empty) is delivered even on failure.
    virtual uint32_t Step(const void* inputToken, uint32_t inputBytes, TArray<uint8_t>* outputToken,
                          bool* done);
    // The user name of the context, with its terminating zero byte.
    virtual uint32_t GetUserName(TArray<uint8_t>* out);
    virtual uint32_t GetSessionKey(TArray<uint8_t>* out);

    uint32_t Kind() const { return m_kind; }
    bool HasCredentials() const { return m_credentialsAcquired; }
    bool HasContext() const { return !m_noContextYet; }

private:
    char* m_packageName;
    uint32_t m_kind;
    bool m_credentialsAcquired = false;
    bool m_noContextYet = true;
    SspiState* m_state;
};

CSspiContext* SspiCreate(const char* packageName, uint32_t kind);
void SspiDestroy(CSspiContext* context);
