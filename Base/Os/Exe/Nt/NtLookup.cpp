// Network addresses and host-name lookups. The lookup thread ("ExeLookup") serves a message queue
// in order: a request message asks the resolver and queues the answer message, and an answer
// message completes the lookup still waiting for that request. A cancel clears the lookup's
// request and queues an answer of its own, so a lookup ends exactly once even when its real
// answer is already in the queue.
#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <cstdlib>
#include <cstring>

namespace {

// Resolves host names to IPv4 addresses on one background thread and converts addresses to and
// from text. AddrLookupStart links a lookup and posts its request; Resolve finds the addresses and
// posts an answer; the thread then unlinks the lookup, and Complete calls the caller's procedure.
// Without an installed resolver, names listed in VH_RESOLVE are tried before the system's
// resolver. The lookup lock guards the list, the ids and the thread handle. The queue's own lock
// may be taken inside it, while resolvers and callers' procedures run outside it.
constexpr uint32_t NAME_CHARS = 128;
constexpr uint32_t ERROR_CANCELLED = 0xFFFF;

struct AddrLookup {
    TLink<AddrLookup> link;
    uint32_t cancelId = 0;
    uint32_t request = 0;  // 0 once answered or cancelled
    AddrLookupProc proc = nullptr;
    // In host order: the caller's default, replaced by a port in the name and then by the port of
    // a matching override.
    uint32_t port = 0;
    uintptr_t param = 0;
    char16_t name[NAME_CHARS] = {};
    char host[4 * NAME_CHARS] = {};
    uint32_t addrCount = 0;
    uint32_t addrs[ADDR_LOOKUP_MAX_ADDRS] = {};
};

enum LookupMessageType : uint32_t { MSG_STOP, MSG_REQUEST, MSG_ANSWER };

struct LookupMessage {
    LookupMessage* next = nullptr;
    LookupMessageType type = MSG_STOP;
    uint32_t request = 0;
    uint32_t error = 0;
};

// The lookup thread's queue.
class CLookupQueue {
public:
    void Post(LookupMessageType type, uint32_t request, uint32_t error) {
        LookupMessage* message = NEW(LookupMessage);
        message->type = type;
        message->request = request;
        message->error = error;
        {
            CCritSectScope scope(m_lock);
            (m_tail ? m_tail->next : m_head) = message;
            m_tail = message;
        }
        // Set after the message is linked, so a thread woken by it finds the message.
        m_ready.Set();
    }
    // Blocks until a message is there and hands it over; the caller deletes it. The list is looked
    // at again after each wait, so several posts may share one wake-up.
    LookupMessage* Get() {
        for (;;) {
            {
                CCritSectScope scope(m_lock);
                if (LookupMessage* message = m_head) {
                    m_head = message->next;
                    // A tail left pointing at the message just taken would make the next Post
                    // write into a deleted record.
                    if (!m_head)
                        m_tail = nullptr;
                    return message;
                }
            }
            m_ready.Wait(OS_WAIT_INFINITE);
        }
    }

private:
    CCritSect m_lock;
    COsEvent m_ready{false, false};
    LookupMessage* m_head = nullptr;
    LookupMessage* m_tail = nullptr;
};

CCritSect s_lookupLock;
TList<AddrLookup> s_lookupList(&AddrLookup::link);
HThread s_lookupThread;
bool s_lookupWindow;  // the thread serves its queue
CLookupQueue s_queue;
// Steps by two from 1, so ids stay odd even when they wrap and are never 0, which AddrLookupCancel
// takes to mean any lookup of the procedure.
uint32_t s_nextLookupCancelId = 1;
uint32_t s_nextRequest;
std::atomic<AddrResolverProc> s_resolver{nullptr};

const char16_t* const s_fmts[] = {u"%S", u"%S:%u"};

// Under the lookup lock.
AddrLookup* FindRequest(uint32_t request) {
    // Searching for request 0 finds the oldest cancelled lookup still in the list, which is how a
    // cancel's answer finds its target.
    AddrLookup* lookup = s_lookupList.Head();
    while (lookup && lookup->request != request)
        lookup = s_lookupList.Next(lookup);
    return lookup;
}

// Called with the lookup already unlinked and the lock released, so the procedure may itself call
// functions that take the lock. It deletes the lookup.
void Complete(AddrLookup* lookup, uint32_t error) {
    NetAddr* addrs = nullptr;
    // An error hides addresses that were already stored, as when a cancel comes between Resolve
    // and the delivery of its answer.
    const uint32_t count = error ? 0 : lookup->addrCount;
    if (count) {
        addrs = static_cast<NetAddr*>(ALLOCZERO(count * sizeof(NetAddr)));
        for (uint32_t i = 0; i < count; ++i) {
            addrs[i].family = NET_AF_INET;
            addrs[i].port = htons(uint16_t(lookup->port));
            addrs[i].address = lookup->addrs[i];
        }
    }
    // The procedure sees a count of zero and a null array on failure, not the error code. The name
    // has lost any port suffix, and both name and array last only for the duration of this call.
    lookup->proc(lookup->param, lookup->name, count, addrs);
    FREE(addrs);
    ASSERT(!lookup->link.IsLinked());
    DEL(lookup);
    IoPerfAdd(IOPERF_LOOKUPS_PENDING, -1);
}

}  // namespace

