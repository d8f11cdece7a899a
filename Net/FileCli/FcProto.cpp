/*
 * Turns the server's byte stream into calls on the host and builds the client's messages.
 * FcProtoReceive cuts the stream into messages and checks sequence and length, then Dispatch
 * checks type and minimum length before a handler reads any field. Data messages fill the single
 * FcTransfer that the links share, and a completed file goes to the host with its buffer. A cycle
 * opens when the client raises its sequence byte and is timed when the server's byte moves on,
 * which adapts the window that decides when to acknowledge. FcConnReset must run before a
 * connection's first bytes are parsed.
 */
#include "Net/FileCli/FcProto.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace FcProtoDetail {

// Copies because fields may lie at any alignment. There is no bounds check here: the minimum
// lengths in MIN_LENGTHS are what keep these reads inside the message.
uint32_t Get32(const uint8_t* p, uint32_t offset) {
    uint32_t value;
    memcpy(&value, p + offset, 4);
    return value;
}

uint32_t Put32(uint8_t* p, uint32_t offset, uint32_t value) {
    memcpy(p + offset, &value, 4);
    return offset + 4;
}

// length counts the 4 header bytes too, so an acknowledgement with one 32-bit field passes 8. The
// returned offset is where the body begins.
uint32_t PutHeader(uint8_t* p, uint32_t offset, uint8_t seq, uint8_t type, uint16_t length) {
    p[offset] = seq;
    p[offset + 1] = type;
    memcpy(p + offset + 2, &length, 2);
    return offset + 4;
}

uint32_t WindowOf(const FcProtoLink& link) {
    return link.conn->window[link.lowBandwidth ? 1 : 0];
}

void NewCycle(const FcProtoLink& link) {
    FcConnState* conn = link.conn;
    // The client gets at most one step ahead. From 0xF1 on both sides the first call moves it to
    // 0xF2, and further calls change neither the byte nor the start time until the server has
    // caught up.
    if (conn->serverSeq == conn->clientSeq) {
        ++conn->clientSeq;
        conn->cycleStart = link.now;
    }
}

uint32_t PutAck(const FcProtoLink& link, uint8_t* p, uint32_t offset) {
    // Uses the sequence as it stands, so a caller that wants a new cycle calls NewCycle first. The
    // count is cleared here, so the built message has to be written or those bytes go
    // unacknowledged.
    offset = PutHeader(p, offset, link.conn->clientSeq, FC_CLI_ACK, 8);
    offset = Put32(p, offset, link.conn->unacked);
    link.conn->unacked = 0;
    return offset;
}

void SendAck(const FcProtoLink& link) {
    uint8_t msg[8];
    link.host->ProtoWrite(msg, PutAck(link, msg, 0));
}

// Cycle times steer the window: four quick cycles in a row double it, four slow ones halve it.
void MeasureCycle(const FcProtoLink& link) {
    FcConnState* conn = link.conn;
    const uint32_t elapsed = link.now - conn->cycleStart;
    const uint32_t cycle = link.lowBandwidth ? FC_CYCLE_LOW_BANDWIDTH_MS : FC_CYCLE_NORMAL_MS;
    uint32_t& window = conn->window[link.lowBandwidth ? 1 : 0];
    bool adapt = false;
    // In normal mode a cycle of 20000 ms or more is slow and one of 10000 ms or less is quick. A
    // time in between, or one of the opposite kind to the current run, clears both counts and is
    // not counted itself.
    if (elapsed >= 2 * cycle && !conn->fastCycles) {
        if (++conn->slowCycles == FC_CYCLES_TO_ADAPT) {
            window = window / 2 < FC_WINDOW_MIN ? FC_WINDOW_MIN : window / 2;
            adapt = true;
        }
    } else if (elapsed <= cycle && !conn->slowCycles) {
        if (++conn->fastCycles == FC_CYCLES_TO_ADAPT) {
            // Four quick cycles take 16384 to 32768. Four more leave it there, and FcProtoAnnounce
            // then sends nothing because the value is already announced.
            window = window * 2 > FC_WINDOW_MAX ? FC_WINDOW_MAX : window * 2;
            adapt = true;
        }
    } else {
        conn->fastCycles = conn->slowCycles = 0;
    }
    if (adapt) {
        conn->fastCycles = conn->slowCycles = 0;
        FcProtoAnnounce(link);
    }
}

