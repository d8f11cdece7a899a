// The data archive: opening an archive of 200,000 files; the free-space manager's allocate/free
// churn against a best-fit model on std::multimap; and the verification pass of an open (every
// stream read and checked) against zlib's crc32 over the same bytes. Pairs end with their time
// ratio (ours / peer).
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Testing/MemDisk.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

using Testing::MemDisk;

namespace {

// ---------------------------------------------------------------------------------------------
// Open.

// An archive made by the manager: fill's changes, committed at once.
std::vector<uint8_t> BuildArchive(const std::function<void(ArchiveMgr*)>& fill) {
    MemDisk disk;
    disk.SetLogging(false);
    ArchiveMgr* mgr = nullptr;
    disk.Open(true, &mgr);
    // Flushing is held off while fill makes its changes and allowed again before Run carries them
    // out. The image is taken after the close, so it includes whatever the close writes.
    ArchiveMgrSetFlush(mgr, 0);
    fill(mgr);
    ArchiveMgrSetFlush(mgr, 1);
    disk.Run(mgr);
    uint64_t end = 0;
    ArchiveMgrClose(mgr, &end);
    return disk.Image();
}

const std::vector<uint8_t>& LargeArchive() {
    // Built on first use and kept, since the library may call a benchmark function several times
    // while it settles on an iteration count.
    static const std::vector<uint8_t> image = BuildArchive([](ArchiveMgr* mgr) {
        char data[64];
        for (uint32_t id = 1; id <= 200000; ++id) {
            std::memset(data, int(id), sizeof(data));
            // Sizes run from 1 to 64 bytes: id 63 gives 64 and id 64 gives 1, so data is never
            // overrun.
            ArchiveMgrWriteStream(mgr, id, 0, data, 1 + id % sizeof(data), 0);
            if (id % 10 == 0)
                ArchiveMgrLinkFile(mgr, 0x80000000u | id, id);
        }
    });
    return image;
}

void Open200k_Ours(benchmark::State& state) {
    MemDisk disk(LargeArchive());
    disk.SetLogging(false);
    for (auto _ : state) {
        ArchiveMgr* mgr = nullptr;
        if (!disk.Open(false, &mgr)) {
            // SkipWithError only marks the run as failed; the break is needed to leave the loop.
            state.SkipWithError("the archive does not open");
            break;
        }
        uint64_t end = 0;
        // The close is inside the timed loop, so the figure covers an open and a close together.
        ArchiveMgrClose(mgr, &end);
    }
    // Counts files only, not the extra linked ids.
    state.SetItemsProcessed(int64_t(state.iterations()) * 200000);
}
BENCHMARK(Open200k_Ours)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Free-space churn: the same random sequence of allocations and frees (with a commit releasing
// the frees every 16 operations) through the archive's manager and through a plain best-fit
// model: free extents by size in a multimap, by offset in a map for merging.

struct ChurnOp {
    bool alloc;
    uint32_t bytes;  // alloc: size; free: which live extent
};

// Generated once from a fixed seed, so both sides replay the same list.
const std::vector<ChurnOp>& ChurnOps() {
    static const std::vector<ChurnOp> ops = [] {
        std::mt19937 random(5);
        std::vector<ChurnOp> list;
        uint32_t live = 0;
        for (int i = 0; i < 100000; ++i) {
            // The first 200 operations all allocate. After that a coin decides, but a free is only
            // possible with at least 200 extents live, so the count never falls below 199 and the
            // replays never take a remainder by zero.
            const bool alloc = live < 200 || random() % 2;
            list.push_back({alloc, alloc ? 1 + uint32_t(random() % (64 * 1024)) : uint32_t(random())});
            // Adding -1 to an unsigned count wraps round to a subtraction of one, which is well
            // defined.
            live += alloc ? 1 : -1;
        }
        return list;
    }();
    return ops;
}

// The two maps hold the same free extents and must change together, through Insert and Erase or
// the paired erases in Alloc. Free extents never touch each other or m_end: Release merges
// neighbours and pulls m_end back instead of storing a free tail.
class CBestFitModel {
public:
    // Takes the smallest free extent that fits, and grows the end when none does. With 1,024 and
    // 4,096 free, a need of 2,048 takes the front of the larger one and puts the other 2,048 back.
    uint64_t Alloc(uint64_t need) {
        auto it = m_bySize.lower_bound(need);
        if (it == m_bySize.end()) {
            const uint64_t offset = m_end;
            m_end += need;
            return offset;
        }
        // Copied first, because the erase below invalidates the iterator.
        const uint64_t size = it->first;
        const uint64_t offset = it->second;
        m_bySize.erase(it);
        m_byOffset.erase(offset);
        if (size > need)
            Insert(offset + need, size - need);
        return offset;
    }
    void Release(uint64_t offset, uint64_t size) {
        // With the end at 4,096, releasing 1,024 bytes at 3,072 moves it to 3,072. If a free
        // extent covers 2,048 to 3,072, it is absorbed too and the end becomes 2,048. One such
        // step is enough, as free extents are never adjacent.
        if (offset + size == m_end) {
            m_end = offset;
            if (!m_byOffset.empty()) {
                auto last = std::prev(m_byOffset.end());
                if (last->first + last->second == m_end) {
                    m_end = last->first;
                    Erase(last->first, last->second);
                }
            }
            return;
        }
        // Joins the neighbour behind, then the one in front: with 0 to 512 and 1,024 to 1,536
        // free, releasing 512 to 1,024 leaves a single extent of 1,536 bytes at 0.
        auto after = m_byOffset.find(offset + size);
        if (after != m_byOffset.end()) {
            size += after->second;
            Erase(after->first, after->second);
        }
        auto before = m_byOffset.lower_bound(offset);
        // The lookup gives the first extent past the released one, so its predecessor is the only
        // one that can end at offset. At begin there is no predecessor.
        if (before != m_byOffset.begin()) {
            --before;
            if (before->first + before->second == offset) {
                offset = before->first;
                size += before->second;
                Erase(before->first, before->second);
            }
        }
        Insert(offset, size);
    }

private:
    void Insert(uint64_t offset, uint64_t size) {
        m_bySize.insert({size, offset});
        m_byOffset[offset] = size;
    }
    void Erase(uint64_t offset, uint64_t size) {
        // Several extents can have the same size, so the one to remove is picked by its offset;
        // erasing by size alone would take them all.
        auto range = m_bySize.equal_range(size);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == offset) {
                m_bySize.erase(it);
                break;
            }
        }
        m_byOffset.erase(offset);
    }

