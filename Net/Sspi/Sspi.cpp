/*
 * Carries out SSPI-style authentication on top of GSSAPI. A context is created for a package name
 * and a side, client or server, then given credentials, and Step is called with each token from
 * the other end until it reports done. After that the user name and the session key can be read
 * from the security context. The GSSAPI handles live in SspiState, which the context owns, and
 * GSSAPI status codes are reduced to the SSPI_ values before they reach the caller.
 */
#include "Net/Sspi/Sspi.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

#include <cerrno>
#include <cstring>

struct SspiState {
    // Filled in only when known is true, so known must be tested before this is used.
    gss_OID_desc mech;
    bool known;
    gss_cred_id_t cred;
    gss_ctx_id_t ctx;
};

namespace {

struct Package {
    const char* name;
    // The length of the encoded object identifier in bytes, without the string literal's closing
    // zero. It must be kept in step with oid.
    OM_uint32 length;
    const char* oid;
};

// The packages this layer knows, by the mechanism that serves each.
const Package s_packages[] = {
    {"NTLM", 10, "\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a"},
    {"Negotiate", 6, "\x2b\x06\x01\x05\x05\x02"},
    {"Kerberos", 9, "\x2a\x86\x48\x86\xf7\x12\x01\x02\x02"},
};

constexpr char TARGET_NAME[] = "host@localhost";

void CopyBuffer(const gss_buffer_desc& buffer, TArray<uint8_t>* out) {
    // An empty buffer clears the output, and the copy is skipped because the source pointer may
    // then be null.
    out->SetCount(uint32_t(buffer.length));
    if (buffer.length)
        std::memcpy(out->Ptr(), buffer.value, buffer.length);
}

uint32_t MapStatus(OM_uint32 major, OM_uint32 minor, uint32_t kind) {
    // GSS_S_CONTINUE_NEEDED is not an error, so an unfinished exchange also maps to SSPI_OK; Step
    // tells the two apart through done.
    if (!GSS_ERROR(major))
        return SSPI_OK;
    switch (GSS_ROUTINE_ERROR(major)) {
        case GSS_S_DEFECTIVE_CREDENTIAL:
        case GSS_S_CREDENTIALS_EXPIRED:
            return SSPI_LOGON_DENIED;
        case GSS_S_FAILURE:
            // The NTLM mechanism reports a response that does not verify (a wrong password or an
            // unknown account) as a plain failure with an access or argument error.
            if (kind == SSPI_KIND_SERVER &&
                (minor == EINVAL || minor == EACCES || minor == EPERM || minor == ENOENT))
                return SSPI_LOGON_DENIED;
            // On the client the same minor codes say nothing about a rejected logon, so they stay
            // a general failure.
            return SSPI_FAILED;
        default:
            return SSPI_FAILED;
    }
}

}  // namespace

// An unknown package name does not fail here. The object is created with known false, and
// AcquireCredentials and Step then return SSPI_FAILED.
CSspiContext::CSspiContext(const char* packageName, uint32_t kind)
    : m_packageName(StrDupA(packageName)), m_kind(kind), m_state(NEW(SspiState)) {
    m_state->known = false;
    m_state->cred = GSS_C_NO_CREDENTIAL;
    m_state->ctx = GSS_C_NO_CONTEXT;
    for (const Package& package : s_packages) {
        if (!StrCmpIA(package.name, packageName, 0xFFFFFFFF)) {
            // Points into the static table, so there is nothing to free; the cast is needed
            // because gss_OID_desc has no const pointer.
            m_state->mech = {package.length, const_cast<char*>(package.oid)};
            m_state->known = true;
        }
    }
}

CSspiContext::~CSspiContext() {
    OM_uint32 minor;
    if (m_credentialsAcquired)
        gss_release_cred(&minor, &m_state->cred);
    // Step clears m_noContextYet even when it fails, so the handle is compared as well.
    if (!m_noContextYet && m_state->ctx != GSS_C_NO_CONTEXT)
        gss_delete_sec_context(&minor, &m_state->ctx, GSS_C_NO_BUFFER);
    // Last of the handles' steps, since both of them are stored in the state.
    DEL(m_state);
    MemFree(m_packageName);
}

uint32_t CSspiContext::AcquireCredentials(const char* domain, uint32_t domainLength, const char* user,
                                          uint32_t userLength, const char* password,
                                          uint32_t passwordLength) {
    if (!m_state->known)
        return SSPI_FAILED;
    OM_uint32 minor;
    if (m_credentialsAcquired) {
        // The old handle is released before the new one overwrites it. If the call then fails, the
        // context is left without credentials rather than with the earlier ones.
        gss_release_cred(&minor, &m_state->cred);
        m_credentialsAcquired = false;
    }
    // With no user the name stays GSS_C_NO_NAME, which asks GSSAPI for the default identity.
    gss_name_t name = GSS_C_NO_NAME;
    if (userLength) {
        // "domain\user", the form the mechanisms take for a Windows account.
        TArray<char> text;
        if (domainLength) {
            text.Append(domain, domainLength);
            text.Add('\\');
        }
        text.Append(user, userLength);
        // The length is passed along, so the text needs no terminator. With domain "D" and user
        // "maya" it is the 6 characters D\maya.
        gss_buffer_desc buffer = {text.Count(), text.Ptr()};
        if (GSS_ERROR(gss_import_name(&minor, &buffer, GSS_C_NT_USER_NAME, &name)))
            return SSPI_FAILED;
    }
    // A set of one, so that credentials are acquired for the chosen mechanism and not for all that
    // are installed.
    gss_OID_set_desc mechs = {1, &m_state->mech};
    const gss_cred_usage_t usage = m_kind == SSPI_KIND_CLIENT ? GSS_C_INITIATE : GSS_C_ACCEPT;
    OM_uint32 major;
    // An empty password cannot be told from a missing one: both take the credentials already
    // available to the process.
    if (passwordLength) {
        gss_buffer_desc secret = {passwordLength, const_cast<char*>(password)};
        major = gss_acquire_cred_with_password(&minor, name, &secret, GSS_C_INDEFINITE, &mechs, usage,
                                               &m_state->cred, nullptr, nullptr);
    } else {
        major =
            gss_acquire_cred(&minor, name, GSS_C_INDEFINITE, &mechs, usage, &m_state->cred, nullptr, nullptr);
    }
    // Released before the result is examined, so the failure path does not leak it.
    if (name != GSS_C_NO_NAME)
        gss_release_name(&minor, &name);
    if (GSS_ERROR(major))
        return SSPI_FAILED;
    m_credentialsAcquired = true;
    return SSPI_OK;
}

