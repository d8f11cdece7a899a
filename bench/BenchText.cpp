// Decoding of coded texts whose strings are cached, frame by frame as the interface decodes them:
// decodes per second, and the heap allocations per decode once the caches are warm, counted by
// wrapping the C library's allocator (steady decoding must allocate nothing). No library decodes
// this format, so each shape is set against a plain loop doing the same work: the texts' strings
// in a vector, each placeholder replaced by its value in a std::u16string, numbers grouped and
// grammar tags resolved as the decoder does (the results are checked to be the decoder's), the
// result handed on. The plain loop still skips what the decoder must do beyond that: parse and
// check the coded string it is given, and unpack the string from the file's packed form.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Testing/StringFileWriter.h"
#include "Testing/TempArchive.h"
#include "bench/BenchCountingAlloc.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t STRINGS_PER_FILE = 1024;
constexpr uint32_t DECODES_PER_FRAME = 64;
constexpr uint32_t FRAME_MS = 16;
constexpr uint32_t BENCH_FILE_ID = 0x200;

uint64_t s_results;

void CountResult(uintptr_t, const char16_t*) {
    ++s_results;
}

void KeepResult(uintptr_t into, const char16_t* text) {
    *reinterpret_cast<std::u16string*>(into) = text;
}

void NoDownload(uint32_t) {}

// The file of strings both sides read: six texts like the interface's, over and over, packed.
const std::string& FileBytes() {
    static const std::string bytes = [] {
        const std::u16string texts[] = {
            u"You have %num1% [an] %str1%[s] left.",
            u"enchanted sword",
            u"[the] %str1% deals %num1% damage to %str2%.",
            u"[proper]Rurik",
            u"Quest complete: %str1%",
            u"Reward: %num1% gold, %num2% experience",
        };
        Testing::StringFileWriter writer;
        for (uint32_t i = 0; i < STRINGS_PER_FILE; ++i)
            writer.Add(Testing::StringRecordPackedAuto(texts[i % 6]));
        return writer.Bytes();
    }();
    return bytes;
}

// A property context with one English file of strings like the interface's in an archive, already
// read when the cache opens it, so the first frame reads it into the cache.
class CTextBench {
public:
    CTextBench() {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        if (!m_archive.Ok())
            std::abort();
        m_archive.Put(BENCH_FILE_ID, FileBytes());
        uint32_t error = 0;
        m_held = FileOpenById(BENCH_FILE_ID, FILE_OPEN_READ, &error);
        if (!m_held)
            std::abort();
        uint32_t bytes = 0;
        FileFreeData(m_held, FileReadAll(m_held, &bytes));
        TextUpdate(NoDownload, STRINGS_PER_FILE);
        char16_t path[3];
        TextFileMakeArchivePath(BENCH_FILE_ID, path);
        const char16_t* paths[] = {path};
        TextSetLanguageFiles(0, 1, paths);
    }
    ~CTextBench() {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        HandleClose(m_held);
    }

private:
    Testing::TempArchive m_archive;
    HFile m_held = nullptr;
    PropContext* m_context;
};

// Frames of decodes of the texts makeText builds. The interface keeps its coded texts and decodes
// them again as they change, so keep copies of buildsPerFrame texts and builds that many new ones
// each frame (the scratch pool keeps 16 buffers across frames).
template <class MakeText>
void RunFrames(benchmark::State& state, uint32_t buildsPerFrame, MakeText makeText) {
    CTextBench bench;
    std::vector<TArray<char16_t>> kept(DECODES_PER_FRAME);
    for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i) {
        CodedString text = makeText(i);
        kept[i].Assign(text, StrLen(text) + 1);
    }
    TextReleaseBuffers();
    uint32_t frameNumber = 0;
    auto frame = [&] {
        for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i) {
            CodedString text = i < buildsPerFrame ? makeText(frameNumber + i) : kept[i].Ptr();
            TextDecode(text, CountResult, i);
        }
        TextTick(FRAME_MS);
        TextReleaseBuffers();
        ++frameNumber;
    };
    // Warm up: the file is read and every buffer reaches its working size.
    for (int i = 0; i < 4; ++i)
        frame();
    s_results = 0;
    const uint64_t allocationsBefore = BenchAllocationCount();
    for (auto _ : state)
        frame();
    const uint64_t allocations = BenchAllocationCount() - allocationsBefore;
    const uint64_t decodes = uint64_t(state.iterations()) * DECODES_PER_FRAME;
    if (s_results != decodes)
        state.SkipWithError("a decode did not finish");
    state.SetItemsProcessed(int64_t(decodes));
    state.counters["allocs_per_decode"] = double(allocations) / double(decodes);
    state.counters["decodes_per_s"] = benchmark::Counter(double(decodes), benchmark::Counter::kIsRate);
}

