/*
 * Logs a user in to a web portal with XML over HTTP, then fetches that user's game accounts and
 * tokens. A login is a chain of requests: StartLogin asks for a session, OnSessionReply posts the
 * credentials, and OnLoginReply ends the login, reports that a one-time code is wanted, or takes
 * an NTLM exchange one step further. One operation runs at a time; Deliver goes back to idle and
 * then calls the registered callback. An abort moves s_opId on, so replies carrying an older id
 * are dropped. Host, port and NTLM provider are read without s_lock and belong to setup, before
 * the first request.
 */
#include "Game/Net/Cli/GcPortal.h"

#include <cstdio>
#include <cstring>

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcPortalXml.h"
#include "Game/Net/Cli/GcWeb.h"
#include "Net/Sspi/Sspi.h"

namespace {

// 127.0.0.0/8 written as dotted numbers, or "localhost": the host is this machine.
bool IsLoopbackHost(const char* host) {
    if (!strcmp(host, "localhost"))
        return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    char rest = 0;
    return sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 && b < 256 && c < 256 &&
           d < 256;
}

// Buffer sizes with the terminator included, except PASSWORD_BYTES, which counts text alone;
// NewLogin adds a byte to it for its own buffer.
constexpr uint32_t HOST_BYTES = 129;
constexpr uint32_t AUTH_BYTES = 129;
constexpr uint32_t LOGIN_BYTES = 128;
constexpr uint32_t PROVIDER_BYTES = 64;
constexpr uint32_t PASSWORD_BYTES = 202;
constexpr uint32_t PATH_BYTES = 256;
// The flags turn into the empty elements NoCreate and NoSync of the login request.
constexpr uint32_t FLAG_NO_CREATE = 1;
constexpr uint32_t FLAG_NO_SYNC = 2;

// Heap state of one login, handed from one reply handler to the next as the request's parameter.
// The handler that ends the login releases it with FreeLogin and must copy opId out first, since
// the result is delivered after the release. A non-null sspi means that the next login reply
// carries the server's NTLM token.
struct LoginContext {
    uint32_t opId;
    uint32_t flags;
    void* sspi;
    char provider[PROVIDER_BYTES];
    char login[LOGIN_BYTES];
    char* password64;
    uint32_t password64Size;
};

CCritSect s_lock;
// PORTAL_NOTIFIES doubles as the idle value.
uint32_t s_activeOperation = PORTAL_NOTIFIES;
// Changes only in GcPortalAbort, so operations that follow each other without an abort share one
// id. It separates live replies from aborted ones, not one operation from the next.
uint32_t s_opId;
GcPortalProc s_proc;
void* s_param;
// The Authorization value of session requests. "Kestrane 0" stands for having no session, and the
// 0 is replaced by the session text once the portal has given one.
char s_auth[AUTH_BYTES] = "Kestrane 0";
bool s_session;
uint8_t s_userId[16];
// Owned here: the callback and GcPortalGetAliases hand out this very array, so their pointers last
// until the next account list arrives or GcPortalFreeAliases runs.
char16_t** s_aliases;
uint32_t s_aliasCount;
char s_host[HOST_BYTES];
uint32_t s_port;
bool s_plainHttp;
char s_defaultHost[HOST_BYTES] = "portal.invalid";
uint32_t s_defaultPort;
uint8_t* CopyToken(const TArray<uint8_t>& token, uint32_t* bytes) {
    *bytes = token.Count();
    // An empty token still asks for one byte, so the allocation size is never zero.
    uint8_t* copy = static_cast<uint8_t*>(ALLOC(token.Count() ? token.Count() : 1));
    if (token.Count())
        memcpy(copy, token.Ptr(), token.Count());
    return copy;
}

// The client side of the security package "NTLM".
class CSspiNtlm : public IGcPortalNtlm {
public:
    // Returns a context together with the first token to send, or null with *token null. A context
    // that yields no token counts as a failure, because there would be nothing to put into
    // KeyData. The caller releases the token with FREE and the context with Free.
    void* Start(const char* domain, const char* user, const char* password, uint8_t** token,
                uint32_t* bytes) override {
        *token = nullptr;
        *bytes = 0;
        CSspiContext* context = SspiCreate("NTLM", SSPI_KIND_CLIENT);
        TArray<uint8_t> out;
        bool done = false;
        if (!context ||
            context->AcquireCredentials(domain, uint32_t(strlen(domain)), user, uint32_t(strlen(user)),
                                        password, uint32_t(strlen(password))) != SSPI_OK ||
            context->Step(nullptr, 0, &out, &done) != SSPI_OK || !out.Count()) {
            if (context)
                SspiDestroy(context);
            return nullptr;
        }
        *token = CopyToken(out, bytes);
        return context;
    }
    // The token can be set even when an error is returned, so the caller has to free it in both
    // cases; *token is null when the package produced no bytes.
    uint32_t Step(void* context, const uint8_t* in, uint32_t inBytes, uint8_t** token,
                  uint32_t* bytes) override {
        TArray<uint8_t> out;
        bool done = false;
        uint32_t result = static_cast<CSspiContext*>(context)->Step(in, inBytes, &out, &done);
        *token = out.Count() ? CopyToken(out, bytes) : nullptr;
        if (!out.Count())
            *bytes = 0;
        return result;
    }
    void Free(void* context) override { SspiDestroy(static_cast<CSspiContext*>(context)); }
};

CSspiNtlm s_sspiNtlm;
// Step and Free go to whichever provider is set at that moment, so a swap belongs between logins:
// a context must return to the provider that started it.
IGcPortalNtlm* s_ntlm = &s_sspiNtlm;

// ---- Text building ----

struct Text {
    // A growing buffer whose n leaves out the terminator, so n can serve directly as the body
    // length of a request. Whoever holds the Text must free p or pass it on with GcPortalRequest.
    char* p = nullptr;
    uint32_t n = 0;
    uint32_t alloc = 0;
};

void Append(Text* text, const char* src, uint32_t bytes) {
    // The extra byte is for the terminator. With n 250 and 10 more bytes, 261 are needed and a
    // 256-byte buffer doubles to 512.
    if (text->n + bytes + 1 > text->alloc) {
        uint32_t alloc = text->alloc ? text->alloc : 256;
        while (alloc < text->n + bytes + 1)
            alloc *= 2;
        text->p = static_cast<char*>(REALLOC(text->p, alloc));
        text->alloc = alloc;
    }
    memcpy(text->p + text->n, src, bytes);
    text->n += bytes;
    text->p[text->n] = 0;
}

void Append(Text* text, const char* src) {
    Append(text, src, static_cast<uint32_t>(strlen(src)));
}

// User text inside an element: the five characters XML reserves become references.
void AppendEscaped(Text* text, const char* src) {
    // Working byte by byte is fine for UTF-8, because bytes of multi-byte characters are 0x80 or
    // higher and can't equal one of the five ASCII characters.
    for (; *src; ++src) {
        switch (*src) {
            case '&':
                Append(text, "&amp;");
                break;
            case '<':
                Append(text, "&lt;");
                break;
            case '>':
                Append(text, "&gt;");
                break;
            case '"':
                Append(text, "&quot;");
                break;
            case '\'':
                Append(text, "&apos;");
                break;
            default:
                Append(text, src, 1);
                break;
        }
    }
}

void AppendEscapedWide(Text* text, const char16_t* src) {
    uint32_t bytes = StrUtf8Bytes(src, UINT32_MAX);
    char* utf8 = static_cast<char*>(ALLOC(bytes));
    StrWideToUtf8(utf8, src, bytes);
    AppendEscaped(text, utf8);
    FREE(utf8);
}

// Binary data as Base64 text.
void AppendBase64(Text* text, const uint8_t* data, uint32_t bytes) {
    uint32_t alloc = Base64EncodeSize(bytes);
    char* b64 = static_cast<char*>(ALLOC(alloc));
    Base64Encode(bytes, data, alloc, b64);
    Append(text, b64);
    FREE(b64);
}

// ---- Results ----

// The operation id of the result being handed to the callback on this thread.
thread_local uint32_t t_resultId;

// Hands a result to the callback unless an abort has made its operation stale meanwhile: the
// check and the return to idle are one step under the lock, so an operation ends exactly once.
void Deliver(uint32_t opId, uint32_t operation, uint32_t bytes, const void* result) {
    s_lock.Enter();
    // After an abort the result is dropped without touching the state, which may already belong to
    // a newer operation.
    if (opId != s_opId) {
        s_lock.Leave();
        return;
    }
    // Idle is restored before the callback runs, so the callback can start the next operation
    // without tripping the assertion in Begin.
    s_activeOperation = PORTAL_NOTIFIES;
    GcPortalProc proc = s_proc;
    void* param = s_param;
    // The callback runs outside the lock, so it isn't held up while the caller's code works. An
    // abort can therefore slip in between; the callback can detect that by comparing
    // GcPortalGetResultOperationId with GcPortalGetOperationId.
    s_lock.Leave();
    if (proc) {
        // Keeps its value after the callback returns, so it is meaningful only inside the
        // callback.
        t_resultId = opId;
        proc(operation, bytes, result, param);
    }
}

// Wraps a bare code in the result type that belongs to the operation, since the callback has to
// read the bytes according to the operation it is given. Code 0 with PORTAL_LOGIN is how a
// successful login is reported.
void DeliverError(uint32_t opId, uint32_t operation, uint16_t code) {
    switch (operation) {
        case PORTAL_OTP: {
            GcPortalOtpResult result{{code, 0, 0, 0}, 0};
            Deliver(opId, operation, sizeof(result), &result);
            break;
        }
        case PORTAL_TOKEN: {
            GcPortalTokenResult result{};
            result.error.code = code;
            Deliver(opId, operation, sizeof(result), &result);
            break;
        }
        case PORTAL_GAME_ACCOUNTS: {
            GcPortalAliases result{code, 0, nullptr, 0};
            Deliver(opId, operation, sizeof(result), &result);
            break;
        }
        default: {
            GcPortalError result{code, 0, 0, 0};
            Deliver(opId, operation, sizeof(result), &result);
            break;
        }
    }
}

// Like DeliverError, but also passes on the server, module and line words of the portal's error.
void DeliverFull(uint32_t opId, uint32_t operation, const GcPortalError& error) {
    if (operation == PORTAL_LOGIN) {
        Deliver(opId, operation, sizeof(error), &error);
        return;
    }
    if (operation == PORTAL_OTP) {
        GcPortalOtpResult result{error, 0};
        Deliver(opId, operation, sizeof(result), &result);
    } else if (operation == PORTAL_TOKEN) {
        GcPortalTokenResult result{error, {}};
        Deliver(opId, operation, sizeof(result), &result);
    } else {
        // The alias result takes the code alone; the other three words are lost here.
        GcPortalAliases result{error.code, 0, nullptr, 0};
        Deliver(opId, operation, sizeof(result), &result);
    }
}

// Whether the reply of an operation is still wanted; an abort moves the id on.
bool IsCurrent(uint32_t opId) {
    CCritSectScope scope(s_lock);
    return opId == s_opId;
}

// The reply's "Reply" element, or the error its status and body give.
bool CheckReply(uint32_t result, const GcWebReply* reply, GcPortalError* error, XmlSpan* body) {
    *error = {};
    // The reply is not read until the result is known to be GC_WEB_DONE. On success the body is a
    // span into the reply's own data, so handlers must take what they need before they return.
    if (result == GC_WEB_FAILED || result == GC_WEB_CERTIFICATE) {
        error->code = PORTAL_ERR_CONNECT;
        return false;
    }
    if (result != GC_WEB_DONE) {
        error->code = PORTAL_ERR_SERVER;
        return false;
    }
    const char* begin = reinterpret_cast<const char*>(reply->data);
    const char* end = begin + reply->bytes;
    XmlSpan name, attrs, text;
    uint32_t status = reply->status;
    if (status >= 200 && status < 300) {
        if (XmlRoot(begin, end, &name, &attrs, &text) && XmlIs(name, "Reply")) {
            *body = text;
            return true;
        }
        error->code = PORTAL_ERR_BAD_REPLY;
        return false;
    }
    if (status == 404) {
        // A 404 is reported by its status alone; an Error element in its body is not looked at.
        error->code = PORTAL_ERR_NOT_FOUND;
    } else if (status >= 400 && status < 500) {
        // Stands as the answer unless the body is an Error element with a readable code, which
        // then overwrites it.
        error->code = PORTAL_ERR_BAD_REPLY;
        if (XmlRoot(begin, end, &name, &attrs, &text) && XmlIs(name, "Error")) {
            static const struct {
                const char* name;
                bool isSigned;
                uint32_t index;
            } s_fields[] = {{"code", true, 0}, {"server", false, 1}, {"module", false, 2}, {"line", true, 3}};
            // The order must match the index column of s_fields. Values are cut to 16 bits, so a
            // signed code of -1 is stored as 65535.
            uint16_t* words[] = {&error->code, &error->server, &error->module, &error->line};
            for (const auto& field : s_fields) {
                XmlSpan value;
                int64_t number;
                if (XmlAttr(attrs, field.name, &value) && XmlNumber(value, field.isSigned, &number))
                    *words[field.index] = static_cast<uint16_t>(number);
            }
        }
    } else if (status >= 500 && status < 600) {
        error->code = PORTAL_ERR_SERVER;
    } else {
        error->code = PORTAL_ERR_BAD_REPLY;
    }
    return false;
}

bool ChildText(const XmlSpan& body, const char* name, XmlSpan* text) {
    XmlSpan attrs;
    return XmlFind(body.p, body.p + body.n, name, &attrs, text);
}

// The GUID's 16 bytes in their little-endian field layout; braces around the text are allowed.
bool ParseGuid(XmlSpan text, uint8_t (&out)[16]) {
    // Stripping the braces first means that the length limit applies to the inner text: a braced
    // GUID of 38 characters goes on as 36.
    if (text.n >= 2 && text.p[0] == '{' && text.p[text.n - 1] == '}')
        text = {text.p + 1, text.n - 2};
    // At most 64 characters, which leaves the last element of wide for the terminator.
    if (text.n == 0 || text.n > 64)
        return false;
    char16_t wide[65];
    for (uint32_t i = 0; i < text.n; ++i)
        wide[i] = static_cast<uint8_t>(text.p[i]);
    wide[text.n] = 0;
    Guid guid;
    if (!GuidFromString(&guid, wide))
        return false;
    GuidToBytes(guid, out);
    return true;
}

// ---- Requests ----

void GcPortalRequest(const char* path, Text body, GcWebProc proc, void* context, uint32_t method,
                     bool withSession) {
    char fullPath[PATH_BYTES];
    // A custom host expects the prefix: "/session/create.xml" becomes
    // "/Spawned/WebGate/session/create.xml" there, while the default host gets the path unchanged.
    StrPrintfA(fullPath, PATH_BYTES, s_plainHttp ? "/Spawned/WebGate%s" : "%s", path);
    char auth[AUTH_BYTES];
    {
        // The value is copied under the lock because an abort can rewrite s_auth at the same time.
        CCritSectScope scope(s_lock);
        StrCopyA(auth, withSession ? s_auth : "Kestrane 0", AUTH_BYTES);
    }
    GcWebHeader header{"Authorization", auth};
    LogMsg(LOG_DEBUG, "%s host %s target %s", "BeginRequest", s_host, fullPath);
    // The body's buffer goes along with the request; callers don't touch or free their Text after
    // this call.
    GcWebRequest(s_host, !s_plainHttp, method, s_port, fullPath, &header, 1, body.n, body.p, proc, context);
}

void FreeLogin(LoginContext* context) {
    if (context->sspi && s_ntlm)
        s_ntlm->Free(context->sspi);
    if (context->password64) {
        // The secret and the login name, which may contain a domain password, are wiped before the
        // memory goes back to the heap.
        memset(context->password64, 0, context->password64Size);
        FREE(context->password64);
    }
    memset(context, 0, sizeof(*context));
    FREE(context);
}

void OnLoginReply(uint32_t result, const GcWebReply* reply, void* param);

void OnUserReply(LoginContext* context, const XmlSpan& body) {
    uint32_t opId = context->opId;
    XmlSpan authType, userId;
    // An AuthType means that the portal wants a second step. The login ends here with a PORTAL_OTP
    // result, which sets the state to idle so that GcPortalSendOtp can be called next. The list
    // position is the type reported: "SMS" gives 1, "Totp" gives 5. An unlisted name fails the
    // login as a bad reply.
    if (ChildText(body, "AuthType", &authType)) {
        static const char* const s_types[] = {"None", "SMS", "Smartphone", "Vasco", "Email", "Totp"};
        for (uint32_t type = 0; type < arrsize(s_types); ++type) {
            if (XmlIs(authType, s_types[type])) {
                FreeLogin(context);
                GcPortalOtpResult otp{{}, type};
                Deliver(opId, PORTAL_OTP, sizeof(otp), &otp);
                return;
            }
        }
        FreeLogin(context);
        DeliverError(opId, PORTAL_LOGIN, PORTAL_ERR_BAD_REPLY);
        return;
    }
    uint8_t id[16];
    bool parsed = ChildText(body, "UserId", &userId) && ParseGuid(userId, id);
    // The context can go before parsed is checked, because the id has already been copied out of
    // the reply.
    FreeLogin(context);
    if (!parsed) {
        DeliverError(opId, PORTAL_LOGIN, PORTAL_ERR_BAD_REPLY);
        return;
    }
    {
        CCritSectScope scope(s_lock);
        memcpy(s_userId, id, sizeof(id));
    }
    DeliverError(opId, PORTAL_LOGIN, 0);
}

// Second leg of a domain login: feeds the server's KeyData to the NTLM context and posts the
// answering token together with the Session element that came with it.
void OnSspiReply(LoginContext* context, const XmlSpan& body) {
    uint32_t opId = context->opId;
    XmlSpan session{nullptr, 0}, keyData{nullptr, 0};
    ChildText(body, "Session", &session);
    ChildText(body, "KeyData", &keyData);
    uint32_t inAlloc = Base64DecodeSize(keyData.n);
    uint8_t* in = static_cast<uint8_t*>(ALLOC(inAlloc));
    uint32_t inBytes = Base64Decode(keyData.n, keyData.p ? keyData.p : "", inAlloc, in);
    uint8_t* token = nullptr;
    uint32_t tokenBytes = 0;
    uint32_t stepError = s_ntlm->Step(context->sspi, in, inBytes, &token, &tokenBytes);
    FREE(in);
    // An answer token is required at this step. A package error is passed on cut to 16 bits, and a
    // missing token without an error becomes PORTAL_ERR_BAD_REPLY.
    if (stepError || !token) {
        FREE(token);
        FreeLogin(context);
        DeliverError(opId, PORTAL_LOGIN,
                     static_cast<uint16_t>(stepError ? stepError : uint32_t(PORTAL_ERR_BAD_REPLY)));
        return;
    }
    Text text;
    Append(&text, "<Request>\n\t<Session>");
    // Copied without escaping, since the span comes straight from the reply and is still in its
    // XML form.
    Append(&text, session.p ? session.p : "", session.n);
    Append(&text, "</Session>\n\t<KeyData>");
    AppendBase64(&text, token, tokenBytes);
    Append(&text, "</KeyData>\n</Request>\n");
    FREE(token);
    s_ntlm->Free(context->sspi);
    // With sspi null, OnLoginReply hands the next reply to OnUserReply, which finishes the login.
    // Left set, the reply would be taken for another NTLM step, and FreeLogin would free the
    // context twice.
    context->sspi = nullptr;
    GcPortalRequest("/my_account/upgrade_login.xml", text, OnLoginReply, context, GC_WEB_POST, true);
}

void OnLoginReply(uint32_t result, const GcWebReply* reply, void* param) {
    LoginContext* context = static_cast<LoginContext*>(param);
    uint32_t opId = context->opId;
    // GcPortalAbort doesn't free a login's context, so a stale reply has to do it here.
    if (!IsCurrent(opId)) {
        FreeLogin(context);
        return;
    }
    GcPortalError error;
    XmlSpan body;
    if (!CheckReply(result, reply, &error, &body)) {
        FreeLogin(context);
        DeliverFull(opId, PORTAL_LOGIN, error);
        return;
    }
    if (context->sspi)
        OnSspiReply(context, body);
    else
        OnUserReply(context, body);
}

// "domain\user" or "domain\user;password".
bool SplitDomainUser(const char* login, char* domain, char* user, char* password, uint32_t bytes) {
    // For "corp\anna;pw" the parts are "corp", "anna" and "pw". The password starts after the
    // first semicolon and may contain others; without a semicolon it is empty. An empty domain or
    // an empty user makes the split fail.
    const char* slash = strchr(login, '\\');
    if (!slash || slash == login)
        return false;
    // The count includes the terminator: a backslash at position 4 gives 5, four characters and
    // the zero.
    StrCopyA(domain, login,
             static_cast<uint32_t>(slash - login) + 1 < bytes ? uint32_t(slash - login) + 1 : bytes);
    const char* semicolon = strchr(slash + 1, ';');
    uint32_t userLen = semicolon ? uint32_t(semicolon - slash - 1) : uint32_t(strlen(slash + 1));
    StrCopyA(user, slash + 1, userLen + 1 < bytes ? userLen + 1 : bytes);
    StrCopyA(password, semicolon ? semicolon + 1 : "", bytes);
    return user[0] != 0;
}

// The login name as the portal may see it: a domain account's ";password" stays out.
void PublicLoginName(const LoginContext* context, char (&out)[LOGIN_BYTES]) {
    StrCopyA(out, context->login, LOGIN_BYTES);
    // A semicolon is cut off only where it can introduce a domain password: no provider, an empty
    // password and a backslash in the name. With a separate password, "corp\anna;x" is sent whole.
    if (context->provider[0] || context->password64[0] || !strchr(out, '\\'))
        return;
    // Clears the rest of the buffer instead of writing a single zero, so no password bytes stay
    // behind the shortened name.
    if (char* semicolon = strchr(out, ';'))
        memset(semicolon, 0, LOGIN_BYTES - static_cast<uint32_t>(semicolon - out));
}

// Chooses among three forms: a named provider with its ticket, the NTLM provider "Ad" for a domain
// name with an empty password, and otherwise the portal's own password login. Returns false only
// when the NTLM context could not be started; the caller then discards the text.
bool AppendCredentials(Text* text, LoginContext* context) {
    if (context->provider[0]) {
        Append(text, "\t<Provider>");
        AppendEscaped(text, context->provider);
        Append(text, "</Provider>\n\t<Password>");
        // Needs no escaping, because Base64 text contains none of the characters that XML
        // reserves.
        Append(text, context->password64);
        Append(text, "</Password>\n");
        return true;
    }
    char domain[LOGIN_BYTES], user[LOGIN_BYTES], password[LOGIN_BYTES];
    if (!context->password64[0] && SplitDomainUser(context->login, domain, user, password, LOGIN_BYTES)) {
        uint8_t* token = nullptr;
        uint32_t tokenBytes = 0;
        context->sspi = s_ntlm ? s_ntlm->Start(domain, user, password, &token, &tokenBytes) : nullptr;
        memset(password, 0, sizeof(password));
        if (!context->sspi) {
            LogMsg(LOG_ERROR, "Portal domain login: no security context");
            FREE(token);
            return false;
        }
        Append(text, "\t<Provider>Ad</Provider>\n\t<KeyData>");
        AppendBase64(text, token, tokenBytes);
        Append(text, "</KeyData>\n");
        FREE(token);
        return true;
    }
    Append(text, "\t<Provider>Portal</Provider>\n\t<Password>");
    Append(text, context->password64);
    Append(text, "</Password>\n");
    return true;
}

void OnSessionReply(uint32_t result, const GcWebReply* reply, void* param) {
    LoginContext* context = static_cast<LoginContext*>(param);
    uint32_t opId = context->opId;
    GcPortalError error;
    XmlSpan body, session;
    if (!CheckReply(result, reply, &error, &body)) {
        FreeLogin(context);
        DeliverFull(opId, PORTAL_LOGIN, error);
        return;
    }
    if (!ChildText(body, "Session", &session)) {
        FreeLogin(context);
        DeliverError(opId, PORTAL_LOGIN, PORTAL_ERR_BAD_REPLY);
        return;
    }
    s_lock.Enter();
    // Checked and stored under one lock: a late reply would otherwise bring back the session that
    // an abort has just cleared. The session must be stored before the next request, which reads
    // s_auth.
    bool current = opId == s_opId;
    if (current) {
        StrPrintfA(s_auth, AUTH_BYTES, "Kestrane %.*s", static_cast<int>(session.n), session.p);
        s_session = true;
    }
    s_lock.Leave();
    if (!current) {
        FreeLogin(context);
        return;
    }

    Text text;
    Append(&text, "<Request>\n\t<GameCode>");
    AppendEscaped(&text, AppGetGameCodeA());
    Append(&text, "</GameCode>\n\t<LoginName>");
    char loginName[LOGIN_BYTES];
    PublicLoginName(context, loginName);
    AppendEscaped(&text, loginName);
    memset(loginName, 0, sizeof(loginName));
    Append(&text, "</LoginName>\n");
    bool credentials = AppendCredentials(&text, context);
    // The secret is in the request text by now, while the context lives on through one or two more
    // replies, so its copy is wiped early.
    memset(context->password64, 0, context->password64Size);
    if (!credentials) {
        FREE(text.p);
        FreeLogin(context);
        DeliverError(opId, PORTAL_LOGIN, PORTAL_ERR_CONNECT);
        return;
    }
    if (context->flags & FLAG_NO_CREATE)
        Append(&text, "\t<NoCreate />\n");
    if (context->flags & FLAG_NO_SYNC)
        Append(&text, "\t<NoSync />\n");
    Append(&text, "</Request>\n");
    // On a loopback host the password never leaves the machine (the local server's portal): a
    // note, not an error; any other host sees it in clear.
    if (s_plainHttp)
        LogMsg(IsLoopbackHost(s_host) ? LOG_DEBUG : LOG_ERROR,
               "Portal host %s receives the password over plain HTTP", s_host);
    GcPortalRequest("/users/login.xml", text, OnLoginReply, context, GC_WEB_POST, true);
}

// Starts an operation from idle; false when no session exists yet. *opId: the current id.
bool Begin(uint32_t operation, bool needsSession, uint32_t* opId) {
    CCritSectScope scope(s_lock);
    // Callers must wait for the result of one operation, or abort it, before they start another.
    ASSERT(s_activeOperation == PORTAL_NOTIFIES);
    *opId = s_opId;
    // *opId is already set at this point, so BeginWithSession can address its error even though
    // the operation never became active.
    if (needsSession && !s_session)
        return false;
    s_activeOperation = operation;
    return true;
}

// Without a session the operation fails at once with error 1.
bool BeginWithSession(uint32_t operation, uint32_t* opId) {
    if (Begin(operation, true, opId))
        return true;
    // The callback runs on the calling thread, before the public function that was called returns.
    DeliverError(*opId, operation, PORTAL_ERR_ABORTED);
    return false;
}

void StartLogin(LoginContext* context) {
    uint32_t opId;
    // Can't fail, because a login needs no earlier session.
    Begin(PORTAL_LOGIN, false, &opId);
    context->opId = opId;
    GcPortalRequest("/session/create.xml", Text{}, OnSessionReply, context, GC_WEB_GET, false);
}

LoginContext* NewLogin(const char* secretUtf8) {
    LoginContext* context = static_cast<LoginContext*>(ALLOCZERO(sizeof(LoginContext)));
    // At most PASSWORD_BYTES of UTF-8, never ending inside a character.
    char secret[PASSWORD_BYTES + 1];
    uint32_t len = 0;
    uint32_t srcLen = static_cast<uint32_t>(strlen(secretUtf8));
    len = srcLen < PASSWORD_BYTES ? srcLen : PASSWORD_BYTES;
    if (len < srcLen) {
        // Looks at the first byte that is dropped. If it is a continuation byte, len moves back to
        // the start of that character: with a two-byte character at 201 and 202, len goes from 202
        // to 201 and the whole character is left out.
        while (len && (static_cast<uint8_t>(secretUtf8[len]) & 0xC0) == 0x80)
            --len;
    }
    memcpy(secret, secretUtf8, len);
    // Sized for the longest secret whatever the real length, and zeroed, so an empty secret leaves
    // an empty string for the test in AppendCredentials.
    context->password64Size = Base64EncodeSize(PASSWORD_BYTES);
    context->password64 = static_cast<char*>(ALLOCZERO(context->password64Size));
    Base64Encode(len, secret, context->password64Size, context->password64);
    memset(secret, 0, sizeof(secret));
    return context;
}

char* WideToUtf8(const char16_t* src) {
    uint32_t bytes = StrUtf8Bytes(src, UINT32_MAX);
    char* utf8 = static_cast<char*>(ALLOC(bytes));
    StrWideToUtf8(utf8, src, bytes);
    return utf8;
}

// An account operation's id travels as its request's parameter.
void* OpParam(uint32_t opId) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(opId));
}