    std::multimap<uint64_t, uint64_t> m_bySize;
    std::map<uint64_t, uint64_t> m_byOffset;
    uint64_t m_end = 0;
};

void SpaceChurn_Ours(benchmark::State& state) {
    const std::vector<ChurnOp>& ops = ChurnOps();
    for (auto _ : state) {
        // A new space for each iteration, so every replay starts empty and does the same work.
        CArchiveSpace space;
        space.Reset(512);
        std::vector<std::pair<uint64_t, uint32_t>> live;
        uint32_t sinceCommit = 0;
        for (const ChurnOp& op : ops) {
            if (op.alloc) {
                live.push_back({space.Alloc(op.bytes), op.bytes});
            } else {
                // The picked extent is replaced by the last one, which makes removal constant
                // time. The peer does exactly the same, so an operation frees the same allocation
                // on both sides.
                const size_t at = op.bytes % live.size();
                space.Free(live[at].first, live[at].second);
                live[at] = live.back();
                live.pop_back();
            }
            // 100,000 operations make 6,250 commits, with none left over at the end.
            if (++sinceCommit == 16) {
                space.StartCommit();
                space.EndCommit();
                sinceCommit = 0;
            }
        }
        benchmark::DoNotOptimize(space.EndOfUsed());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ops.size()));
}