CodedString SimpleText(uint32_t i) {
    return TextEncode(4 + 6 * (i % 8), TEXT_PARAM_LITERAL1, u"Rurik's Hoard", 0);
}

// Builds three coded strings (two nested) per text.
CodedString NestedText(uint32_t i) {
    return TextEncode(2 + 6 * (i % 8), TEXT_PARAM_CODED1, TextEncodeId(1), TEXT_PARAM_NUM1, 1000 + i,
                      TEXT_PARAM_CODED2, TextEncodeId(3), 0);
}

CodedString JoinedText(uint32_t i) {
    CodedString first = TextEncode(0, TEXT_PARAM_NUM1, i, TEXT_PARAM_CODED1, TextEncodeId(1), 0);
    return TextConcat(first, 5, TEXT_PARAM_NUM1, 250u, TEXT_PARAM_NUM2, 12000u, 0);
}

void BM_TextDecode_Simple(benchmark::State& state) {
    RunFrames(state, 0, SimpleText);
}
void BM_TextDecode_Nested(benchmark::State& state) {
    RunFrames(state, 0, NestedText);
}
void BM_TextDecode_Joined(benchmark::State& state) {
    RunFrames(state, 0, JoinedText);
}
// Sixteen texts built in each frame, within the scratch buffers the pool keeps.
void BM_TextBuildAndDecode_Simple(benchmark::State& state) {
    RunFrames(state, 16, SimpleText);
}
void BM_TextBuildAndDecode_Nested(benchmark::State& state) {
    RunFrames(state, 5, NestedText);
}

BENCHMARK(BM_TextDecode_Simple);
BENCHMARK(BM_TextDecode_Nested);
BENCHMARK(BM_TextDecode_Joined);
BENCHMARK(BM_TextBuildAndDecode_Simple);
BENCHMARK(BM_TextBuildAndDecode_Nested);

// ---- The plain loop ----

// Where each record of the file starts, made once before the clock.
const std::vector<size_t>& RecordOffsets() {
    static const std::vector<size_t> offsets = [] {
        std::vector<size_t> out;
        const std::string& bytes = FileBytes();
        for (size_t at = 0; at + Testing::STRING_RECORD_HEADER_BYTES <= bytes.size();) {
            out.push_back(at);
            at += uint8_t(bytes[at]) | size_t(uint8_t(bytes[at + 1])) << 8;
        }
        return out;
    }();
    return offsets;
}