uint32_t OpId(void* param) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
}

// The reply of an account operation: false when it is stale (dropped) or failed (reported).
bool AccountReply(uint32_t operation, uint32_t result, const GcWebReply* reply, void* param, XmlSpan* body) {
    uint32_t opId = OpId(param);
    if (!IsCurrent(opId))
        return false;
    GcPortalError error;
    if (CheckReply(result, reply, &error, body))
        return true;
    DeliverFull(opId, operation, error);
    return false;
}

void OnOtpReply(uint32_t result, const GcWebReply* reply, void* param) {
    uint32_t opId = OpId(param);
    XmlSpan body;
    if (!AccountReply(PORTAL_OTP, result, reply, param, &body))
        return;
    XmlSpan userId;
    uint8_t id[16];
    // A bad reply is reported as PORTAL_OTP, whereas success below is reported as PORTAL_LOGIN,
    // because the accepted code completes the login that stopped at the OTP request.
    if (!ChildText(body, "UserId", &userId) || !ParseGuid(userId, id)) {
        DeliverError(opId, PORTAL_OTP, PORTAL_ERR_BAD_REPLY);
        return;
    }
    {
        CCritSectScope scope(s_lock);
        memcpy(s_userId, id, sizeof(id));
    }
    DeliverError(opId, PORTAL_LOGIN, 0);
}

