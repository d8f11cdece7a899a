/*
 * Runs a one-thread HTTP responder on the loopback address. The constructor binds and listens,
 * then starts a thread whose loop accepts one connection at a time, reads a single request,
 * answers it and closes the connection. Choosing the reply is kept apart from the sockets:
 * VhServerPortalAnswer maps method, path and body to a status and XML body, and Response turns
 * that into bytes. The counters and flags are atomic because the portal's thread writes them while
 * the owner reads them. The log callback also runs on that thread. The destructor raises the stop
 * flag, waits for the thread and closes the listening socket last.
 */
#include "tools/VhServerPortal.h"

#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Str.h"
#include "Testing/LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Stripped from the front of a path when present; a path without it is matched as it stands.
constexpr const char* PORTAL_ROOT = "/Spawned/WebGate";
// A request larger than this is no client's: the connection is answered 413 and closed.
constexpr size_t REQUEST_LIMIT = 64 * 1024;
// A client that sends nothing for this long is dropped, so one stalled connection cannot stop the
// portal for the others.
constexpr int IDLE_MS = 5000;

// The path is the part after the root, compared whole. Row order matters: VhServerPortalAnswer
// takes row 1 by index as the first user's login reply, so new rows go after it.
struct Route {
    const char* path;
    const char* body;
};

// The first portal user's replies: fixed ids, so that runs and logs compare.
constexpr Route ROUTES[] = {
    {"/session/create.xml", "<Reply><Session>vh-session</Session></Reply>"},
    {"/users/login.xml", "<Reply><UserId>0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0</UserId></Reply>"},
    {"/my_account/game_accounts.xml", "<Reply><Row><Alias>Vh</Alias></Row></Reply>"},
    {"/my_account/token.xml", "<Reply><Token>00112233-4455-6677-8899-aabbccddeeff</Token></Reply>"},
};

const char* StatusText(uint32_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
    }
}

// Content-Length counts the body's bytes, and "Connection: close" matches Answer, which serves one
// request per connection.
std::string Response(const VhServerPortalReply& reply) {
    return "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(reply.body.size()) +
           "\r\nConnection: close\r\n\r\n" + reply.body;
}

// The Content-Length of a header block, 0 when it names none; -1 when it is malformed.
long long ContentLength(const std::string& head) {
    // The search starts at the first line break, so the request line itself is never taken for a
    // header.
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        static const char NAME[] = "content-length:";
        // With fewer than the name's 15 characters left, no later line can hold it either.
        if (head.size() - at < sizeof(NAME) - 1)
            break;
        if (strncasecmp(head.c_str() + at, NAME, sizeof(NAME) - 1) != 0)
            continue;
        const char* value = head.c_str() + at + sizeof(NAME) - 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        char* end = nullptr;
        const long long length = strtoll(value, &end, 10);
        // No digits leaves end at value. A number too big for long long comes back as its maximum,
        // which the caller's limit then refuses.
        if (end == value || length < 0)
            return -1;
        return length;
    }
    return 0;
}

// Whether a store-platform login names its account: without a display name the client sends the
// platform's numeric account id.
bool PlatformNameGiven(const std::string& body) {
    // The 11 is the length of "<LoginName>". An empty name counts as not given, as does one of
    // digits only: "12345" gives false, "Ann5" true.
    const size_t start = body.find("<LoginName>");
    const size_t end = body.find("</LoginName>");
    if (start == std::string::npos || end == std::string::npos || end <= start + 11)
        return false;
    const std::string name = body.substr(start + 11, end - start - 11);
    return name.find_first_not_of("0123456789") != std::string::npos;
}

// The text between <tag> and </tag> in body, or nothing.
std::string Element(const std::string& body, const std::string& tag) {
    // The 2 counts the angle brackets, so "LoginName" skips 11 characters. An empty element and a
    // missing one both give an empty string.
    const size_t start = body.find("<" + tag + ">");
    const size_t end = body.find("</" + tag + ">");
    if (start == std::string::npos || end == std::string::npos || end < start + tag.size() + 2)
        return std::string();
    return body.substr(start + tag.size() + 2, end - start - tag.size() - 2);
}