// A record's text: 16-bit characters as they are, or codes of the record's width read lowest bit
// first, codes 1 to 31 standing for fixed characters, the others counted from the record's base.
std::u16string PlainUnpack(uint32_t index) {
    static const char16_t fixed[32] = {
        0,   '0', '1', '2', '3', '4', '5', '6', 's', 't',  'r', 'n', 'u', 'm', '(', ')',
        '[', ']', '<', '>', '%', '#', '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n',
    };
    const std::string& file = FileBytes();
    const auto* record = reinterpret_cast<const uint8_t*>(file.data() + RecordOffsets().at(index));
    const uint32_t size = record[0] | uint32_t(record[1]) << 8;
    const uint32_t base = record[2] | uint32_t(record[3]) << 8;
    const uint32_t bits = record[4];
    const uint8_t* payload = record + Testing::STRING_RECORD_HEADER_BYTES;
    const uint32_t payloadBytes = size - Testing::STRING_RECORD_HEADER_BYTES;
    std::u16string text;
    if (!base && bits == 16) {
        for (uint32_t i = 0; i + 1 < payloadBytes; i += 2)
            text += char16_t(payload[i] | payload[i + 1] << 8);
        return text;
    }
    for (uint32_t bit = 0; bit + bits <= payloadBytes * 8; bit += bits) {
        uint32_t code = 0;
        for (uint32_t k = 0; k < bits; ++k)
            code |= uint32_t((payload[(bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
        if (!code)
            break;
        text += code < 32 ? fixed[code] : char16_t(base + code - 32);
    }
    return text;
}

// Grouped by thousands, as the decoder writes numbers in English.
std::u16string PlainNumber(uint32_t value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof(digits), "%u", value);
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0)
            text += u',';
        text += char16_t(digits[i]);
    }
    return text;
}

bool PlainVowel(char16_t c) {
    for (char16_t v : std::u16string_view(u"aeiouAEIOU"))
        if (c == v)
            return true;
    return false;
}

// The grammar tags of these strings, resolved as the decoder resolves them in English: [the]
// before a name goes with the space after it, [proper] marks the name and writes nothing, [an]
// becomes "an" or "a" by the next word's first letter, [s] writes nothing after a count that is
// not marked plural.
void PlainTags(std::u16string* text) {
    std::u16string out;
    out.reserve(text->size());
    for (size_t i = 0; i < text->size();) {
        const char16_t c = (*text)[i];
        const size_t close = c == u'[' ? text->find(u']', i) : std::u16string::npos;
        if (close == std::u16string::npos) {
            out += c;
            ++i;
            continue;
        }
        const std::u16string_view tag(text->data() + i + 1, close - i - 1);
        i = close + 1;
        if (tag == u"the") {
            if (i < text->size() && (*text)[i] == u' ')
                ++i;
        } else if (tag == u"an") {
            const size_t word = text->find_first_not_of(u' ', i);
            out += word != std::u16string::npos && PlainVowel((*text)[word]) ? u"an" : u"a";
        }
    }
    *text = std::move(out);
}

void PlainReplace(std::u16string* text, const std::u16string& name, const std::u16string& value) {
    const size_t at = text->find(name);
    if (at != std::u16string::npos)
        text->replace(at, name.size(), value);
}

// A number of the coded string: words with the high bit set carry more digits.
uint32_t PlainReadNumber(const char16_t** at) {
    uint32_t value = 0;
    for (;;) {
        const char16_t word = *(*at)++;
        value = value * TEXT_NUMBER_BASE + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            return value;
    }
}

// The segments of a coded string up to its end word (TERM_FINAL outside, TERM_INTERMEDIATE for a
// nested one): each names a string and its values; segments joined by CONCAT_CODED follow one
// another in the text.
std::u16string PlainResolve(const char16_t** at) {
    std::u16string text;
    for (;;) {
        std::u16string segment = PlainUnpack(PlainReadNumber(at));
        while (**at >= WORD_VALUE_BASE) {
            const uint32_t kind = *(*at)++ - WORD_VALUE_BASE;
            std::u16string value;
            std::u16string name;
            if (kind >= TEXT_PARAM_LITERAL1 && kind <= TEXT_PARAM_LITERAL3) {
                for (; **at != TERM_INTERMEDIATE; ++*at) {
                    if (**at == u'\\')
                        ++*at;
                    value += **at;
                }
                ++*at;
                name = u"%str" + std::u16string(1, char16_t(u'1' + kind - TEXT_PARAM_LITERAL1)) + u"%";
            } else if (kind >= TEXT_PARAM_CODED1 && kind <= TEXT_PARAM_CODED3) {
                value = PlainResolve(at);
                name = u"%str" + std::u16string(1, char16_t(u'1' + kind - TEXT_PARAM_CODED1)) + u"%";
            } else {
                value = PlainNumber(PlainReadNumber(at));
                name = u"%num" + std::u16string(1, char16_t(u'1' + kind - TEXT_PARAM_NUM1)) + u"%";
            }
            PlainReplace(&segment, name, value);
        }
        text += segment;
        if (*(*at)++ != CONCAT_CODED)
            return text;
    }
}

// The text of a coded string with its values put in and its tags resolved, as the decoder's result
// (checked against it).
template <class MakeText>
void PlainFrames(benchmark::State& state, MakeText makeText) {
    auto fill = [](CodedString coded, std::u16string* text) {
        *text = PlainResolve(&coded);
        PlainTags(text);
    };
    // The coded strings are built before the clock, the same every frame, as the decoder's runs
    // that do not build keep theirs.
    CTextBench bench;
    std::vector<std::u16string> coded;
    for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i)
        coded.push_back(makeText(i));
    {
        // The plain loop writes what the decoder writes for the same texts.
        std::vector<std::u16string> decoded(DECODES_PER_FRAME);
        for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i)
            TextDecode(coded[i].c_str(), KeepResult, reinterpret_cast<uintptr_t>(&decoded[i]));
        TextTick(FRAME_MS);
        TextReleaseBuffers();
        std::u16string text;
        for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i) {
            fill(coded[i].c_str(), &text);
            if (text != decoded[i]) {
                state.SkipWithError("the plain loop writes another text than the decoder");
                return;
            }
        }
    }
    std::u16string text;
    for (auto _ : state) {
        for (uint32_t i = 0; i < DECODES_PER_FRAME; ++i) {
            fill(coded[i].c_str(), &text);
            CountResult(i, text.c_str());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DECODES_PER_FRAME);
}

void BM_TextDecode_Simple_Peer(benchmark::State& state) {
    PlainFrames(state, SimpleText);
}
void BM_TextDecode_Nested_Peer(benchmark::State& state) {
    PlainFrames(state, NestedText);
}
void BM_TextDecode_Joined_Peer(benchmark::State& state) {
    PlainFrames(state, JoinedText);
}

BENCHMARK(BM_TextDecode_Simple_Peer);
BENCHMARK(BM_TextDecode_Nested_Peer);
BENCHMARK(BM_TextDecode_Joined_Peer);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* shape : {"Simple", "Nested", "Joined"})
        reporter.PrintRatio(std::string("BM_TextDecode_") + shape,
                            std::string("BM_TextDecode_") + shape + "_Peer");
    benchmark::Shutdown();
    return 0;
}