// The caller must hold s_lock. Pointers handed out earlier become invalid.
void FreeAliasesLocked() {
    for (uint32_t i = 0; i < s_aliasCount; ++i)
        FREE(s_aliases[i]);
    FREE(s_aliases);
    s_aliases = nullptr;
    s_aliasCount = 0;
}

void OnAccountsReply(uint32_t result, const GcWebReply* reply, void* param) {
    uint32_t opId = OpId(param);
    XmlSpan body;
    if (!AccountReply(PORTAL_GAME_ACCOUNTS, result, reply, param, &body))
        return;
    s_lock.Enter();
    // AccountReply has released the lock since its own check, so the id is tested again before the
    // stored list is replaced.
    if (opId != s_opId) {
        s_lock.Leave();
        return;
    }
    FreeAliasesLocked();
    uint32_t alloc = 0;
    const char* p = body.p;
    const char* end = body.p + body.n;
    XmlSpan attrs, row, alias;
    while (p < end && XmlFind(p, end, "Row", &attrs, &row)) {
        p = row.p + row.n;
        // A row without an alias is skipped and takes no place in the list.
        if (!XmlFind(row.p, row.p + row.n, "Alias", &attrs, &alias))
            continue;
        if (s_aliasCount == alloc) {
            alloc = alloc ? alloc * 2 : 8;
            s_aliases = static_cast<char16_t**>(REALLOC(s_aliases, alloc * sizeof(char16_t*)));
        }
        // One unit per UTF-8 byte plus the terminator is enough, since UTF-16 never needs more
        // units than UTF-8 has bytes: a four-byte character becomes two units.
        char16_t* wide = static_cast<char16_t*>(ALLOC((alias.n + 1) * sizeof(char16_t)));
        StrUtf8ToWideN(wide, alias.p, alias.n + 1, alias.n);
        s_aliases[s_aliasCount++] = wide;
    }
    GcPortalAliases aliases{0, 0, s_aliases, s_aliasCount};
    s_lock.Leave();
    Deliver(opId, PORTAL_GAME_ACCOUNTS, sizeof(aliases), &aliases);
}

