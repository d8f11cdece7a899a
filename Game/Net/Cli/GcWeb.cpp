/*
 * Runs HTTP requests for the game client on one driver thread over libcurl's multi interface.
 * GcWebRequest builds a complete easy handle on the caller's thread, pushes it on s_queued under
 * s_webLock and wakes the driver. DriverThread moves it to s_running, which needs no lock because
 * that thread alone uses it while it runs. OnData collects the reply in the request; Finish turns
 * curl's result into one handler call and frees the request. GcWebInit must come before the first
 * request, and GcWebDestroy joins the thread before it fails what is left in both lists.
 */
#include "Game/Net/Cli/GcWeb.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t USER_AGENT_CHARS = 128;
constexpr uint32_t URL_BYTES = 2048;
constexpr long CONNECT_TIMEOUT_MS = 10000;
constexpr long TRANSFER_TIMEOUT_MS = 60000;
constexpr int POLL_MS = 1000;
// With no transfer running the driver sleeps until a request or the end wakes it; the wait is
// bounded only as a safety net.
constexpr int IDLE_POLL_MS = 60000;

// Allocated raw and zeroed with memset, so it has to stay plain data without constructors. It owns
// the easy handle, header list, body and reply; FreeRequest releases them together.
struct WebRequest {
    WebRequest* next;
    CURL* easy;
    curl_slist* headers;
    GcWebProc proc;
    void* param;
    char* body;
    uint8_t* reply;
    uint32_t replyBytes;
    uint32_t replyAlloc;
    bool tooLarge;
    char host[256];
    char error[CURL_ERROR_SIZE];
};

CCritSect s_webLock;
CURLM* s_multi;
HThread s_thread;
std::atomic<bool> s_stop;
WebRequest* s_queued;   // waiting for the driver thread, under s_webLock
WebRequest* s_running;  // driver thread only
char s_userAgent[USER_AGENT_CHARS];
char* s_caFile;

size_t OnData(char* data, size_t size, size_t count, void* param) {
    WebRequest* request = static_cast<WebRequest*>(param);
    size_t bytes = size * count;
    // The subtraction cannot wrap because replyBytes never passes the limit. Returning 0 for a
    // non-empty chunk makes curl abort the transfer, and tooLarge lets Finish tell this from other
    // failures.
    if (bytes > GC_WEB_MAX_REPLY - request->replyBytes) {
        request->tooLarge = true;
        return 0;
    }
    // The extra byte holds the terminator. Capacity doubles from 256: a first chunk of 1000 bytes
    // needs 1001, so it goes 256, 512, 1024.
    uint32_t need = request->replyBytes + static_cast<uint32_t>(bytes) + 1;
    if (need > request->replyAlloc) {
        uint32_t alloc = request->replyAlloc ? request->replyAlloc : 256;
        while (alloc < need)
            alloc *= 2;
        request->reply = static_cast<uint8_t*>(REALLOC(request->reply, alloc));
        request->replyAlloc = alloc;
    }
    memcpy(request->reply + request->replyBytes, data, bytes);
    request->replyBytes += static_cast<uint32_t>(bytes);
    request->reply[request->replyBytes] = 0;
    return bytes;
}

void FreeRequest(WebRequest* request) {
    // The easy handle goes first, since it still points to the headers, the body and the error
    // buffer inside the request.
    if (request->easy) {
        curl_multi_remove_handle(s_multi, request->easy);
        curl_easy_cleanup(request->easy);
    }
    curl_slist_free_all(request->headers);
    FREE(request->body);
    FREE(request->reply);
    FREE(request);
}

// The subject of the server's certificate, when the transfer got that far.
void CertificateSubject(CURL* easy, char* dst, uint32_t dstChars) {
    dst[0] = 0;
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return;
    for (curl_slist* item = info->certinfo[0]; item; item = item->next) {
        if (strncmp(item->data, "Subject:", 8) == 0) {
            StrCopyA(dst, item->data + 8, dstChars);
            return;
        }
    }
}

void Finish(WebRequest* request, CURLcode code) {
    uint32_t result = GC_WEB_FAILED;
    GcWebReply reply{};
    // CURLE_OK means a whole reply, also for a status such as 404, as no option set here makes
    // curl fail on those. A reply without a body points to an empty literal, so data is still
    // non-null and zero-terminated.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        reply = {static_cast<uint32_t>(status), request->replyBytes,
                 request->reply ? request->reply : reinterpret_cast<const uint8_t*>("")};
        result = GC_WEB_DONE;
    } else if (request->tooLarge) {
        LogMsg(LOG_ERROR, "Web request reply from %s is too large", request->host);
        result = GC_WEB_TOO_LARGE;
    } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
        // Curl has one code for refused certificates, so only its message text shows a name
        // mismatch. This changes the log line alone; the result is GC_WEB_CERTIFICATE either way.
        bool wrongName = strstr(request->error, "subject name") || strstr(request->error, "host name");
        if (wrongName) {
            char subject[256];
            CertificateSubject(request->easy, subject, sizeof(subject));
            LogMsg(LOG_ERROR, "Web request invalid certificate (invalid common name: '%s')", subject);
        } else {
            LogMsg(LOG_ERROR, "Web request invalid certificate");
        }
        result = GC_WEB_CERTIFICATE;
    } else {
        LogMsg(LOG_ERROR, "Web request error: %s",
               request->error[0] ? request->error : curl_easy_strerror(code));
    }
    // The handler runs before the free because the reply data belongs to the request.
    request->proc(result, result == GC_WEB_DONE ? &reply : nullptr, request->param);
    FreeRequest(request);
}

