// The whole download: 5,000 files of 1 to 64 KiB fetched by the file client from the loopback
// file server into a fresh archive, against a plain socket loop that receives the same payloads
// zlib-compressed, inflates them, checks their crc32 and writes each with pwrite. Both senders
// hold their files packed before the clock starts, as a file server does, so the time is the
// receiving side's. Prints the ratio (ours / peer).
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Url.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FileCli.h"
#include "Testing/FilePeer.h"
#include "Testing/LoopbackPeer.h"
#include "bench/BenchRatio.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILES = 5000;

struct Payload {
    uint32_t fileId;
    uint32_t baseId;
    std::string bytes;
};

const std::vector<Payload>& Payloads() {
    static const std::vector<Payload> payloads = [] {
        std::vector<Payload> out;
        CRandom random(5);
        for (uint32_t i = 0; i < FILES; ++i) {
            const uint32_t size = 1024 + random.Unsigned() % (63 * 1024 + 1);
            std::string s;
            while (s.size() < size)
                s += "record " + std::to_string(random.Unsigned() % 4099) + " of payload " +
                     std::to_string(i) + "; ";
            s.resize(size);
            out.push_back({0x40000 + i, 0x20000 + i, s});
        }
        return out;
    }();
    return payloads;
}

// CPU seconds of the whole process so far, every thread's (the senders' included): the work a
// download costs whatever the load, which a quiet machine's cores share.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string TempFolder() {
    char name[] = "/tmp/hv-bench-XXXXXX";
    return mkdtemp(name) ? name : "/tmp";
}

std::string s_host;
uint32_t ResolveLoopback(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
    *count = 0;
    if (s_host != host || !maxAddrs)
        return 1;
    addrs[(*count)++] = htonl(0x7F000002u);
    return 0;
}

void BM_Download_Ours(benchmark::State& state) {
    Testing::FilePeerStore store;
    std::vector<uint32_t> bases;
    for (const Payload& p : Payloads()) {
        store.Add({p.fileId, p.baseId, p.bytes, {}});
        bases.push_back(p.baseId);
    }
    store.EncodeAhead();
    ExeIoInitialize();
    char16_t name[128];
    DnsNameBuild(DNS_BASE_SERVER, u"File", 1, int32_t(AppGetProgramId()), 128, name, 0);
    s_host.clear();
    for (const char16_t* c = name; *c; ++c)
        s_host.push_back(char(*c));
    AddrLookupSetResolver(ResolveLoopback);
    FcSrvSetManualTimer(true);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = TempFolder();
        std::u16string profile;
        for (char c : folder + "/port.ini")
            profile.push_back(char16_t(c));
        std::u16string archivePath;
        for (char c : folder + "/data.dat")
            archivePath.push_back(char16_t(c));
        Testing::FilePeer peer(&store, 2);
        HProfile ini = ProfileCreate();
        ProfileSetUnsigned(ini, u"File", u"ClientPort", peer.Port(), 0);
        ProfileSave(ini, profile.c_str());
        ProfileClose(ini);
        FcSrvSetProfilePath(profile.c_str());
        HArchive archive =
            ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();

        // The program downloads inside a tracking run: the archive commits its table every five
        // seconds and once at the end, not after every stored file.
        ArchiveSetFlush(archive, 0);
        uint32_t lastCommit = OsGetTickMs();
        FileCliStart(ArchiveGetExe(archive), nullptr, 0);
        const uint32_t id = FileCliRequest(bases.data(), uint32_t(bases.size()), 1);
        // The driver runs the client's queue again at once while it holds work and waits a
        // millisecond only when it ran nothing, so that its own pauses never hold the download up.
        while (FileCliGetState(id) != FILECLI_STATE_DONE) {
            const bool ran = FileCliRunQueued();
            if (OsGetTickMs() - lastCommit >= 5000) {
                lastCommit = OsGetTickMs();
                ArchiveSetFlush(archive, 0);
            }
            if (!ran)
                ExeSleep(1);
        }
        FileCliQuit();
        FileCliDestroy();
        ArchiveSetFlush(archive, 1);
        // Closing waits for that last commit, as the plain loop waits for its fsync.
        HandleClose(archive);
        cpu += ProcessCpuSeconds() - cpuStart;

        state.PauseTiming();
        FcSrvSetProfilePath(nullptr);
        std::system(("rm -rf " + folder).c_str());
        state.ResumeTiming();
    }
    FcSrvSetManualTimer(false);
    AddrLookupSetResolver(nullptr);
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
}

// The peer: frames {u32 id, u32 output bytes, u32 compressed bytes, u32 crc32} and zlib data,
// packed once before the clock as the file server keeps its files packed.
const std::vector<std::vector<uint8_t>>& Frames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (const Payload& p : Payloads()) {
            uLongf packedBytes = compressBound(uLong(p.bytes.size()));
            std::vector<uint8_t> packed(packedBytes + 16);
            compress2(packed.data() + 16, &packedBytes, reinterpret_cast<const Bytef*>(p.bytes.data()),
                      uLong(p.bytes.size()), 1);
            const uint32_t header[4] = {
                p.fileId, uint32_t(p.bytes.size()), uint32_t(packedBytes),
                uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.bytes.data()), uInt(p.bytes.size())))};
            memcpy(packed.data(), header, 16);
            packed.resize(packedBytes + 16);
            out.push_back(std::move(packed));
        }
        return out;
    }();
    return frames;
}

uint32_t SendAll(HExeThread* thread) {
    const int fd = int(thread->param);
    for (const std::vector<uint8_t>& packed : Frames()) {
        for (size_t at = 0; at < packed.size();) {
            const ssize_t sent = send(fd, packed.data() + at, packed.size() - at, MSG_NOSIGNAL);
            if (sent <= 0)
                return 1;
            at += size_t(sent);
        }
    }
    return 0;
}

bool RecvAll(int fd, void* data, size_t bytes) {
    for (size_t at = 0; at < bytes;) {
        const ssize_t got = recv(fd, static_cast<char*>(data) + at, bytes - at, 0);
        if (got <= 0)
            return false;
        at += size_t(got);
    }
    return true;
}

void BM_Download_Peer(benchmark::State& state) {
    Frames();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = TempFolder();
        Testing::LoopbackServer listener;
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();

        const int reader = Testing::LoopbackConnect(listener.Port());
        const int writer = listener.Accept();
        HThread thread = ThreadCreate(&SendAll, uintptr_t(writer), u"BenchSender");
        const int out = open((folder + "/data.bin").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        std::vector<uint8_t> packed;
        std::vector<uint8_t> plain;
        uint64_t offset = 0;
        for (uint32_t i = 0; i < FILES; ++i) {
            uint32_t header[4];
            if (!RecvAll(reader, header, 16))
                break;
            packed.resize(header[2]);
            plain.resize(header[1]);
            RecvAll(reader, packed.data(), header[2]);
            uLongf plainBytes = header[1];
            uncompress(plain.data(), &plainBytes, packed.data(), header[2]);
            if (crc32(0, plain.data(), uInt(plainBytes)) != header[3])
                state.SkipWithError("crc32 mismatch");
            pwrite(out, plain.data(), plainBytes, off_t(offset));
            offset += plainBytes;
        }
        fsync(out);
        close(out);
        ThreadWait(thread);
        Testing::CloseSocket(writer);
        Testing::CloseSocket(reader);
        cpu += ProcessCpuSeconds() - cpuStart;

        state.PauseTiming();
        std::system(("rm -rf " + folder).c_str());
        state.ResumeTiming();
    }
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
}

BENCHMARK(BM_Download_Ours)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download_Peer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