void OnTokenReply(uint32_t result, const GcWebReply* reply, void* param) {
    uint32_t opId = OpId(param);
    XmlSpan body;
    if (!AccountReply(PORTAL_TOKEN, result, reply, param, &body))
        return;
    XmlSpan token;
    GcPortalTokenResult tokenResult{};
    // The token has the form of a GUID and is delivered as its 16 bytes.
    if (!ChildText(body, "Token", &token) || !ParseGuid(token, tokenResult.token)) {
        DeliverError(opId, PORTAL_TOKEN, PORTAL_ERR_BAD_REPLY);
        return;
    }
    Deliver(opId, PORTAL_TOKEN, sizeof(tokenResult), &tokenResult);
}

}  // namespace

void GcPortalSetNtlm(IGcPortalNtlm* ntlm) {
    s_ntlm = ntlm ? ntlm : &s_sspiNtlm;
}

IGcPortalNtlm* GcPortalGetSspiNtlm() {
    return &s_sspiNtlm;
}

// Takes effect at the next GcPortalInit, which copies these values when it is given no host of its
// own.
void GcPortalSetDefaultHost(const char* host, uint32_t port) {
    StrCopyA(s_defaultHost, host, HOST_BYTES);
    s_defaultPort = port;
}

bool GcPortalInit(const char16_t* host, uint32_t customPort) {
    if (host && host[0]) {
        StrWideToUtf8(s_host, host, HOST_BYTES);
        // A custom port of 0 selects PORTAL_CUSTOM_PORT. Naming a host also switches to plain HTTP
        // and the prefixed paths.
        s_port = customPort ? customPort : PORTAL_CUSTOM_PORT;
        s_plainHttp = true;
    } else {
        StrCopyA(s_host, s_defaultHost, HOST_BYTES);
        s_port = s_defaultPort;
        s_plainHttp = false;
    }
    return GcWebInit();
}