uint32_t CSspiContext::AcquireDefaultCredentials() {
    return AcquireCredentials(nullptr, 0, nullptr, 0, nullptr, 0);
}

// Takes one token from the other end and produces the next one to send. A client starts with
// inputBytes of 0. SSPI_OK with done false means send the output and call again with the reply;
// output can also be present when done is true and must still be sent. Without acquired
// credentials GSSAPI falls back on its defaults.
uint32_t CSspiContext::Step(const void* inputToken, uint32_t inputBytes, TArray<uint8_t>* outputToken,
                            bool* done) {
    ASSERT(outputToken);
    ASSERT(done);
    // Emptied before the input is read, so inputToken must not point into this array.
    outputToken->SetCount(0);
    *done = false;
    if (!m_state->known)
        return SSPI_FAILED;
    gss_buffer_desc input = {inputBytes, const_cast<void*>(inputToken)};
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor;
    OM_uint32 major;
    if (m_kind == SSPI_KIND_CLIENT) {
        // The packages are used without a target; GSSAPI insists on a name, so a neutral one.
        gss_name_t target = GSS_C_NO_NAME;
        gss_buffer_desc targetText = {sizeof(TARGET_NAME) - 1, const_cast<char*>(TARGET_NAME)};
        if (GSS_ERROR(gss_import_name(&minor, &targetText, GSS_C_NT_HOSTBASED_SERVICE, &target)))
            return SSPI_FAILED;
        major =
            gss_init_sec_context(&minor, m_state->cred, &m_state->ctx, target, &m_state->mech,
                                 GSS_C_CONF_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                 inputBytes ? &input : GSS_C_NO_BUFFER, nullptr, &output, nullptr, nullptr);
        // A separate variable, because minor still holds the status of the context call and
        // MapStatus needs it below.
        OM_uint32 ignored;
        gss_release_name(&ignored, &target);
    } else {
        major =
            gss_accept_sec_context(&minor, &m_state->ctx, m_state->cred, &input, GSS_C_NO_CHANNEL_BINDINGS,
                                   nullptr, nullptr, &output, nullptr, nullptr, nullptr);
    }
    m_noContextYet = false;
    // Copied whatever the status, since a failed step can also produce a token that tells the
    // other end why.
    if (output.length) {
        CopyBuffer(output, outputToken);
        OM_uint32 ignored;
        gss_release_buffer(&ignored, &output);
    }
    *done = major == GSS_S_COMPLETE;
    return MapStatus(major, minor, m_kind);
}

uint32_t CSspiContext::GetUserName(TArray<uint8_t>* out) {
    ASSERT(out);
    out->SetCount(0);
    if (m_state->ctx == GSS_C_NO_CONTEXT)
        return SSPI_FAILED;
    OM_uint32 minor;
    gss_name_t source = GSS_C_NO_NAME;
    // Asks for the source name, which is the initiator's, so a server learns here who has logged
    // on.
    if (GSS_ERROR(gss_inquire_context(&minor, m_state->ctx, &source, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr)))
        return SSPI_FAILED;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    const OM_uint32 major = gss_display_name(&minor, source, &text, nullptr);
    gss_release_name(&minor, &source);
    if (GSS_ERROR(major))
        return SSPI_FAILED;
    CopyBuffer(text, out);
    // The name comes with a length, so a terminator is added and counted: "maya" gives 5 bytes.
    out->Add(0);
    gss_release_buffer(&minor, &text);
    return SSPI_OK;
}

uint32_t CSspiContext::GetSessionKey(TArray<uint8_t>* out) {
    ASSERT(out);
    out->SetCount(0);
    if (m_state->ctx == GSS_C_NO_CONTEXT)
        return SSPI_NO_SESSION_KEY;
    OM_uint32 minor;
    gss_buffer_set_t set = GSS_C_NO_BUFFER_SET;
    const OM_uint32 major =
        gss_inquire_sec_context_by_oid(&minor, m_state->ctx, GSS_C_INQ_SSPI_SESSION_KEY, &set);
    if (GSS_ERROR(major) || !set || !set->count || !set->elements[0].length) {
        // A set can have been returned even though its content is of no use, so it is released on
        // this path too.
        if (set)
            gss_release_buffer_set(&minor, &set);
        return SSPI_NO_SESSION_KEY;
    }
    // The key is the first element of the set; it is copied out because the set is released next.
    CopyBuffer(set->elements[0], out);
    gss_release_buffer_set(&minor, &set);
    return SSPI_OK;
}

CSspiContext* SspiCreate(const char* packageName, uint32_t kind) {
    ASSERT(packageName);
    return NEW(CSspiContext, packageName, kind);
}

void SspiDestroy(CSspiContext* context) {
    DEL(context);
}