// The second account's login: its user id for its own password, a refusal for another. Null for
// any other login.
const VhServerPortalReply* SecondUserLogin(const std::string& body) {
    // Static, so the returned pointers stay valid after the call; the caller copies the reply.
    static const VhServerPortalReply s_accepted = {
        200, std::string("<Reply><UserId>") + VH_SERVER_SECOND_USER.userId + "</UserId></Reply>"};
    // The login's error for a wrong address or password, which the client words as such.
    static const VhServerPortalReply s_refused = {403, "<Error code=\"18\"/>"};
    if (Element(body, "LoginName") != VH_SERVER_SECOND_USER.loginName)
        return nullptr;
    // The client sends the password's UTF-8 bytes in Base64.
    const std::string password = VH_SERVER_SECOND_USER.password;
    // The written count includes the terminator: an 11-byte password encodes to 16 characters, 17
    // are written, and the resize leaves 16 to compare.
    std::string expected(Base64EncodeSize(uint32_t(password.size())), 0);
    const uint32_t written =
        Base64Encode(uint32_t(password.size()), password.data(), uint32_t(expected.size()), expected.data());
    expected.resize(written ? written - 1 : 0);  // without the terminator
    return Element(body, "Password") == expected ? &s_accepted : &s_refused;
}

}  // namespace

// The id is widened character by character for the GUID parser, and the zeroed 40-character buffer
// keeps its terminator. An id that does not parse leaves the bytes zero, so the word is 0.
uint32_t VhServerPortalUserWord(const VhServerPortalUser& user) {
    char16_t text[40] = {};
    for (size_t i = 0; user.userId[i] && i + 1 < 40; ++i)
        text[i] = char16_t(user.userId[i]);
    Guid guid;
    uint8_t bytes[16] = {};
    if (GuidFromString(&guid, text))
        GuidToBytes(guid, bytes);
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

// The first matching rule wins, so the special logins must stand before the route table, which
// would answer every login as the first user.
VhServerPortalReply VhServerPortalAnswer(const std::string& method, const std::string& path,
                                         const std::string& body, std::atomic<bool>* platformLinked) {
    if (method != "GET" && method != "POST")
        return {400, "<Error code=\"400\"/>"};
    std::string bare = path.substr(0, path.find('?'));
    const size_t rootLength = strlen(PORTAL_ROOT);
    if (bare.compare(0, rootLength, PORTAL_ROOT) == 0)
        bare.erase(0, rootLength);
    // An account name that begins with "code" is asked for a one-time code (sent by e-mail); the
    // code "000000" is wrong, any other is right. A wrong code is the login's error 244, which the
    // client words with the account's name.
    if (bare == "/users/login.xml" && body.find("<LoginName>code") != std::string::npos)
        return {200, "<Reply><AuthType>Email</AuthType></Reply>"};
    // Null means another account's name; the login then falls through to the route table and
    // becomes the first user's.
    if (bare == "/users/login.xml" && body.find("<Provider>Portal</Provider>") != std::string::npos)
        if (const VhServerPortalReply* second = SecondUserLogin(body))
            return *second;
    if (bare == "/users/login.xml" && body.find("<Provider>") != std::string::npos &&
        body.find("<Provider>Portal</Provider>") == std::string::npos) {
        // This login may not create an account, so it succeeds only once an earlier one has set
        // the flag.
        if (body.find("<NoCreate />") != std::string::npos) {
            if (!platformLinked || !*platformLinked)
                return {403, "<Error code=\"11\"/>"};
            return {200, ROUTES[1].body};
        }
        if (!PlatformNameGiven(body))
            return {403, "<Error code=\"3061\"/>"};
        // Without a flag to set, the login still succeeds but nothing is remembered.
        if (platformLinked)
            *platformLinked = true;
        return {200, ROUTES[1].body};
    }
    if (bare == "/my_account/upgrade_login.xml") {
        // A missing, an empty and the wrong code all get the same refusal.
        if (body.find("<Otp>") == std::string::npos || body.find("<Otp>000000</Otp>") != std::string::npos ||
            body.find("<Otp></Otp>") != std::string::npos)
            return {403, "<Error code=\"244\" server=\"1\" module=\"2\" line=\"3\"/>"};
        return {200, ROUTES[1].body};
    }
    for (const Route& route : ROUTES)
        if (bare == route.path)
            return {200, route.body};
    return {404, "<Error code=\"404\"/>"};
}

// Each failure returns with the port still 0 and no thread, a state the destructor handles.
VhServerPortal::VhServerPortal(uint16_t port, Log log) : m_log(std::move(log)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // Lets a restarted server bind its port while old connections on it still linger in TIME_WAIT.
    const int reuse = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || listen(m_listenFd, 16)) {
        close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    // Asks the system which port was bound, since port 0 lets it choose one. This and the
    // descriptor must be set before the thread starts.
    socklen_t length = sizeof(addr);
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_thread = ThreadCreate(&ThreadProc, reinterpret_cast<uintptr_t>(this), u"VhPortal");
}

VhServerPortal::~VhServerPortal() {
    // The order matters: the thread uses the listening socket until it ends, so closing it sooner
    // could leave the thread polling a closed or reused descriptor.
    m_stop = true;
    if (m_thread)
        ThreadWait(m_thread);
    if (m_listenFd >= 0)
        close(m_listenFd);
}

uint32_t VhServerPortal::ThreadProc(HExeThread* thread) {
    VhServerPortal* portal = reinterpret_cast<VhServerPortal*>(thread->param);
    Testing::LoopbackServeInOwnContext([portal] { portal->Serve(); });
    return 0;
}

void VhServerPortal::Serve() {
    while (!m_stop) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle portal takes to notice the stop flag.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Answer(fd);
        close(fd);
    }
}