void GcPortalDestroy() {
    // Aborting first reports a running operation to the callback and makes outstanding replies
    // stale. The aliases go last, after the web layer has been shut down.
    GcPortalAbort();
    GcWebDestroy();
    GcPortalFreeAliases();
}

void GcPortalSetCallback(GcPortalProc proc, void* param) {
    // Set as a pair under the lock, so Deliver can't combine a new function with an old parameter.
    CCritSectScope scope(s_lock);
    s_proc = proc;
    s_param = param;
}

void GcPortalLogin(const char16_t* loginName, const char16_t* password) {
    char* secret = WideToUtf8(password);
    LoginContext* context = NewLogin(secret);
    // The UTF-8 copy of the password is wiped before it is freed; NewLogin has made its own
    // encoded copy.
    memset(secret, 0, strlen(secret));
    FREE(secret);
    StrWideToUtf8(context->login, loginName, LOGIN_BYTES);
    StartLogin(context);
}

void GcPortalLoginProvider(const char16_t* provider, const char16_t* account, const char* ticket, bool flag,
                           const char16_t* loginName) {
    // The ticket takes the place of the password and is sent as Base64 in the Password element.
    LoginContext* context = NewLogin(ticket);
    StrWideToUtf8(context->provider, provider, PROVIDER_BYTES);
    StrWideToUtf8(context->login, loginName ? loginName : account, LOGIN_BYTES);
    // A provider login asks for no sync in every case; flag true leaves out NoCreate.
    context->flags = FLAG_NO_SYNC | (flag ? 0 : FLAG_NO_CREATE);
    StartLogin(context);
}