void SpaceChurn_Peer(benchmark::State& state) {
    const std::vector<ChurnOp>& ops = ChurnOps();
    for (auto _ : state) {
        CBestFitModel model;
        std::vector<std::pair<uint64_t, uint64_t>> live;
        // Frees wait here until the commit; releasing them at once would let the model reuse space
        // earlier than the archive's manager may.
        std::vector<std::pair<uint64_t, uint64_t>> pending;
        uint32_t sinceCommit = 0;
        for (const ChurnOp& op : ops) {
            if (op.alloc) {
                // Rounds up to 512, the figure given to Reset on the other side: 1 becomes 512 and
                // 513 becomes 1,024.
                const uint64_t need = (uint64_t(op.bytes) + 511) & ~uint64_t(511);
                live.push_back({model.Alloc(need), need});
            } else {
                const size_t at = op.bytes % live.size();
                pending.push_back(live[at]);
                live[at] = live.back();
                live.pop_back();
            }
            if (++sinceCommit == 16) {
                for (const auto& [offset, size] : pending)
                    model.Release(offset, size);
                pending.clear();
                sinceCommit = 0;
            }
        }
        benchmark::DoNotOptimize(live.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ops.size()));
}
BENCHMARK(SpaceChurn_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SpaceChurn_Peer)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Verification: 64 MiB in 256 streams, read through the callbacks and checked by an open that
// was asked to verify, against zlib's crc32 over the same streams in place.

constexpr uint32_t VERIFY_STREAMS = 256;
constexpr uint32_t VERIFY_STREAM_BYTES = 256 * 1024;

const std::vector<uint8_t>& VerifyArchive() {
    static const std::vector<uint8_t> image = BuildArchive([](ArchiveMgr* mgr) {
        // A fixed seed gives the same contents on each run of the program.
        std::mt19937 random(9);
        std::vector<uint8_t> data(VERIFY_STREAM_BYTES);
        for (uint32_t id = 1; id <= VERIFY_STREAMS; ++id) {
            for (uint8_t& byte : data)
                byte = uint8_t(random());
            ArchiveMgrWriteStream(mgr, id, 0, data.data(), VERIFY_STREAM_BYTES, 0);
        }
        ArchiveMgrMarkForVerify(mgr);  // every open of it verifies
    });
    return image;
}

void Verify_Ours(benchmark::State& state) {
    MemDisk disk(VerifyArchive());
    disk.SetLogging(false);
    for (auto _ : state) {
        ArchiveMgr* mgr = nullptr;
        // An open that dropped streams would have less to do and look faster, so the record count
        // has to match for the time to stand.
        if (!disk.Open(false, &mgr) || mgr->m_dir.RecordCount() != VERIFY_STREAMS) {
            state.SkipWithError("verification lost files");
            break;
        }
        uint64_t end = 0;
        ArchiveMgrClose(mgr, &end);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * VERIFY_STREAMS * VERIFY_STREAM_BYTES);
}

void Verify_Peer(benchmark::State& state) {
    MemDisk disk(VerifyArchive());
    ArchiveMgr* mgr = nullptr;
    // Opened once, untimed, just to learn where each stream lies. The timed loop then touches only
    // the image's bytes, without callbacks or directory work.
    disk.Open(false, &mgr);
    std::vector<std::pair<uint64_t, uint32_t>> streams;
    for (uint32_t index = INDEX_FIRST_FILE; index < mgr->m_entryArray.Count(); ++index)
        streams.push_back({mgr->m_entryArray[index].offset, mgr->m_entryArray[index].size});
    uint64_t end = 0;
    ArchiveMgrClose(mgr, &end);
    const uint8_t* bytes = disk.Image().data();
    for (auto _ : state) {
        // Each stream gets its own checksum starting from 0, and DoNotOptimize keeps the unused
        // results from being compiled away.
        for (const auto& [offset, size] : streams)
            benchmark::DoNotOptimize(crc32(0, bytes + offset, uInt(size)));
    }
    // The same byte total as on the other side, so the two throughput figures compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * VERIFY_STREAMS * VERIFY_STREAM_BYTES);
}
BENCHMARK(Verify_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Verify_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