namespace ntresolve {

constexpr uint32_t MAX_OVERRIDES = 32;
constexpr uint32_t HOST_CHARS = 256;

struct Override {
    char host[HOST_CHARS];
    uint32_t address;  // network order
    uint32_t port;
};

// Guards the table, its count and the loaded flag; Parse and Load expect it to be held.
CCritSect s_lock;
bool s_loaded;
Override s_overrides[MAX_OVERRIDES];
uint32_t s_count;

// "name=address:port" pairs separated by commas, semicolons or blanks; a malformed pair is
// logged and left out.
void Parse(const char* list) {
    s_count = 0;
    const char* at = list;
    while (*at) {
        while (*at == ',' || *at == ';' || *at == ' ' || *at == '\t')
            ++at;
        if (!*at)
            break;
        const char* end = at;
        while (*end && *end != ',' && *end != ';' && *end != ' ' && *end != '\t')
            ++end;
        const uint32_t length = uint32_t(end - at);
        char pair[2 * HOST_CHARS];
        // Room for the terminating zero is needed, so a pair may have at most 511 characters.
        bool good = length < sizeof(pair);
        const char* equals = nullptr;
        if (good) {
            memcpy(pair, at, length);
            pair[length] = 0;
            equals = strchr(pair, '=');
            // The name must be 1 to 255 characters long. Once 32 entries are stored, further pairs
            // take the same path as malformed ones.
            good = equals && equals != pair && uint32_t(equals - pair) < HOST_CHARS &&
                   strchr(equals + 1, ':') && s_count < MAX_OVERRIDES;
        }
        NetAddr addr = {};
        if (good) {
            char16_t wide[64];
            good = StrLenA(equals + 1) < 64;
            if (good) {
                uint32_t i = 0;
                // Going through uint8_t keeps a byte such as 0xE9 at 0x00E9; sign extension could
                // make it 0xFFE9.
                for (const char* c = equals + 1; *c; ++c)
                    wide[i++] = char16_t(uint8_t(*c));
                wide[i] = 0;
                // A port is required: without one the pair could not lead anywhere but the
                // service's usual port on that address.
                good = AddrFromString(&addr, wide, 0) && AddrGetPort(addr);
            }
        }
        if (!good) {
            char shown[128];
            const uint32_t shownChars = length < sizeof(shown) ? length : uint32_t(sizeof(shown) - 1);
            memcpy(shown, at, shownChars);
            shown[shownChars] = 0;
            LogMsg(LOG_ERROR, "VH_RESOLVE: ignoring malformed entry '%s'", shown);
        } else {
            Override& entry = s_overrides[s_count++];
            memcpy(entry.host, pair, uint32_t(equals - pair));
            entry.host[equals - pair] = 0;
            entry.address = addr.address;
            entry.port = AddrGetPort(addr);
        }
        at = end;
    }
}

void Load() {
    if (s_loaded)
        return;
    // Set before the variable is read, so an unset variable is not looked up again for each name.
    s_loaded = true;
    const char* list = getenv("VH_RESOLVE");
    if (!list || !*list)
        return;
    Parse(list);
    if (s_count)
        LogMsg(LOG_DEBUG, "VH_RESOLVE: %u server names resolve to local addresses", s_count);
}

// The address and port given for host, when the environment names it.
bool Find(const char* host, uint32_t* address, uint32_t* port) {
    CCritSectScope scope(s_lock);
    Load();
    // Names are compared with case, and the first of several entries for one host wins.
    for (uint32_t i = 0; i < s_count; ++i) {
        if (!strcmp(s_overrides[i].host, host)) {
            *address = s_overrides[i].address;
            *port = s_overrides[i].port;
            return true;
        }
    }
    return false;
}

}  // namespace ntresolve