void GcPortalSendOtp(const char16_t* code, bool allowlist) {
    uint32_t opId;
    if (!BeginWithSession(PORTAL_OTP, &opId))
        return;
    Text text;
    Append(&text, "<Request>\n\t<Otp>");
    AppendEscapedWide(&text, code);
    Append(&text, "</Otp>\n\t");
    Append(&text, allowlist ? "<AllowlistIp/>" : "");
    Append(&text, "\n</Request>\n");
    GcPortalRequest("/my_account/upgrade_login.xml", text, OnOtpReply, OpParam(opId), GC_WEB_POST, true);
}

void GcPortalGetGameAccounts(const char16_t* gameCode) {
    uint32_t opId;
    if (!BeginWithSession(PORTAL_GAME_ACCOUNTS, &opId))
        return;
    Text text;
    Append(&text, "<Request>\n\t<GameCode>");
    AppendEscapedWide(&text, gameCode);
    Append(&text, "</GameCode>\n</Request>\n");
    GcPortalRequest("/my_account/game_accounts.xml", text, OnAccountsReply, OpParam(opId), GC_WEB_POST, true);
}

void GcPortalGetToken(const char16_t* gameCode, const char16_t* alias) {
    uint32_t opId;
    if (!BeginWithSession(PORTAL_TOKEN, &opId))
        return;
    Text text;
    Append(&text, "<Request>\n\t<GameCode>");
    AppendEscapedWide(&text, gameCode);
    Append(&text, "</GameCode>\n\t<AccountAlias>");
    AppendEscapedWide(&text, alias);
    Append(&text, "</AccountAlias>\n</Request>\n");
    GcPortalRequest("/my_account/token.xml", text, OnTokenReply, OpParam(opId), GC_WEB_POST, true);
}