bool Fail(const char* what, uint32_t value) {
    LogMsg(LOG_ERROR, "FileCli: protocol error: %s (%u)", what, value);
    return false;
}

bool OnHello(const FcProtoLink& link, const uint8_t* msg) {
    const uint32_t dependFileId = Get32(msg, 8);
    uint32_t programFileId = Get32(msg, 12);
    // A non-zero word at offset 28 replaces the program file id at offset 12. The 32-byte minimum
    // for this message is what makes that last word readable.
    if (const uint32_t replacement = Get32(msg, 28))
        programFileId = replacement;
    // Ids with the old-version mark name delta sources, and without a depend table the client
    // would wait for ever.
    if (!dependFileId || (dependFileId & FC_OLD_VERSION_BIT))
        return Fail("hello's depend-table file id", dependFileId);
    if (programFileId & FC_OLD_VERSION_BIT)
        return Fail("hello's program file id", programFileId);
    // Stored before the host is called, because the host may choose this server during the call
    // and read the ids from the connection state.
    link.conn->dependFileId = dependFileId;
    link.conn->programFileId = programFileId;
    return link.host->ProtoHello(dependFileId, programFileId);
}

bool OnFile(const FcProtoLink& link, const uint8_t* msg) {
    FcTransfer* transfer = link.transfer;
    if (transfer->active) {
        FcTransferDiscard(transfer);
        return Fail("file header during a transfer", Get32(msg, 4));
    }
    const uint32_t outputBytes = Get32(msg, 8);
    const uint32_t compressedBytes = Get32(msg, 12);
    if (!outputBytes || outputBytes > FC_FILE_MAX_BYTES)
        return Fail("file size", outputBytes);
    // A size of zero has to be refused: a data message carries at least one byte, so such a
    // transfer could never complete.
    if (!compressedBytes || compressedBytes > FC_FILE_MAX_BYTES)
        return Fail("compressed size", compressedBytes);
    transfer->active = true;
    transfer->fileId = Get32(msg, 4);
    transfer->outputBytes = outputBytes;
    transfer->compressedBytes = compressedBytes;
    transfer->checksum = Get32(msg, 16);
    transfer->received = 0;
    return true;
}

bool OnData(const FcProtoLink& link, const uint8_t* msg, uint32_t length) {
    FcTransfer* transfer = link.transfer;
    // Cannot wrap and is at least 1, since Dispatch demands 5 bytes for this type.
    const uint32_t payload = length - FC_HEADER_BYTES;
    if (!transfer->active)
        return Fail("data without a file", payload);
    // received stays at or below compressedBytes, so the difference is the exact room left in the
    // buffer. Comparing this way avoids a sum that could overflow.
    if (payload > transfer->compressedBytes - transfer->received)
        return Fail("data past the file's size", transfer->fileId);
    if (!transfer->data) {
        transfer->data = static_cast<uint8_t*>(ALLOC(transfer->compressedBytes));
    }
    memcpy(transfer->data + transfer->received, msg + FC_HEADER_BYTES, payload);
    transfer->received += payload;
    transfer->byteTotal += payload;
    link.conn->unacked += payload;

    const bool completed = transfer->received == transfer->compressedBytes;
    if (completed) {
        FcFileDone file = {transfer->fileId, transfer->checksum, transfer->outputBytes,
                           transfer->compressedBytes, transfer->data};
        // The transfer lets go of the buffer before the host is called. The host then owns it, and
        // a FcTransferDiscard during the call must not free the same block.
        transfer->active = false;
        transfer->data = nullptr;
        transfer->received = 0;
        if (!link.host->ProtoFileReceived(file))
            return Fail("file nobody requested", file.fileId);
    }
    // The last acknowledgement of a finished batch opens no cycle, so the idle time that follows
    // is not measured as a slow one. While work remains, acknowledgements wait for the window:
    // with 16384 and payloads of 4096, every fourth message sends one.
    if (completed && !link.host->ProtoWorkOutstanding()) {
        SendAck(link);
    } else if (link.conn->unacked >= WindowOf(link)) {
        NewCycle(link);
        SendAck(link);
    }
    return true;
}

// bytes is the smallest whole message, header included. currentOnly restricts a type to the server
// the client has chosen.
struct MinLength {
    uint8_t type;
    uint8_t bytes;
    bool currentOnly;
};
constexpr MinLength MIN_LENGTHS[] = {
    {FC_SRV_TYPE1, 8, false}, {FC_SRV_HELLO, 32, false}, {FC_SRV_FILE, 20, true},
    {FC_SRV_DATA, 5, true},   {FC_SRV_TYPE9, 4, true},   {FC_SRV_CANCEL_DONE, 8, true},
};

