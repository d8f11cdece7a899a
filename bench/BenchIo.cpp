// The I/O layer against plain equivalents: posted procedures against a mutex and condition
// variable thread pool (throughput, and p50/p99 latency from post to run), asynchronous reads of
// 256 MiB in 1 MiB pieces against a pread loop, loopback echo against a blocking send/recv server,
// and the jitter of 10,000 timers.
#include "Base/Os/Event.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "BenchRatio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The benches come in pairs, ours and a peer, and both sides of a pair run through the same
// driver: PostThroughput, PostLatency or EchoClient, with the two file read loops sharing one
// BigFile. The drivers hand out work, sleep on an event or a blocking call until it has come back,
// and then derive their counters from stamps of this monotonic clock or from byte and item totals.
// The peer pool and the big file are made on first use and outlive single benches. The pool is
// deleted in main before the I/O layer is shut down, while the file is unlinked when statics are
// destroyed.
uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000 + uint64_t(now.tv_nsec);
}

// ---- Posted procedures ----

// The peer: a fixed set of threads taking procedures from one locked queue.
class CPlainPool {
public:
    // Threads start in the constructor body, when every member including m_stop is already
    // initialized, because Worker locks the mutex and reads the queue at once.
    explicit CPlainPool(uint32_t threads) {
        for (uint32_t i = 0; i < threads; ++i)
            m_threads.push_back(ThreadCreate(Worker, reinterpret_cast<uintptr_t>(this), u"PlainPool"));
    }
    // Jobs still queued are run before the threads end, since Worker returns only on an empty
    // queue. All threads must be joined here, as they use the members until they return.
    ~CPlainPool() {
        {
            // The flag is set under the mutex so that a worker which has just found nothing to do,
            // but is not yet asleep, can't miss the wake-up.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        for (HThread thread : m_threads)
            ThreadWait(thread);
    }
    void Post(ExePostProcFunc proc, void* param) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_queue.emplace_back(proc, param);
        }
        // Notifying after the lock is released keeps the woken worker from running straight into a
        // mutex that is still held.
        m_cond.notify_one();
    }