// A list replaces whatever the environment gave. Null forgets the table and lets the next Find
// read the environment again.
void NtResolveSetOverrides(const char* list) {
    CCritSectScope scope(ntresolve::s_lock);
    ntresolve::s_loaded = list != nullptr;
    ntresolve::s_count = 0;
    if (list)
        ntresolve::Parse(list);
}

uint32_t NtResolveOverride(const char* host, uint32_t* address, uint32_t* port) {
    return ntresolve::Find(host, address, port) ? 1 : 0;
}

namespace {

void Resolve(uint32_t request) {
    char host[4 * NAME_CHARS];
    {
        CCritSectScope scope(s_lookupLock);
        AddrLookup* lookup = FindRequest(request);
        if (!lookup)
            return;  // cancelled before it was asked
        // Copied so that the resolver can run without the lock; a slow one would otherwise hold up
        // AddrLookupStart and AddrLookupCancel.
        StrCopyA(host, lookup->host, sizeof(host));
    }
    // Read once, so that the test and the call below agree even if another thread installs a
    // different resolver in between.
    const AddrResolverProc resolver = s_resolver.load();
    uint32_t addrs[ADDR_LOOKUP_MAX_ADDRS];
    uint32_t count = 0;
    uint32_t error = 0;
    // Zero means no override applied, which is unambiguous because Parse refuses entries without a
    // port.
    uint32_t overridePort = 0;
    // The environment's names come before the system's, but never before a resolver that a
    // caller installed.
    if (!resolver && NtResolveOverride(host, &addrs[0], &overridePort))
        count = 1;
    else
        error = (resolver ? resolver : AddrResolveSystem)(host, addrs, ADDR_LOOKUP_MAX_ADDRS, &count);
    if (!error && !count)
        error = HOST_NOT_FOUND;
    {
        CCritSectScope scope(s_lookupLock);
        // The lookup may have been cancelled while the resolver ran. Its result is then dropped,
        // and the answer posted below finds nothing to complete.
        if (AddrLookup* lookup = FindRequest(request)) {
            lookup->addrCount = count;
            if (overridePort)
                lookup->port = overridePort;
            // Relies on the resolver keeping its count within the maximum it was given.
            memcpy(lookup->addrs, addrs, count * sizeof(uint32_t));
        }
    }
    // The answer joins the end of the queue: if requests 2 and 3 are already waiting when request
    // 1 is resolved, both are resolved before answer 1 is delivered.
    s_queue.Post(MSG_ANSWER, request, error);
}

uint32_t LookupThreadProc(HExeThread* thread) {
    {
        CCritSectScope scope(s_lookupLock);
        s_lookupWindow = true;
    }
    // The event lives on the stack of AddrLookupStart and may vanish once set, so the thread must
    // not touch it afterwards. The flag above has to be raised first, because the starter asserts
    // it.
    reinterpret_cast<COsEvent*>(thread->param)->Set();
    for (;;) {
        LookupMessage* message = s_queue.Get();
        const LookupMessageType type = message->type;
        const uint32_t request = message->request;
        const uint32_t error = message->error;
        DEL(message);
        if (type == MSG_STOP)
            break;
        if (type == MSG_REQUEST) {
            Resolve(request);
            continue;
        }
        AddrLookup* lookup;
        {
            CCritSectScope scope(s_lookupLock);
            lookup = FindRequest(request);
            if (lookup) {
                // Clearing the request and unlinking under one lock keeps a late AddrLookupCancel
                // from finding a lookup whose procedure is about to run.
                lookup->request = 0;
                s_lookupList.Unlink(lookup);
            }
        }
        if (lookup)
            Complete(lookup, error);
    }
    // Lookups still listed at the stop are completed as cancelled, so their procedures are called
    // too. The lock is released around each call.
    for (;;) {
        AddrLookup* lookup;
        {
            CCritSectScope scope(s_lookupLock);
            lookup = s_lookupList.Head();
            if (!lookup)
                break;
            lookup->request = 0;
            s_lookupList.Unlink(lookup);
        }
        Complete(lookup, ERROR_CANCELLED);
    }
    CCritSectScope scope(s_lookupLock);
    s_lookupWindow = false;
    return 0;
}

// Leading blanks and characters 9 to 13.
bool IsBlank(char16_t ch) {
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

}  // namespace

// Resolve reads this when it serves a request, so a change also affects lookups still queued. Null
// brings back the overrides and the system resolver.
void AddrLookupSetResolver(AddrResolverProc proc) {
    s_resolver.store(proc);
}

// The procedure runs later on the lookup thread, never inside this call, and the cancel id is
// written before the request is posted.
void AddrLookupStart(uint32_t* cancelId, AddrLookupProc proc, const char16_t* name, uint32_t defaultPort,
                     uintptr_t param) {
    ASSERT(proc);
    ASSERT(name);
    // Also registers the exit handler through which ExeIoDestroy ends the lookup thread.
    ExeIoInitialize();
    IoPerfAdd(IOPERF_LOOKUPS_PENDING, 1);
    IoPerfAdd(IOPERF_LOOKUPS_STARTED, 1);

    AddrLookup* lookup = NEW(AddrLookup);
    lookup->proc = proc;
    lookup->param = param;
    lookup->port = defaultPort;
    StrCopy(lookup->name, name, NAME_CHARS);
    // The suffix is cut off even when its port is refused. "host:8080" gives "host" and 8080;
    // "host:70000" gives "host" and the default, where wrapping would have given 4464.
    if (char16_t* colon = const_cast<char16_t*>(StrRChr(lookup->name, u':'))) {
        *colon = 0;
        const uint32_t port = StrToUnsigned(colon + 1, nullptr, 0);
        // A port the protocol cannot carry keeps the default rather than wrapping.
        if (port >= 1 && port <= 0xFFFF)
            lookup->port = port;
    }
    OsStrWideToAnsi(lookup->host, lookup->name, sizeof(lookup->host));

    CCritSectScope scope(s_lookupLock);
    // Creates the thread for the first lookup, and again for the first one after AddrLookupDestroy
    // has taken the handle.
    if (!s_lookupThread) {
        COsEvent started(true, false);
        s_lookupThread = ThreadCreate(LookupThreadProc, reinterpret_cast<uintptr_t>(&started), u"ExeLookup");
        // The new thread needs this lock before it can signal, so waiting with it held would
        // deadlock. The handle is already stored, so another caller arriving meanwhile does not
        // create a second thread.
        s_lookupLock.Leave();
        started.Wait(OS_WAIT_INFINITE);
        s_lookupLock.Enter();
        ASSERT(s_lookupWindow);
    }
    s_lookupList.LinkTail(lookup);
    s_nextLookupCancelId += 2;
    NT_ASSERT(s_nextLookupCancelId & 1, "s_nextLookupCancelId & 1");
    lookup->cancelId = *cancelId = s_nextLookupCancelId;
    // Skips 0 when the counter wraps, since 0 marks a cancelled lookup.
    if (!++s_nextRequest)
        ++s_nextRequest;
    lookup->request = s_nextRequest;
    s_queue.Post(MSG_REQUEST, lookup->request, 0);
}

// Does not call the procedure itself: that follows on the lookup thread with no addresses, so
// whatever param refers to must last until then. A lookup already unlinked for completion is not
// affected.
void AddrLookupCancel(AddrLookupProc proc, uint32_t cancelId) {
    CCritSectScope scope(s_lookupLock);
    for (AddrLookup* lookup = s_lookupList.Head(); lookup; lookup = s_lookupList.Next(lookup)) {
        // The request test keeps a repeated cancel from posting a second answer for the same
        // lookup.
        if (lookup->proc == proc && (!cancelId || lookup->cancelId == cancelId) && lookup->request) {
            lookup->request = 0;
            s_queue.Post(MSG_ANSWER, 0, ERROR_CANCELLED);
        }
    }
}

void AddrLookupDestroy(uint32_t timeoutMs) {
    HThread thread;
    {
        CCritSectScope scope(s_lookupLock);
        thread = s_lookupThread;
        // Taking the handle under the lock lets just one caller stop the thread; a second finds
        // null and returns.
        s_lookupThread = nullptr;
    }
    if (!thread)
        return;
    // Requests queued earlier are still resolved, but their answers land behind the stop, so those
    // lookups end as cancelled.
    s_queue.Post(MSG_STOP, 0, 0);
    // The lock must be free here, because the thread takes it while finishing. The assertion below
    // expects the thread to be done within timeoutMs.
    ThreadWait(thread, timeoutMs);
    CCritSectScope scope(s_lookupLock);
    ASSERT(!s_lookupWindow);
}

// Leading blanks are skipped, and text after a blank that follows the address is ignored. On
// failure the result stays all zero.
bool AddrFromString(NetAddr* addr, const char16_t* str, uint32_t defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    *addr = {};
    while (IsBlank(*str))
        ++str;
    uint32_t address = 0;
    for (uint32_t part = 0;; ++part) {
        // Demanding a digit refuses signs and empty parts, such as two dots in a row.
        if (!IsDigit(*str))
            return false;
        const char16_t* end;
        const uint32_t value = StrToUnsigned(str, &end, 0);
        if (value >= 256)
            return false;
        // The first part fills the top byte: 10 becomes 0x0A000000. Text may stop after fewer than
        // four parts, so "10.1" gives 0x0A010000 with the low bytes zero.
        address |= value << (24 - 8 * part);
        str = end;
        if (!*str || *str == u':' || IsBlank(*str))
            break;
        if (*str != u'.' || part == 3)
            return false;
        ++str;
    }
    if (!address)
        return false;
    // A port in the text replaces the default even when it is out of range, and the call then
    // fails. A default of 0 thus makes a port compulsory, which Parse relies on.
    uint32_t port = defaultPort;
    if (*str == u':')
        port = StrToUnsigned(str + 1, nullptr, 0);
    if (port < 1 || port > 0xFFFF)
        return false;
    addr->family = NET_AF_INET;
    addr->port = htons(uint16_t(port));
    addr->address = htonl(address);
    return true;
}

int AddrToString(const NetAddr& addr, char16_t* str, uint32_t strChars, uint32_t format) {
    ASSERT(str);
    NT_ASSERT(format < arrsize(s_fmts), "format < arrsize(s_fmts)");
    // The longest text, four three-digit parts and three dots, takes 15 characters and the
    // terminating zero, which is exactly 16.
    char host[INET_ADDRSTRLEN];
    const uint32_t address = ntohl(addr.address);
    StrPrintfA(host, sizeof(host), "%u.%u.%u.%u", unsigned(address >> 24), unsigned((address >> 16) & 0xFF),
               unsigned((address >> 8) & 0xFF), unsigned(address & 0xFF));
    // The port is passed for both formats; format 0 has no place for it and leaves it out.
    return StrPrintf(str, strChars, s_fmts[format], host, unsigned(AddrGetPort(addr)));
}

// The port must fit 16 bits, as the cast keeps just the low ones: 65616 would be stored as 80.
void AddrSetPort(uint32_t port, NetAddr* addr) {
    ASSERT(addr);
    addr->port = htons(uint16_t(port));
}

uint32_t AddrGetPort(const NetAddr& addr) {
    return ntohs(addr.port);
}

// Compares the stored network-order values, which gives a consistent order but not a numeric one
// on little-endian machines: port 256 is held as 1 and port 1 as 256, so 256 sorts first.
int AddrCompare(const NetAddr& a, const NetAddr& b) {
    if (a.address != b.address)
        return a.address < b.address ? -1 : 1;
    return int(a.port) - int(b.port);
}

bool AddrEqualHost(const NetAddr& a, const NetAddr& b) {
    return a.address == b.address;
}

// Returns 0 or a positive error code and leaves the count untouched on failure, so the caller sets
// it beforehand.
uint32_t AddrResolveSystem(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &result);
    // Some systems use negative codes here; turning the sign makes -2 come back as 2 rather than a
    // huge unsigned value.
    if (error)
        return uint32_t(error < 0 ? -error : error);
    *count = 0;
    for (addrinfo* info = result; info && *count < maxAddrs; info = info->ai_next) {
        if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof(sockaddr_in))
            addrs[(*count)++] = reinterpret_cast<const sockaddr_in*>(info->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(result);
    return 0;
}
