// The compressor against zlib (raw deflate streams, so neither side pays for a checksum) on the
// same generated text-like and binary data. Prints compression ratios and the time ratios of the
// decoder to inflate and of the encoder to deflate levels 6 and 9.
#include "Base/Compress/Compress.h"
#include "Testing/SampleData.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds two 4 MiB inputs once, keeps their compressed forms beside them, and times coding and
// decoding on both sides. The inputs sit in a static list built on first use, so the corpus
// benchmarks and the closing summary read the same streams by index, 0 for text and 1 for binary.
// Timings reach the summary through the reporter, which files them under benchmark name plus
// arguments, so the strings looked up in PrintRatios have to match the registrations near the end.
// Size ratios come from the stored streams and need no timed run.
constexpr size_t CORPUS_BYTES = 4 << 20;

struct Corpus {
    const char* name;
    Bytes data;
    Bytes cmp;    // our stream
    Bytes zlib6;  // raw deflate, level 6
    Bytes zlib9;  // raw deflate, level 9
};

// Compresses in a single call, with stream setup and teardown included in the cost. The negative
// window bits ask zlib for a raw stream without header or trailer, and Inflate has to pass the
// same -15 to read it.
Bytes Deflate(const Bytes& data, int level) {
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after deflateInit2 because it depends on the stream's settings. A
    // buffer of that size lets one deflate call with Z_FINISH reach the end, so any other result
    // aborts.
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytes::value_type*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int result = deflate(&z, Z_FINISH);
    // total_out lives in the stream object and is read here to trim the buffer to the bytes
    // produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        std::abort();
    return out;
}

// The caller must size out to the decoded length beforehand, since the function neither grows nor
// trims it. A buffer too small for the data keeps inflate from returning Z_STREAM_END and aborts
// the program.
void Inflate(const Bytes& stream, Bytes* out) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytes::value_type*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        std::abort();
}

// With old given, the stream is coded against that data, and the decoder must then be handed the
// same bytes. Without it a null pointer and length 0 are passed.
Bytes Compress(const Bytes& data, const Bytes* old = nullptr) {
    Bytes out(data.size());
    // Goes in as the capacity of out, which equals the input size, and afterwards holds the length
    // that out is trimmed to.
    uint32_t bytes = uint32_t(out.size());
    CmpCompress(out.data(), &bytes, data.data(), uint32_t(data.size()), old ? old->data() : nullptr,
                old ? uint32_t(old->size()) : 0, 0);
    out.resize(bytes);
    return out;
}

Corpus MakeCorpus(const char* name, Bytes data) {
    // The data is moved into the struct first, so the calls below must read corpus.data; the
    // parameter no longer holds the input.
    Corpus corpus{name, std::move(data), {}, {}, {}};
    corpus.cmp = Compress(corpus.data);
    corpus.zlib6 = Deflate(corpus.data, 6);
    corpus.zlib9 = Deflate(corpus.data, 9);
    return corpus;
}

std::vector<Corpus>& Corpora() {
    // The static runs its initializer on the first call only. The corpus benchmarks call this
    // ahead of their timed loops, which keeps generation and the three compressions out of the
    // measurements.
    static std::vector<Corpus> s_corpora = [] {
        std::vector<Corpus> corpora;
        corpora.push_back(MakeCorpus("text", Testing::SampleText(CORPUS_BYTES, 1)));
        corpora.push_back(MakeCorpus("binary", Testing::SampleBinary(CORPUS_BYTES, 2)));
        return corpora;
    }();
    return s_corpora;
}

// Throughput counts uncompressed bytes for encoders and decoders alike, so their rates compare
// directly. The ratio is stream size over original size: 1 MiB for a 4 MiB corpus gives 0.25, and
// lower is better.
void SetCounters(benchmark::State& state, const Corpus& corpus, size_t streamBytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.data.size()));
    state.counters["ratio"] = double(streamBytes) / double(corpus.data.size());
}

void BM_CmpDecompress(benchmark::State& state) {
    const Corpus& corpus = Corpora()[state.range(0)];
    Bytes out(corpus.data.size());
    for (auto _ : state) {
        bool ok = CmpDecompress(out.data(), uint32_t(out.size()), corpus.cmp.data(),
                                uint32_t(corpus.cmp.size()), nullptr, 0);
        benchmark::DoNotOptimize(ok);
    }
    // The comparison waits until the loop is over so that it costs no measured time. It sees the
    // output of the last iteration.
    if (out != corpus.data)
        state.SkipWithError("decoded data differ");
    SetCounters(state, corpus, corpus.cmp.size());
}