private:
    // Takes one job at a time, oldest first, until the pool stops.
    static uint32_t Worker(HExeThread* thread) {
        CPlainPool* pool = reinterpret_cast<CPlainPool*>(thread->param);
        for (;;) {
            std::pair<ExePostProcFunc, void*> job;
            {
                std::unique_lock<std::mutex> lock(pool->m_mutex);
                pool->m_cond.wait(lock, [pool] { return pool->m_stop || !pool->m_queue.empty(); });
                // The wait ends on a stop or on a job, so an empty queue here means a stop. With
                // m_stop set and jobs left, the worker goes on taking them.
                if (pool->m_queue.empty())
                    return 0;
                job = pool->m_queue.front();
                pool->m_queue.pop_front();
            }
            // The job runs outside the lock, so other workers can take jobs meanwhile and the job
            // itself may call Post without deadlocking.
            job.first(job.second);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::pair<ExePostProcFunc, void*>> m_queue;
    std::vector<HThread> m_threads;
    bool m_stop = false;
};

// Stays null when a filter leaves out the peer benches; the delete in main accepts that.
CPlainPool* s_pool;

// The I/O layer is initialized before its worker count is read. Our post benches call this only
// for that initialization, which keeps it out of the timed loop.
uint32_t Workers() {
    ExeIoInitialize();
    return NtWorkerCount();
}

// Gives the peer as many threads as our layer reports, so the pair compares queueing and not
// thread counts. The creation is unlocked and relies on the benches calling it from one thread.
CPlainPool& Pool() {
    if (!s_pool)
        s_pool = new CPlainPool(Workers());
    return *s_pool;
}

constexpr uint32_t POSTS = 10000;

// One round of posts: the number still to run, and the event that the last one sets.
struct Batch {
    std::atomic<uint32_t> left{0};
    COsEvent done{false, false};
};

void CountDown(void* param) {
    Batch* batch = static_cast<Batch*>(param);
    // fetch_sub returns the value before the subtraction, so just one procedure of a round sees 1,
    // however the workers interleave.
    if (batch->left.fetch_sub(1) == 1)
        batch->done.Set();
}

template <class Post>
void PostThroughput(benchmark::State& state, Post post) {
    Batch batch;
    for (auto _ : state) {
        // The full count is stored before the first post. Counting up along with the posts could
        // reach zero early, when the workers overtake the posting thread.
        batch.left = POSTS;
        for (uint32_t i = 0; i < POSTS; ++i)
            post(CountDown, &batch);
        // Nothing here resets the event, so the next round relies on this wait having consumed the
        // signal.
        batch.done.Wait(OS_WAIT_INFINITE);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * POSTS);
}

void BM_PostThroughput_Ours(benchmark::State& state) {
    Workers();
    PostThroughput(state, ExePostProc);
}
// Real time is needed because the work is done on other threads, which the CPU time of the
// benchmark thread would not show.
BENCHMARK(BM_PostThroughput_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostThroughput_Peer(benchmark::State& state) {
    CPlainPool& pool = Pool();
    PostThroughput(state, [&pool](ExePostProcFunc proc, void* param) { pool.Post(proc, param); });
}
BENCHMARK(BM_PostThroughput_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

// One post in flight: the time at which it ran, written by the worker before it sets the event and
// read by the poster after the wait.
struct Ping {
    uint64_t ran = 0;
    COsEvent done{false, false};
};

void Pong(void* param) {
    Ping* ping = static_cast<Ping*>(param);
    // The clock is read first, so the cost of setting the event and waking the poster stays out of
    // the sample.
    ping->ran = NowNs();
    ping->done.Set();
}

template <class Post>
void PostLatency(benchmark::State& state, Post post) {
    Ping ping;
    std::vector<uint64_t> samples;
    for (auto _ : state) {
        const uint64_t posted = NowNs();
        // The next post goes out only after this one has run, so a sample measures waking a worker
        // and not time spent behind other jobs.
        post(Pong, &ping);
        ping.done.Wait(OS_WAIT_INFINITE);
        samples.push_back(ping.ran - posted);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = double(samples[samples.size() / 2]) / 1000;
    // The index stays in range for any non-empty run: 1000 samples give index 990, a single sample
    // gives 0.
    state.counters["p99_us"] = double(samples[samples.size() * 99 / 100]) / 1000;
}

void BM_PostLatency_Ours(benchmark::State& state) {
    Workers();
    PostLatency(state, ExePostProc);
}
BENCHMARK(BM_PostLatency_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PostLatency_Peer(benchmark::State& state) {
    CPlainPool& pool = Pool();
    PostLatency(state, [&pool](ExePostProcFunc proc, void* param) { pool.Post(proc, param); });
}
BENCHMARK(BM_PostLatency_Peer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- File reads ----

constexpr uint32_t PIECE = 1 << 20;
constexpr uint32_t PIECES = 256;

// The file that both read benches share, and the one destination buffer they read into, large
// enough for all pieces at once.
struct BigFile {
    std::string path;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(PIECE) * PIECES);

    BigFile() {
        const char* tmp = getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/BenchIo.XXXXXX";
        // mkstemp replaces the X's inside path itself, so path holds the real name from here on,
        // for the later opens and the unlink.
        const int fd = mkstemp(path.data());
        std::vector<uint8_t> piece(PIECE);
        for (uint32_t i = 0; i < PIECES; ++i) {
            // With 256 pieces, each piece is filled with its own byte value, 0 to 255.
            memset(piece.data(), int(i), PIECE);
            // A short write aborts, since the benches expect the full size. A failed mkstemp ends
            // here too, because writing to descriptor -1 fails.
            if (write(fd, piece.data(), PIECE) != PIECE)
                std::abort();
        }
        close(fd);
    }
    ~BigFile() { unlink(path.c_str()); }

    // One untimed pass, so that neither side pays for first touches of the destination's pages or
    // for bringing the file back into the page cache.
    void Warm() {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (uint32_t i = 0; i < PIECES; ++i) {
            if (pread(fd, buffer.data() + size_t(i) * PIECE, PIECE, off_t(i) * PIECE) != PIECE)
                std::abort();
        }
        close(fd);
    }
};

BigFile& File() {
    static BigFile s_file;
    return s_file;
}

// Completions need no handling, as the bench waits on the id of a read instead.
void IgnoreNotify(HIoFile, uint32_t, const void*, uintptr_t*) {}

void BM_FileRead_Ours(benchmark::State& state) {
    BigFile& big = File();
    char16_t path[MAX_PATH];
    OsPathFromNative(big.path.c_str(), path, MAX_PATH);
    uint32_t error;
    HIoFile file = IoFileOpen(path, IgnoreNotify, &error, IO_FILE_OPEN_READ_ONLY, 0, nullptr, nullptr);
    big.Warm();
    for (auto _ : state) {
        uint32_t last = 0;
        // All 256 reads are issued before any wait, each into its own part of the buffer, so they
        // can overlap without sharing memory. Only the id of the last one is kept, and the wait on
        // it stands for the whole round.
        for (uint32_t i = 0; i < PIECES; ++i)
            last = IoFileRead(file, uint64_t(i) * PIECE, big.buffer.data() + size_t(i) * PIECE, PIECE, 0, 0);
        IoFileWait(file, last, OS_WAIT_INFINITE);
    }
    // The cast comes first so that the product is 64 bits wide; 16 iterations of 256 MiB already
    // exceed 32 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * PIECE * PIECES);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}
BENCHMARK(BM_FileRead_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileRead_Peer(benchmark::State& state) {
    BigFile& big = File();
    const int fd = open(big.path.c_str(), O_RDONLY | O_CLOEXEC);
    big.Warm();
    for (auto _ : state) {
        for (uint32_t i = 0; i < PIECES; ++i) {
            if (pread(fd, big.buffer.data() + size_t(i) * PIECE, PIECE, off_t(i) * PIECE) != PIECE)
                std::abort();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PIECE * PIECES);
    close(fd);
}
BENCHMARK(BM_FileRead_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Loopback echo ----

constexpr size_t ECHO_CHUNK = 16384;

// Serves every connection of our echo server without state of its own. Bytes go back in whatever
// pieces they arrive, which suffices because the client counts bytes, not messages.
uint32_t EchoNotify(HIoSocket sock, uint32_t code, void* record, uintptr_t*) {
    if (code == IO_NOTIFY_ACCEPTED) {
        IoSocketSetNagle(sock, false);  // as the peer: no waiting for acknowledgements
    } else if (code == IO_NOTIFY_READ) {
        IoReadRecord* read = static_cast<IoReadRecord*>(record);
        IoSocketWrite(sock, read->buffer, read->available);
        // Marks the whole piece as used, since nothing is held back for a later call.
        read->consumed = read->available;
    } else if (code == IO_NOTIFY_CLOSED) {
        IoSocketDelete(sock);
    }
    return 1;
}

// Takes the port in host byte order and returns a blocking socket that the caller must close. Any
// failure aborts, a failed socket call included, as connect then fails on -1.
int ConnectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
        std::abort();
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// One chunk is out at a time: the next send waits until the last chunk is back in full.
void EchoClient(benchmark::State& state, int fd) {
    std::vector<char> out(ECHO_CHUNK, 'e');
    std::vector<char> in(ECHO_CHUNK);
    for (auto _ : state) {
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
            std::abort();
        // TCP keeps no message borders, so 16384 bytes may come back as 10000 and then 6384. An
        // end or error before the full count aborts rather than timing a partial echo.
        for (size_t got = 0; got < in.size();) {
            const ssize_t n = recv(fd, in.data() + got, in.size() - got, 0);
            if (n <= 0)
                std::abort();
            got += size_t(n);
        }
    }
    // Counts the payload once, although it crosses the loopback in both directions.
    state.SetBytesProcessed(int64_t(state.iterations()) * ECHO_CHUNK);
}

void BM_Echo_Ours(benchmark::State& state) {
    // Port 0 leaves the choice of port open, so the client has to ask the listener which one it
    // got.
    HIoListener listener = IoSocketListen(0, EchoNotify, 0, 0, INADDR_LOOPBACK);
    const int fd = ConnectTo(uint16_t(IoSocketListenPort(listener)));
    EchoClient(state, fd);
    close(fd);
    IoSocketListenStop(listener);
}
BENCHMARK(BM_Echo_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: one thread per connection, blocking reads of the same size as ours, then send.
uint32_t BlockingEcho(HExeThread* thread) {
    const int listener = int(thread->param);
    const int fd = accept(listener, nullptr, nullptr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    char buffer[IO_SOCKET_READ_BYTES];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // A result of 0 means that the client has closed; this is how the thread normally ends.
        if (n <= 0 || send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
            break;
    }
    close(fd);
    return 0;
}

void BM_Echo_Peer(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    // Listening starts before the thread does, so the client's connect can succeed even if the
    // thread has not yet reached accept.
    listen(listener, 4);
    HThread server = ThreadCreate(BlockingEcho, uintptr_t(listener), u"BlockingEcho");
    const int fd = ConnectTo(ntohs(addr.sin_port));
    EchoClient(state, fd);
    // The client end must close before the wait: the server sits in recv until it sees the end of
    // the stream. The listener closes last, as the thread accepts on it.
    close(fd);
    ThreadWait(server);
    close(listener);
}
BENCHMARK(BM_Echo_Peer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Timers ----

constexpr uint32_t TIMERS = 10000;

// Slots are indexed by timer, so callbacks on different threads write to different elements and
// need no lock.
struct TimerRun {
    std::vector<uint64_t> due = std::vector<uint64_t>(TIMERS);
    std::vector<int64_t> late = std::vector<int64_t>(TIMERS);  // the tick is in whole ms: may be < 0
    std::atomic<uint32_t> left{0};
    COsEvent done{false, false};
};
// A timer callback receives a single integer, which carries the index, so the run itself is
// reached through this pointer.
TimerRun* s_timerRun;

int32_t TimerFired(uintptr_t index) {
    // The unsigned difference wraps when a timer fires early, and the cast turns it back into a
    // negative number: half a millisecond early gives -500000.
    s_timerRun->late[index] = int64_t(NowNs() - s_timerRun->due[index]);
    if (s_timerRun->left.fetch_sub(1) == 1)
        s_timerRun->done.Set();
    // The countdown allows for one firing of each timer in a round.
    return EXE_TIMER_OFF;
}

void BM_Timers10k(benchmark::State& state) {
    TimerRun run;
    s_timerRun = &run;
    std::vector<ExeTimer*> timers(TIMERS);
    std::vector<int64_t> late;
    double addNs = 0;
    for (auto _ : state) {
        run.left = TIMERS;
        // Reseeding in each round gives every round the same delays.
        uint32_t seed = 12345;
        const uint64_t start = NowNs();
        for (uint32_t i = 0; i < TIMERS; ++i) {
            seed = seed * 1103515245 + 12345;
            // Delays run from 1 to 200 ms. The first seed computed is 3554416254; shifted it is
            // 54236, modulo 200 that is 36, so the first timer gets 37 ms.
            const int32_t delay = int32_t(1 + (seed >> 16) % 200);
            // The due time is stored before the timer exists, because it may fire before the
            // create call returns. Time spent in creating it therefore counts as lateness.
            run.due[i] = NowNs() + uint64_t(delay) * 1000000;
            ExeTimerCreate(&timers[i], TimerFired, delay, i, EXE_TIMER_NO_CONTEXT);
        }
        addNs += double(NowNs() - start) / TIMERS;
        run.done.Wait(OS_WAIT_INFINITE);
        for (ExeTimer* timer : timers)
            ExeTimerDelete(timer, 0);
        // The results are copied out here because the next round overwrites the same slots.
        late.insert(late.end(), run.late.begin(), run.late.end());
    }
    std::sort(late.begin(), late.end());
    state.counters["add_ns"] = addNs / double(state.iterations());
    state.counters["late_p50_ms"] = double(late[late.size() / 2]) / 1e6;
    state.counters["late_p99_ms"] = double(late[late.size() * 99 / 100]) / 1e6;
    state.counters["late_max_ms"] = double(late.back()) / 1e6;
}
// A round lasts about as long as its longest delay, however cheap the timers are, so the count is
// fixed: 5 rounds give 50,000 samples.
BENCHMARK(BM_Timers10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// The pool and the I/O layer are torn down only after the last bench has finished with them.
int main(int argc, char** argv) {
    const int result = BenchRunWithRatios(argc, argv);
    delete s_pool;
    ExeIoDestroy();
    return result;
}