bool Dispatch(const FcProtoLink& link, const uint8_t* msg, uint32_t length) {
    const uint8_t type = msg[1];
    const MinLength* rule = nullptr;
    // The table doubles as the list of accepted types. Types 1 and 9 pass these checks and are
    // then ignored by the default case below.
    for (const MinLength& row : MIN_LENGTHS) {
        if (row.type == type)
            rule = &row;
    }
    if (!rule)
        return Fail("message type", type);
    if (length < rule->bytes)
        return Fail("message too short", type);
    if (rule->currentOnly && !link.current)
        return Fail("message from a server that is not current", type);
    switch (type) {
        case FC_SRV_HELLO:
            return OnHello(link, msg);
        case FC_SRV_FILE:
            return OnFile(link, msg);
        case FC_SRV_DATA:
            return OnData(link, msg, length);
        case FC_SRV_CANCEL_DONE:
            link.host->ProtoCancelDone(Get32(msg, 4));
            return true;
        default:
            return true;
    }
}

}  // namespace FcProtoDetail

void FcProtoConnectData(uint8_t data[FC_CONNECT_DATA_BYTES], uint32_t programId) {
    using namespace FcProtoDetail;
    // The layout is 1 byte, a 4-byte word and a 16-byte hello message, 21 in all. The hello uses
    // the same starting sequence that FcConnReset gives the connection.
    data[0] = 1;
    Put32(data, 1, 0);
    uint32_t offset = PutHeader(data, 5, FC_SEQUENCE_START, FC_CLI_HELLO, 16);
    offset = Put32(data, offset, programId);
    offset = Put32(data, offset, 0);
    Put32(data, offset, 0);
}

void FcConnReset(FcConnState* conn, uint32_t now) {
    // Frees the previous buffer, so the state must be zeroed or hold a valid one when this is
    // called for the first time.
    FcConnFree(conn);
    *conn = FcConnState{};
    conn->lastReceipt = conn->lastKeepAlive = now;
    conn->cycleStart = now;
    conn->clientSeq = conn->serverSeq = FC_SEQUENCE_START;
    // Records the normal window as announced, so a client in low-bandwidth mode sends its 512 with
    // the first FcProtoAnnounce.
    conn->announced = FC_WINDOW_NORMAL;
    conn->window[0] = FC_WINDOW_NORMAL;
    conn->window[1] = FC_WINDOW_LOW_BANDWIDTH;
}

void FcConnFree(FcConnState* conn) {
    MemFree(conn->reassembly);
    conn->reassembly = nullptr;
    conn->reassemblyPos = conn->reassemblyEnd = 0;
}

void FcTransferDiscard(FcTransfer* transfer) {
    MemFree(transfer->data);
    transfer->data = nullptr;
    transfer->active = false;
    transfer->received = 0;
}