void BM_ZlibInflate(benchmark::State& state) {
    const Corpus& corpus = Corpora()[state.range(0)];
    Bytes out(corpus.data.size());
    for (auto _ : state) {
        // Inflate timing uses the level 6 stream only. The buffer is allocated once outside the
        // loop, as in BM_CmpDecompress, so neither decoder is charged for it.
        Inflate(corpus.zlib6, &out);
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, corpus, corpus.zlib6.size());
}

void BM_CmpCompress(benchmark::State& state) {
    const Corpus& corpus = Corpora()[state.range(0)];
    size_t bytes = 0;
    for (auto _ : state)
        bytes = Compress(corpus.data).size();
    SetCounters(state, corpus, bytes);
}

void BM_ZlibDeflate(benchmark::State& state) {
    const Corpus& corpus = Corpora()[state.range(0)];
    size_t bytes = 0;
    for (auto _ : state)
        bytes = Deflate(corpus.data, int(state.range(1))).size();
    SetCounters(state, corpus, bytes);
}

// A later version of the text, coded against the earlier one (no zlib counterpart).
void BM_CmpDeltaDecompress(benchmark::State& state) {
    // These statics depend on one another in this order: the new version is derived from the old,
    // and the stream from both. Being static, they survive when the framework calls the function
    // again with another iteration count.
    static const Bytes s_old = Testing::SampleText(CORPUS_BYTES, 3);
    static const Bytes s_new = Testing::SampleNewVersion(s_old, 4, 40);
    static const Bytes s_stream = Compress(s_new, &s_old);
    Bytes out(s_new.size());
    for (auto _ : state) {
        bool ok = CmpDecompress(out.data(), uint32_t(out.size()), s_stream.data(), uint32_t(s_stream.size()),
                                s_old.data(), uint32_t(s_old.size()));
        benchmark::DoNotOptimize(ok);
    }
    if (out != s_new)
        state.SkipWithError("decoded data differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_new.size()));
    state.counters["ratio"] = double(s_stream.size()) / double(s_new.size());
}

// Many small files, as an installation's placeholders and tables are: the fixed cost of each call
// shows here rather than the throughput.
const std::vector<Bytes>& SmallFiles() {
    // Sizes follow a fixed pattern from 24 bytes to at most 4023. File 0 has 24 bytes, file 41 has
    // 24 + 3977 = 4001, and file 42 wraps to 24 + 74 = 98. The seed changes with the index, so the
    // contents are generated separately.
    static const std::vector<Bytes> s_files = [] {
        std::vector<Bytes> files;
        for (uint64_t i = 0; i < 256; ++i)
            files.push_back(Testing::SampleText(size_t(24 + (i * 97) % 4000), 100 + i));
        return files;
    }();
    return s_files;
}

void BM_CmpCompressSmall(benchmark::State& state) {
    for (auto _ : state)
        for (const Bytes& file : SmallFiles())
            benchmark::DoNotOptimize(Compress(file).size());
}

void BM_ZlibDeflateSmall(benchmark::State& state) {
    for (auto _ : state)
        for (const Bytes& file : SmallFiles())
            benchmark::DoNotOptimize(Deflate(file, 6).size());
}

// Files of 1 to 64 KiB of short numbered records, as the download benchmark stores them: the
// compressor's cost per stored file.
const std::vector<Bytes>& RecordFiles() {
    static const std::vector<Bytes> s_files = [] {
        std::vector<Bytes> files;
        // The fixed seed yields the same 200 files in every run, which keeps timings comparable
        // between runs.
        std::mt19937 random(5);
        for (uint32_t i = 0; i < 200; ++i) {
            // The remainder lies in 0 to 64512, so the size runs from 1024 to 65536 inclusive.
            const uint32_t size = 1024 + random() % (63 * 1024 + 1);
            std::string s;
            while (s.size() < size)
                s += "record " + std::to_string(random() % 4099) + " of payload " + std::to_string(i) + "; ";
            // The loop above stops at or past the wanted size, so this cut may fall in the middle
            // of a record.
            files.emplace_back(s.begin(), s.begin() + size);
        }
        return files;
    }();
    return s_files;
}

void BM_CmpCompressRecords(benchmark::State& state) {
    for (auto _ : state)
        for (const Bytes& file : RecordFiles())
            benchmark::DoNotOptimize(Compress(file).size());
}

void BM_ZlibDeflateRecords(benchmark::State& state) {
    for (auto _ : state)
        for (const Bytes& file : RecordFiles())
            benchmark::DoNotOptimize(Deflate(file, int(state.range(0))).size());
}

// Continues the chain that BENCHMARK starts. The arguments 0 and 1 index Corpora() and become the
// "/0" and "/1" in the names the summary looks up.
#define CORPUS_ARGS ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CmpDecompress) CORPUS_ARGS;
BENCHMARK(BM_ZlibInflate) CORPUS_ARGS;
BENCHMARK(BM_CmpCompress) CORPUS_ARGS;
// Registers four runs, with the corpus first and the level second, for example
// "BM_ZlibDeflate/0/6". The order matters to state.range and to the summary's lookup.
BENCHMARK(BM_ZlibDeflate)->ArgsProduct({{0, 1}, {6, 9}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDeltaDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompressSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompressRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateRecords)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // The key is built from function name and arguments alone, leaving out other parts of the full
    // run name such as the repetition count. Once an aggregate has been seen, later single runs no
    // longer overwrite the entry: repetitions of 4, 5 and 9 ms followed by their mean leave 6.
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean stands for the benchmark, else its single run.
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                m_seconds[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations && !m_means.count(name))
                m_seconds[name] = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate)
                m_means.insert(name);
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\n");
        for (size_t c = 0; c < Corpora().size(); ++c) {
            std::string arg = "/" + std::to_string(c);
            // Gives 0 when either side was not run, for instance under a name filter. The stored
            // times are in each benchmark's own unit, so both sides of a pair must be registered
            // with the same one.
            auto ratio = [&](const std::string& ours, const std::string& theirs) {
                auto a = m_seconds.find(ours);
                auto b = m_seconds.find(theirs);
                return a == m_seconds.end() || b == m_seconds.end() ? 0.0 : a->second / b->second;
            };
            const Corpus& corpus = Corpora()[c];
            double size = double(corpus.data.size());
            std::printf("%-7s size ratio: ours %.4f, zlib-6 %.4f, zlib-9 %.4f\n", corpus.name,
                        double(corpus.cmp.size()) / size, double(corpus.zlib6.size()) / size,
                        double(corpus.zlib9.size()) / size);
            std::printf(
                "%-7s time ratio: decode/inflate %.2fx, encode/deflate-6 %.2fx, encode/deflate-9 %.2fx\n",
                corpus.name, ratio("BM_CmpDecompress" + arg, "BM_ZlibInflate" + arg),
                ratio("BM_CmpCompress" + arg, "BM_ZlibDeflate" + arg + "/6"),
                ratio("BM_CmpCompress" + arg, "BM_ZlibDeflate" + arg + "/9"));
        }
        const auto small = m_seconds.find("BM_CmpCompressSmall");
        const auto smallPeer = m_seconds.find("BM_ZlibDeflateSmall");
        if (small != m_seconds.end() && smallPeer != m_seconds.end())
            std::printf("small files time ratio: encode/deflate-6 %.2fx\n",
                        small->second / smallPeer->second);
        const auto records = m_seconds.find("BM_CmpCompressRecords");
        // Both lines divide the same compressor time, once by deflate level 1 and once by level 6.
        // A missing partner drops the line instead of printing 0.
        for (const char* level : {"1", "6"}) {
            const auto peer = m_seconds.find(std::string("BM_ZlibDeflateRecords/") + level);
            if (records != m_seconds.end() && peer != m_seconds.end())
                std::printf("record files time ratio: encode/deflate-%s %.2fx\n", level,
                            records->second / peer->second);
        }
    }

private:
    std::map<std::string, double>
        m_seconds;  // CPU time per iteration (steadier than wall time on a busy machine)
    // Names for which an aggregate has been reported; their entry in m_seconds is closed to single
    // runs.
    std::set<std::string> m_means;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, because ReportRuns fills the times that this reads.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
