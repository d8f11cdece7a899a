// The file client's receive path over a loopback TCP connection: parsing, reassembly of long
// messages and the hand-off of each whole file, with messages of 1460 bytes (parsed in place)
// and of 32772 bytes (reassembled), against a plain recv loop over the same bytes. Prints the
// ratios (ours / peer).
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Net/FileCli/FcProto.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t FILE_BYTES = 4 << 20;
constexpr uint32_t RECV_BYTES = 65536;

// Appends the value lowest byte first: 7 becomes 07 00 00 00.
void Put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s->push_back(char(uint8_t(v >> (8 * i))));
}

// One file of FILE_BYTES in DATA messages of messageBytes, as a server sends it.
std::string Stream(uint32_t messageBytes) {
    // The length field counts the whole message: 4 header bytes and four 32-bit values make 20.
    std::string s = {char(FC_SEQUENCE_START), char(FC_SRV_FILE), 20, 0};
    Put32(&s, 7);
    Put32(&s, FILE_BYTES);
    Put32(&s, FILE_BYTES);
    Put32(&s, 0);
    for (uint32_t sent = 0; sent < FILE_BYTES;) {
        // The last message carries what is left. Messages of 1460 bytes hold 1456 of payload, so
        // the file takes 2880 full ones and a last one with 1024; messages of 32772 bytes hold
        // 32768 and divide it into exactly 128.
        const uint32_t payload = std::min(messageBytes - 4, FILE_BYTES - sent);
        const uint32_t length = payload + 4;
        s += {char(FC_SEQUENCE_START), char(FC_SRV_DATA), char(uint8_t(length)), char(uint8_t(length >> 8))};
        s.append(payload, char(sent));
        sent += payload;
    }
    return s;
}

// A loopback connection whose far end sends the stream again and again until it is closed.
class Loopback {
public:
    // Port 0 lets the system choose a port, which getsockname reads back for the connect. One
    // thread can connect and then accept because the listening socket's backlog completes the
    // connection. The writer starts last, once the stream and its socket are set; it keeps a
    // pointer to this object, which must therefore stay where it is.
    explicit Loopback(const std::string& stream) : m_stream(stream) {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
        m_reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(m_reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        m_writer = accept(listener, nullptr, nullptr);
        close(listener);
        m_thread = ThreadCreate(&Write, reinterpret_cast<uintptr_t>(this), u"BenchWriter");
    }
    // Shutting the reader down makes the writer's blocked send fail, which is the only way its
    // loop ends. The thread must be gone before its socket is closed and the stream is destroyed.
    ~Loopback() {
        shutdown(m_reader, SHUT_RDWR);
        close(m_reader);
        ThreadWait(m_thread);
        close(m_writer);
    }
    int Reader() const { return m_reader; }

private:
    static uint32_t Write(HExeThread* thread) {
        auto* self = reinterpret_cast<Loopback*>(thread->param);
        for (;;) {
            for (size_t at = 0; at < self->m_stream.size();) {
                // MSG_NOSIGNAL turns the closed connection into an error return; without it
                // SIGPIPE would end the process. A send may take only part of the data, so the
                // position advances by what was accepted.
                const ssize_t sent = send(self->m_writer, self->m_stream.data() + at,
                                          self->m_stream.size() - at, MSG_NOSIGNAL);
                if (sent <= 0)
                    return 0;
                at += size_t(sent);
            }
        }
    }

    std::string m_stream;
    int m_reader = -1;
    int m_writer = -1;
    HThread m_thread = nullptr;
};

class CountingHost : public IFcProtoHost {
public:
    void ProtoWrite(const void*, uint32_t) override {}
    bool ProtoHello(uint32_t, uint32_t) override { return true; }
    bool ProtoFileReceived(const FcFileDone& file) override {
        files += 1;
        // The host owns the received data and must free it, or each iteration would leak a whole
        // file.
        MemFree(file.data);
        return true;
    }
    void ProtoCancelDone(uint32_t) override {}
    bool ProtoWorkOutstanding() override { return true; }
    uint64_t files = 0;
};

void BM_FileRecv_Ours(benchmark::State& state) {
    const std::string stream = Stream(uint32_t(state.range(0)));
    Loopback loopback(stream);
    CountingHost host;
    FcConnState conn = {};
    FcTransfer transfer = {};
    FcConnReset(&conn, 0);
    // The link only points to the connection, transfer and host, so all three must outlive its
    // use.
    const FcProtoLink link = {&conn, &transfer, &host, true, false, 0};
    // Leaves room for a full read behind an incomplete message kept from the round before.
    uint8_t* buffer = static_cast<uint8_t*>(ALLOC(RECV_BYTES + FC_MESSAGE_MAX));
    uint32_t held = 0;
    for (auto _ : state) {
        for (size_t left = stream.size(); left;) {
            // Never reads beyond the current copy of the stream, so one iteration covers exactly
            // one file.
            const ssize_t got = recv(loopback.Reader(), buffer + held, std::min<size_t>(RECV_BYTES, left), 0);
            if (got <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            left -= size_t(got);
            held += uint32_t(got);
            uint32_t consumed = 0;
            if (!FcProtoReceive(link, buffer, held, &consumed)) {
                state.SkipWithError("protocol error");
                break;
            }
            // The unconsumed tail moves to the front, where the next read continues it. The ranges
            // can overlap, hence memmove.
            memmove(buffer, buffer + consumed, held - consumed);
            held -= consumed;
        }
    }
    // Each copy of the stream holds one file, so the counts must match; otherwise the speed would
    // be that of a receiver that dropped data.
    if (host.files != uint64_t(state.iterations()))
        state.SkipWithError("files lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    MemFree(buffer);
    FcConnFree(&conn);
    FcTransferDiscard(&transfer);
}

// Reads the same bytes with the same read limit but parses nothing, so each read may overwrite the
// last one and the buffer needs no extra room.
void BM_FileRecv_Peer(benchmark::State& state) {
    const std::string stream = Stream(uint32_t(state.range(0)));
    Loopback loopback(stream);
    uint8_t* buffer = static_cast<uint8_t*>(ALLOC(RECV_BYTES));
    uint64_t total = 0;
    for (auto _ : state) {
        for (size_t left = stream.size(); left;) {
            const ssize_t got = recv(loopback.Reader(), buffer, std::min<size_t>(RECV_BYTES, left), 0);
            if (got <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            left -= size_t(got);
            total += uint64_t(got);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    MemFree(buffer);
}

// The argument is the message size handed to Stream. Real time is used because the benchmark's
// thread may spend part of each iteration waiting for the writer, which its own CPU time would not
// show.
BENCHMARK(BM_FileRecv_Ours)->Arg(FC_MESSAGE_IN_PLACE)->Arg(FC_MESSAGE_MAX)->UseRealTime();
BENCHMARK(BM_FileRecv_Peer)->Arg(FC_MESSAGE_IN_PLACE)->Arg(FC_MESSAGE_MAX)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