bool FcProtoReceive(const FcProtoLink& link, const uint8_t* data, uint32_t bytes, uint32_t* consumed) {
    using namespace FcProtoDetail;
    FcConnState* conn = link.conn;
    conn->lastReceipt = conn->lastKeepAlive = link.now;
    uint32_t offset = 0;
    *consumed = 0;
    for (;;) {
        if (conn->reassemblyEnd) {
            // Of a 4000-byte message with 1500 bytes at hand, this pass stores 1500, reports them
            // consumed and returns. Later calls supply the other 2500 before the message is
            // dispatched.
            const uint32_t lacking = conn->reassemblyEnd - conn->reassemblyPos;
            const uint32_t take = bytes - offset < lacking ? bytes - offset : lacking;
            memcpy(conn->reassembly + conn->reassemblyPos, data + offset, take);
            conn->reassemblyPos += take;
            offset += take;
            *consumed = offset;
            if (conn->reassemblyPos < conn->reassemblyEnd)
                break;
            const uint32_t length = conn->reassemblyEnd;
            conn->reassemblyEnd = conn->reassemblyPos = 0;
            if (!Dispatch(link, conn->reassembly, length))
                return false;
            continue;
        }
        if (bytes - offset < FC_HEADER_BYTES)
            break;
        const uint8_t* msg = data + offset;
        const uint8_t seq = msg[0];
        // The cast makes 0xFF be followed by 0. A short message that was cut is parsed again from
        // its header on the next call, where its byte equals serverSeq, so the cycle is measured
        // once.
        if (seq == uint8_t(conn->serverSeq + 1)) {
            conn->serverSeq = seq;
            MeasureCycle(link);
        } else if (seq != conn->serverSeq) {
            return Fail("sequence byte", seq);
        }
        uint16_t length;
        memcpy(&length, msg + 2, 2);
        // The upper limit is also the size of the reassembly buffer, so an accepted length always
        // fits it.
        if (length < FC_HEADER_BYTES || length > FC_MESSAGE_MAX)
            return Fail("message length", length);
        if (length > FC_MESSAGE_IN_PLACE) {
            // The buffer is made with the first long message all the same, so a connection holds
            // the same memory whichever way its messages arrive.
            if (!conn->reassembly)
                conn->reassembly = static_cast<uint8_t*>(ALLOC(FC_MESSAGE_MAX));
            // A long message that is all here is read where it lies: the copy into the buffer is
            // the one a cut message cannot do without.
            if (bytes - offset >= length) {
                if (!Dispatch(link, msg, length))
                    return false;
                offset += length;
                *consumed = offset;
                continue;
            }
            // Nothing is consumed yet. The next pass copies from this same offset, so the buffered
            // message includes its header.
            conn->reassemblyPos = 0;
            conn->reassemblyEnd = length;
            continue;
        }
        if (bytes - offset < length)
            break;
        if (!Dispatch(link, msg, length))
            return false;
        offset += length;
        *consumed = offset;
    }
    return true;
}

void FcProtoSendRequest(const FcProtoLink& link, const uint32_t (*pairs)[2], uint32_t count) {
    using namespace FcProtoDetail;
    ASSERT(count >= 1 && count <= FC_REQUEST_MAX_PAIRS);
    // Comes before PutAck so that the acknowledgement and the request in this write carry the same
    // sequence byte.
    NewCycle(link);
    uint8_t msg[8 + FC_HEADER_BYTES + 8 * FC_REQUEST_MAX_PAIRS];
    uint32_t offset = 0;
    if (link.conn->unacked)
        offset = PutAck(link, msg, offset);
    offset = PutHeader(msg, offset, link.conn->clientSeq, FC_CLI_REQUEST, uint16_t(8 * count + 4));
    for (uint32_t i = 0; i < count; ++i) {
        offset = Put32(msg, offset, pairs[i][0]);
        offset = Put32(msg, offset, pairs[i][1]);
    }
    link.host->ProtoWrite(msg, offset);
}

void FcProtoSendCancel(const FcProtoLink& link) {
    using namespace FcProtoDetail;
    uint8_t msg[4];
    link.host->ProtoWrite(msg, PutHeader(msg, 0, link.conn->clientSeq, FC_CLI_CANCEL, 4));
}

void FcProtoAnnounce(const FcProtoLink& link) {
    using namespace FcProtoDetail;
    const uint32_t window = WindowOf(link);
    if (window == link.conn->announced)
        return;
    // Remembered at once, so repeated calls with an unchanged window write nothing.
    link.conn->announced = window;
    uint8_t msg[12];
    uint32_t offset = PutHeader(msg, 0, link.conn->clientSeq, FC_CLI_OPTION, 12);
    offset = Put32(msg, offset, FC_OPTION_WINDOW);
    offset = Put32(msg, offset, window);
    link.host->ProtoWrite(msg, offset);
}

bool FcProtoTick(const FcProtoLink& link, bool workOutstanding) {
    using namespace FcProtoDetail;
    FcConnState* conn = link.conn;
    // Receiving moves lastKeepAlive too, so this fires only after 300 s without data. The idle
    // limit of 360 s then leaves the server 60 s to answer, while the 30 s limit for outstanding
    // work runs out well before a keep-alive is due.
    if (link.now - conn->lastKeepAlive >= FC_KEEPALIVE_MS) {
        uint8_t msg[4];
        link.host->ProtoWrite(msg, PutHeader(msg, 0, conn->clientSeq, FC_CLI_KEEPALIVE, 4));
        conn->lastKeepAlive = link.now;
    }
    const uint32_t limit = workOutstanding ? FC_TIMEOUT_WORK_MS : FC_TIMEOUT_IDLE_MS;
    if (link.now - conn->lastReceipt >= limit) {
        LogMsg(LOG_ERROR, "FileCli: no data from the server for %u ms", link.now - conn->lastReceipt);
        return false;
    }
    return true;
}