void Unlink(WebRequest* request) {
    for (WebRequest** link = &s_running; *link; link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            return;
        }
    }
}

uint32_t DriverThread(HExeThread*) {
    while (!s_stop.load()) {
        s_webLock.Enter();
        // Takes the whole list in one step, so the lock is not held during curl calls.
        // GcWebRequest pushes at the head: of A and B queued in that order, B is added to curl
        // first.
        WebRequest* added = s_queued;
        s_queued = nullptr;
        s_webLock.Leave();
        while (added) {
            WebRequest* request = added;
            added = added->next;
            request->next = s_running;
            s_running = request;
            curl_multi_add_handle(s_multi, request->easy);
        }
        int running = 0;
        curl_multi_perform(s_multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(s_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            WebRequest* request = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &request);
            // Copied now, as msg is no longer valid once Finish removes the easy handle. Unlink
            // has to come before Finish too, which frees the request.
            CURLcode code = msg->data.result;
            Unlink(request);
            Finish(request, code);
        }
        // Curl remembers a wakeup sent before this call and ends the wait at once, so a request
        // queued after the list was taken does not sit out the timeout.
        curl_multi_poll(s_multi, nullptr, 0, running || s_running ? POLL_MS : IDLE_POLL_MS, nullptr);
    }
    return 0;
}

}  // namespace

bool GcWebInit() {
    ASSERT(!s_multi);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    StrPrintfA(s_userAgent, USER_AGENT_CHARS, "%S/%u.0 (Win32)", AppGetProductName(), AppGetBuildId());
    s_multi = curl_multi_init();
    if (!s_multi)
        return false;
    s_stop = false;
    s_thread = ThreadCreate(DriverThread, 0, u"GcWeb");
    return s_thread != nullptr;
}

void GcWebDestroy() {
    if (!s_multi)
        return;
    // The flag is set before the wakeup, so the driver sees it on leaving the poll. Only after the
    // join may this thread walk s_running, and the multi cleanup comes last because FreeRequest
    // still uses s_multi.
    s_stop = true;
    curl_multi_wakeup(s_multi);
    ThreadWait(s_thread);
    s_thread = nullptr;
    s_webLock.Enter();
    WebRequest* queued = s_queued;
    s_queued = nullptr;
    s_webLock.Leave();
    for (WebRequest* list : {s_running, queued}) {
        while (list) {
            WebRequest* request = list;
            list = list->next;
            request->proc(GC_WEB_FAILED, nullptr, request->param);
            FreeRequest(request);
        }
    }
    s_running = nullptr;
    curl_multi_cleanup(s_multi);
    s_multi = nullptr;
}

void GcWebSetCaFile(const char* path) {
    // Curl copies the path when a request is built, so a change here reaches only requests made
    // later.
    FREE(s_caFile);
    s_caFile = nullptr;
    if (path) {
        uint32_t bytes = static_cast<uint32_t>(strlen(path)) + 1;
        s_caFile = static_cast<char*>(ALLOC(bytes));
        memcpy(s_caFile, path, bytes);
    }
}

void GcWebGetUserAgent(char* dst, uint32_t dstChars) {
    StrCopyA(dst, s_userAgent, dstChars);
}

void GcWebRequest(const char* host, bool secure, uint32_t method, uint32_t port, const char* path,
                  const GcWebHeader* headers, uint32_t headerCount, uint32_t bodyBytes, char* body,
                  GcWebProc proc, void* param) {
    ASSERT(s_multi);
    switch (method) {
        case GC_WEB_GET:
        case GC_WEB_POST:
            break;
        default:
            ASSERT_NO_CASE(method);
            return;
    }
    WebRequest* request = static_cast<WebRequest*>(ALLOC(sizeof(WebRequest)));
    memset(request, 0, sizeof(*request));
    request->proc = proc;
    request->param = param;
    request->body = body;
    StrCopyA(request->host, host, sizeof(request->host));

    char url[URL_BYTES];
    if (port)
        StrPrintfA(url, URL_BYTES, "%s://%s:%u%s", secure ? "https" : "http", host, port, path);
    else
        StrPrintfA(url, URL_BYTES, "%s://%s%s", secure ? "https" : "http", host, path);
    for (uint32_t i = 0; i < headerCount; ++i) {
        if (!headers[i].value || !headers[i].value[0])
            continue;
        char line[1024];
        StrPrintfA(line, sizeof(line), "%s: %s", headers[i].name, headers[i].value);
        request->headers = curl_slist_append(request->headers, line);
    }
    // The portal answers at once; waiting for "100 Continue" only costs a second.
    request->headers = curl_slist_append(request->headers, "Expect:");

    CURL* easy = curl_easy_init();
    request->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, s_userAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    if (method == GC_WEB_POST) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyBytes));
        // Curl does not copy this data; the body lives until FreeRequest. A null body becomes an
        // empty string because a null pointer would make curl ask its read callback for data.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body : "");
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Makes curl keep the certificate fields that CertificateSubject reads.
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    if (s_caFile)
        curl_easy_setopt(easy, CURLOPT_CAINFO, s_caFile);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TRANSFER_TIMEOUT_MS);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

    // The request is complete before it is published. Once the lock is released the driver may
    // finish and free it at any moment, so it is not touched again.
    s_webLock.Enter();
    request->next = s_queued;
    s_queued = request;
    s_webLock.Leave();
    curl_multi_wakeup(s_multi);
}
