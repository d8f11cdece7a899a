// What file servers send: whatever the bytes and however they are cut into receipts, the receive
// parser consumes no more than it is given, reports every file whole, and stops at the first
// protocol error. Input: a flags byte (1 current server, 2 low-bandwidth mode, 4 files refused),
// a piece size byte (0: one receipt), then the stream.
#include "Base/Os/Mem.h"
#include "Net/FileCli/FcProto.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzFileRecvLocal {

namespace {

class FuzzHost : public IFcProtoHost {
public:
    void ProtoWrite(const void*, uint32_t bytes) override { FuzzCheck(bytes >= 4 && bytes <= 8 + 4 + 128); }
    bool ProtoHello(uint32_t dependFileId, uint32_t programFileId) override {
        FuzzCheck(dependFileId && !(dependFileId & FC_OLD_VERSION_BIT) &&
                  !(programFileId & FC_OLD_VERSION_BIT));
        return true;
    }
    bool ProtoFileReceived(const FcFileDone& file) override {
        FuzzCheck(file.compressedBytes >= 1 && file.compressedBytes <= FC_FILE_MAX_BYTES);
        FuzzCheck(file.outputBytes >= 1 && file.outputBytes <= FC_FILE_MAX_BYTES);
        volatile uint8_t last = static_cast<const uint8_t*>(file.data)[file.compressedBytes - 1];
        (void)last;
        MemFree(file.data);
        return accept;
    }
    void ProtoCancelDone(uint32_t) override {}
    bool ProtoWorkOutstanding() override { return false; }
    bool accept = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const size_t piece = data[1] ? data[1] : size;
    data += 2;
    size -= 2;
    FuzzHost host;
    host.accept = !(flags & 4);
    FcConnState conn = {};
    FcTransfer transfer = {};
    FcConnReset(&conn, 1000);
    const FcProtoLink link = {&conn, &transfer, &host, (flags & 1) != 0, (flags & 2) != 0, 1000};
    std::vector<uint8_t> pending;
    for (size_t at = 0; at < size; at += piece) {
        const size_t take = size - at < piece ? size - at : piece;
        pending.insert(pending.end(), data + at, data + at + take);
        uint32_t consumed = 0;
        const bool ok = FcProtoReceive(link, pending.data(), uint32_t(pending.size()), &consumed);
        if (!ok)
            break;
        FuzzCheck(consumed <= pending.size());
        pending.erase(pending.begin(), pending.begin() + consumed);
        FuzzCheck(pending.size() < FC_MESSAGE_MAX);
    }
    FcConnFree(&conn);
    FcTransferDiscard(&transfer);
    return 0;
}

}  // namespace FuzzFileRecvLocal