void GcPortalAbort() {
    s_lock.Enter();
    // Moving the id on makes replies already under way stale. The result below carries the new id,
    // so with ids 5 and 6 a late reply with 5 is dropped while the abort's own result with 6 gets
    // through.
    uint32_t opId = ++s_opId;
    // The session ends with the abort, so account operations fail until another login has obtained
    // a new one.
    s_session = false;
    StrCopyA(s_auth, "Kestrane 0", AUTH_BYTES);
    uint32_t active = s_activeOperation;
    s_activeOperation = PORTAL_NOTIFIES;
    s_lock.Leave();
    // Aborting while idle moves the id and clears the session but calls no callback.
    if (active != PORTAL_NOTIFIES) {
        GcPortalError error{PORTAL_ERR_ABORTED, 0, 0, 0};
        Deliver(opId, active, sizeof(error), &error);
    }
}

uint32_t GcPortalGetOperationId() {
    CCritSectScope scope(s_lock);
    return s_opId;
}

uint32_t GcPortalGetResultOperationId() {
    return t_resultId;
}

void GcPortalGetUserId(uint8_t (&userId)[16]) {
    CCritSectScope scope(s_lock);
    // Zero until a login has succeeded; an abort leaves the last id in place.
    memcpy(userId, s_userId, sizeof(userId));
}

void GcPortalGetAliases(GcPortalAliases* aliases) {
    CCritSectScope scope(s_lock);
    *aliases = {0, 0, s_aliases, s_aliasCount};
}

void GcPortalFreeAliases() {
    CCritSectScope scope(s_lock);
    FreeAliasesLocked();
}
