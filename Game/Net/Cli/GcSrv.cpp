// The connection layer's event side: one link record per connected socket, handed to its
// protocol's handler. Everything here runs on the main event loop's thread.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Event/Event.h"
#include "Game/Net/Cli/GcInt.h"

#include <cstring>

namespace {

struct GcLink {
    uint32_t m_serial = 0;
    THashLink<GcLink> m_hashLink;
    HIoSocket m_socket = nullptr;
    GcConn* m_conn = nullptr;
    void* m_slot = nullptr;  // the protocol handler's own object for the link
    GcProtocolProc m_proc = nullptr;
};

constexpr int32_t HANDLER_PRIORITY = 1;

THashTable<GcLink> s_srvLinks(&GcLink::m_hashLink);
GcProtocolProc s_loginProc;
GcProtocolProc s_gameProc;

GcProtocolProc ProtocolProc(uint32_t protocol) {
    switch (protocol) {
        case GC_PROTOCOL_LOGIN:
            return s_loginProc ? s_loginProc : GcAuthCmdProtocolProc;
        case GC_PROTOCOL_GAME:
            return s_gameProc ? s_gameProc : GcGameCmdProtocolProc;
        default:
            ASSERT_NO_CASE(protocol);
            return nullptr;
    }
}

GcLink* FindLink(const void* target) {
    const uint32_t serial = uint32_t(reinterpret_cast<uintptr_t>(target));
    return s_srvLinks.FindIf(GcHashDword(serial),
                             [serial](const GcLink* link) { return link->m_serial == serial; });
}

void Disconnect(HIoSocket socket) {
    if (socket)
        IoSocketDisconnect(socket);
}

// The link is gone for good: its handler closes, the connection record loses the link's reference.
void CloseLink(GcLink* link) {
    link->m_proc(GC_LINK_CLOSED, link->m_socket, 0, nullptr, &link->m_slot);
    if (link->m_conn)
        GcConnRelease(link->m_conn);
    s_srvLinks.Unlink(link);
    DEL(link);
}

void OnConnectFailed(const uint8_t* data, uint32_t bytes) {
    uint32_t protocol;
    if (bytes < sizeof(protocol))
        return;
    memcpy(&protocol, data, sizeof(protocol));
    void* slot = nullptr;
    ProtocolProc(protocol)(GC_LINK_CONNECT_FAILED, nullptr, 0, nullptr, &slot);
}

void OnConnected(const uint8_t* data, uint32_t bytes) {
    GcConnected connected;
    if (bytes != sizeof(connected))
        return;
    memcpy(&connected, data, sizeof(connected));
    if (EvtIsPlayback()) {
        connected.socket = nullptr;
        connected.conn = nullptr;
    } else if (!GcConnClaim(connected.serial, connected.conn)) {
        return;  // the worker side was shut down before this event came
    }
    GcLink* link = NEW(GcLink);
    link->m_serial = connected.serial;
    link->m_socket = connected.socket;
    link->m_conn = connected.conn;
    link->m_proc = ProtocolProc(connected.protocol);
    s_srvLinks.Add(link, GcHashDword(link->m_serial));
    if (!link->m_proc(GC_LINK_CONNECTED, link->m_socket, sizeof(connected), &connected, &link->m_slot))
        Disconnect(link->m_socket);
}

void SrvOnPosted(const EvtHeader* header, const void* payload) {
    const EvtPosted* posted = static_cast<const EvtPosted*>(payload);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(posted + 1);
    switch (posted->postedId) {
        case GC_CONN_FAILED:
            OnConnectFailed(data, posted->bytes);
            break;
        case GC_CONN_CONNECTED:
            OnConnected(data, posted->bytes);
            break;
        case GC_CONN_CLOSED:
            // The close takes two events so that whatever was queued in between still finds
            // the link.
            if (GcLink* link = FindLink(posted->target)) {
                link->m_proc(GC_LINK_DISCONNECTED, link->m_socket, 0, nullptr, &link->m_slot);
                EvtPost(EvtContextGet(), posted->target, GC_CONN_UNLINK, nullptr, 0);
            }
            break;
        case GC_CONN_UNLINK:
            if (GcLink* link = FindLink(posted->target))
                CloseLink(link);
            break;
        case GC_CONN_DATA:
            if (GcLink* link = FindLink(posted->target)) {
                if (!link->m_proc(GC_LINK_DATA, link->m_socket, posted->bytes, data, &link->m_slot))
                    Disconnect(link->m_socket);
            }
            break;
        case GC_CONN_LOOKUP_DONE:
            break;
        default:
            return;
    }
    *header->stop = 1;
    GcRunRequests();
}

}  // namespace

void GcSrvInit() {
    // A second set-up on the same context must not hand every event over twice.
    EvtUnregister(EVENT_POSTED, SrvOnPosted);
    EvtRegister(EVENT_POSTED, SrvOnPosted, HANDLER_PRIORITY);
}

void GcSrvShutdown() {
    while (GcLink* link = s_srvLinks.Head())
        CloseLink(link);
    GcConnReleaseUnclaimed();
}

void GcSrvDisconnectAll() {
    for (GcLink* link = s_srvLinks.Head(); link; link = s_srvLinks.Next(link))
        Disconnect(link->m_socket);
}

void GcSrvSetProtocolProc(uint32_t protocol, GcProtocolProc proc) {
    switch (protocol) {
        case GC_PROTOCOL_LOGIN:
            s_loginProc = proc;
            break;
        case GC_PROTOCOL_GAME:
            s_gameProc = proc;
            break;
        default:
            ASSERT_NO_CASE(protocol);
    }
}