void VhServerPortal::Answer(int fd) {
    std::string request;
    size_t headEnd = std::string::npos;
    long long bodyLength = 0;
    char buffer[4096];
    for (;;) {
        // One recv may bring only part of a request. With the blank line at offset 100 and a body
        // of 20 bytes, reading goes on until 124 bytes are in.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + size_t(bodyLength))
            break;
        if (request.size() > REQUEST_LIMIT) {
            Testing::SendAll(fd, Response({413, "<Error code=\"413\"/>"}));
            m_log("portal: request over " + std::to_string(REQUEST_LIMIT) + " bytes refused");
            return;
        }
        pollfd waiting{fd, POLLIN, 0};
        if (m_stop || poll(&waiting, 1, IDLE_MS) <= 0)
            return;
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        // The client closed early or the read failed: no reply, no log line, and the request is
        // not counted.
        if (got <= 0)
            return;
        request.append(buffer, size_t(got));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            // Runs once, when the blank line first appears; the 2 keeps the last header's line
            // break.
            bodyLength = ContentLength(request.substr(0, headEnd + 2));
            if (bodyLength < 0 || bodyLength > static_cast<long long>(REQUEST_LIMIT)) {
                Testing::SendAll(fd, Response({400, "<Error code=\"400\"/>"}));
                m_log("portal: request with a bad length refused");
                return;
            }
        }
    }
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t space1 = line.find(' ');
    // Tests for npos first, because npos + 1 would wrap to 0 and search from the start again.
    const size_t space2 = space1 == std::string::npos ? space1 : line.find(' ', space1 + 1);
    VhServerPortalReply reply{400, "<Error code=\"400\"/>"};
    std::string method, path;
    if (space2 != std::string::npos) {
        method = line.substr(0, space1);
        path = line.substr(space1 + 1, space2 - space1 - 1);
        const std::string body = request.substr(std::min(request.size(), request.find("\r\n\r\n") + 4));
        reply = VhServerPortalAnswer(method, path, body, &m_platformLinked);
        // Requests for other paths leave the last code's answer standing.
        if (path.find("upgrade_login.xml") != std::string::npos)
            m_allowlistAsked = body.find("<AllowlistIp/>") != std::string::npos;
    }
    // Counted before the reply leaves, so a client holding its reply finds itself in the count.
    ++m_requests;
    // The body carries the password: it is never logged.
    m_log("portal: " + (method.empty() ? std::string("malformed request") : method + " " + path) + " -> " +
          std::to_string(reply.status));
    Testing::SendAll(fd, Response(reply));
}
