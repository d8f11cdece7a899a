#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/Compress.h"
#include "Base/Compress/Tests/CmpTestStream.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Random.h"
#include "Testing/SampleData.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Compresses into a buffer of exactly the source's size.
Bytes Compress(const Bytes& source, const Bytes& old = {}) {
    Bytes output(source.size());
    uint32_t outputBytes = uint32_t(output.size());
    CmpCompress(output.data(), &outputBytes, source.data(), uint32_t(source.size()),
                old.empty() ? nullptr : old.data(), uint32_t(old.size()), 0);
    EXPECT_LE(outputBytes, source.size());
    output.resize(outputBytes);
    return output;
}

// Compresses, checks the stream decodes back to the source, returns the stream.
Bytes RoundTrip(const Bytes& source, const Bytes& old = {}) {
    Bytes stream = Compress(source, old);
    Bytes out(source.size());
    EXPECT_TRUE(CmpDecompress(out.data(), uint32_t(out.size()), stream.data(), uint32_t(stream.size()),
                              old.empty() ? nullptr : old.data(), uint32_t(old.size())));
    EXPECT_TRUE(out == source);
    return stream;
}

// The top nibble of the first little-endian word.
uint32_t Method(const Bytes& stream) {
    return stream.size() < 4 ? 0 : stream[3] >> 4;
}

Bytes DistinctBytes() {
    Bytes data(64);
    for (uint32_t i = 0; i < 64; ++i)
        data[i] = uint8_t(i * 37 + 11);
    return data;
}

TEST(CmpCompress, TinyInputsGiveTheExactStreams) {
    EXPECT_EQ(g_cmpSixtyFourA, Compress(Bytes(64, 'a')));
    Bytes same = DistinctBytes();
    EXPECT_EQ(g_cmpSameAsOld, Compress(same, same));
}

TEST(CmpCompress, SourcesUnderFourBytesAndIncompressibleDataStayRaw) {
    for (uint32_t bytes = 0; bytes < 4; ++bytes) {
        Bytes source(bytes, 'z');
        EXPECT_EQ(source, Compress(source));
    }
    Bytes noise = Testing::SampleRandomBytes(20000, 7);
    EXPECT_EQ(noise, RoundTrip(noise));
}

TEST(CmpCompress, OutputIsKeptOnlyWhenItSavesFourBytes) {
    // Runs of one byte cost about the same whatever their length, so short ones are stored raw.
    bool sawRaw = false, sawCompressed = false;
    for (uint32_t bytes = 4; bytes < 100; ++bytes) {
        Bytes source(bytes, 'r');
        Bytes stream = RoundTrip(source);
        if (stream.size() == bytes) {
            sawRaw = true;
            EXPECT_EQ(source, stream);
        } else {
            sawCompressed = true;
            EXPECT_LE(stream.size() + 4, bytes);
            EXPECT_EQ(0u, stream.size() % 4);
        }
    }
    EXPECT_TRUE(sawRaw);
    EXPECT_TRUE(sawCompressed);
}

TEST(CmpCompress, RoundTripsTextBinaryAndRuns) {
    struct Case {
        const char* name;
        Bytes data;
        double maxRatio;
    };
    Bytes mixed = Testing::SampleText(50000, 3);
    Bytes binary = Testing::SampleBinary(50000, 4);
    mixed.insert(mixed.end(), binary.begin(), binary.end());
    Bytes far(70000);
    for (size_t i = 0; i < far.size(); ++i)  // repeats at exactly the window's reach and just past it
        far[i] = i < 32768 ? uint8_t(Testing::SampleRandom(i).Next()) : far[i - (i < 50000 ? 32768 : 32769)];
    const Case cases[] = {
        {"small text", Testing::SampleText(300, 1), 1.0},
        {"text over many blocks", Testing::SampleText(400000, 2), 0.45},
        {"binary records", Testing::SampleBinary(200000, 5), 0.6},
        {"text then binary", mixed, 0.6},
        {"a megabyte of zeros", Bytes(1 << 20, 0), 0.01},
        {"repeats at the window's edge", far, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = RoundTrip(c.data);
        EXPECT_LE(double(stream.size()), c.maxRatio * double(c.data.size()));
    }
}

// The exact streams for text, binary, runs ending at the longest match and repeats at the
// window's reach, alone and against old data: the match finder may get faster, never different.
TEST(CmpCompress, StreamsArePinned) {
    Bytes far(70000);
    for (size_t i = 0; i < far.size(); ++i)
        far[i] = i < 32768 ? uint8_t(Testing::SampleRandom(i).Next()) : far[i - (i < 50000 ? 32768 : 32769)];
    Bytes runs;
    for (uint32_t length : {257u, 258u, 259u, 3u, 516u, 4u})
        runs.insert(runs.end(), length, uint8_t('a' + length % 7));
    const Bytes old = Testing::SampleText(120000, 1);
    const Bytes oldBinary = Testing::SampleBinary(120000, 2);
    struct Case {
        const char* name;
        Bytes data;
        Bytes old;
        uint32_t bytes;
        uint32_t crc;
    };
    const Case cases[] = {
        {"short text", Testing::SampleText(1000, 21), {}, 512, 0x67CD3C20},
        {"text over many blocks", Testing::SampleText(400000, 2), {}, 118712, 0x25FD3D00},
        // Its last block's literal table had the all-zero code on a literal, and was rebuilt.
        {"binary records", Testing::SampleBinary(200000, 5), {}, 74540, 0x1142D8D2},
        {"repeats at the window's edge", far, {}, 53068, 0xF7F94EF2},
        {"runs around the longest match", runs, {}, 44, 0xEEEBECA0},
        {"new text against the old", Testing::SampleNewVersion(old, 77), old, 7620, 0x0D2DEB18},
        {"new binary against the old", Testing::SampleNewVersion(oldBinary, 154), oldBinary, 10584,
         0xA0CD809A},
    };
    for (const Case& c : cases) {
        const Bytes stream = RoundTrip(c.data, c.old);
        EXPECT_EQ(c.bytes, stream.size()) << c.name;
        EXPECT_EQ(c.crc, Crc32(0, stream.data(), stream.size())) << c.name;
    }
}

// The fast walks (over lists below the key table's first growth step, narrowed chains from there)
// against the plain one that visits every candidate: small alphabets give long chains that reach
// the walk's stopping points, the sizes cross the window, the block units and the key table's
// growth steps, and the sources start at every alignment. Inputs below the first growth step follow
// each other in one thread, so each one meets the tables the one before left behind.
TEST(CmpCompress, NarrowedWalkEqualsThePlainWalk) {
    auto smallAlphabet = [](size_t bytes, uint32_t letters, uint64_t seed) {
        Testing::SampleRandom random(seed);
        Bytes data(bytes);
        for (uint8_t& b : data)
            b = uint8_t('a' + random.Next() % letters);
        return data;
    };
    // Phrases repeated with small changes: long matches, so the walk stops early at 64, 128, 192.
    auto phrases = [](size_t bytes, uint64_t seed) {
        Testing::SampleRandom random(seed);
        Bytes data;
        while (data.size() < bytes) {
            uint32_t phrase = uint32_t(random.Next() % 8);
            for (uint32_t i = 0; i < 40 && data.size() < bytes; ++i)
                data.push_back(uint8_t(phrase * 7 + i % (3 + phrase) + (random.Next() % 97 == 0)));
        }
        return data;
    };
    // Words that share a prefix of every length with a few stems: matches of each length from 3 to
    // 11, each beaten by one a byte longer further back.
    auto stems = [](size_t bytes, uint64_t seed) {
        Testing::SampleRandom random(seed);
        Bytes data;
        while (data.size() < bytes) {
            const uint32_t stem = uint32_t(random.Next() % 3), shared = uint32_t(3 + random.Next() % 9);
            for (uint32_t i = 0; i < 12; ++i)
                data.push_back(uint8_t(i < shared ? 'a' + 5 * stem + i : random.Next() % 251));
        }
        data.resize(bytes);
        return data;
    };
    struct Case {
        const char* name;
        Bytes data;
        Bytes old;
    };
    // Short numbered records, as downloaded tables are: long chains whose candidates mostly share
    // their first eight bytes.
    auto records = [](size_t bytes, uint64_t seed) {
        Testing::SampleRandom random(seed);
        std::string s;
        while (s.size() < bytes)
            s += "record " + std::to_string(random.Next() % 4099) + " of payload " + std::to_string(seed) +
                 "; ";
        return Bytes(s.begin(), s.begin() + ptrdiff_t(bytes));
    };
    // Runs of one byte, of any length up to past the longest match.
    auto runs = [](size_t bytes, uint64_t seed) {
        Testing::SampleRandom random(seed);
        Bytes data;
        while (data.size() < bytes)
            data.insert(data.end(), std::min<size_t>(1 + random.Next() % 300, bytes - data.size()),
                        uint8_t(random.Next() % 4));
        return data;
    };
    std::vector<Case> cases;
    for (size_t bytes : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 64u, 259u})
        cases.push_back({"tiny", smallAlphabet(bytes, 2, bytes), {}});
    for (size_t bytes : {1024u, 40000u, 65536u, 32767u, 32768u, 32769u, 32772u})
        cases.push_back({"records", records(bytes, bytes), {}});
    for (size_t bytes : {4095u, 4096u, 4097u, 65536u, 65537u})
        cases.push_back({"sixteen letters", smallAlphabet(bytes, 16, bytes + 1), {}});
    for (size_t bytes : {3000u, 32769u, 100000u})
        cases.push_back({"runs", runs(bytes, bytes), {}});
    cases.push_back({"text", Testing::SampleText(300000, 9), {}});
    cases.push_back({"binary", Testing::SampleBinary(270000, 10), {}});
    cases.push_back({"two letters", smallAlphabet(140000, 2, 11), {}});
    cases.push_back({"small text", Testing::SampleText(250000, 19), {}});
    cases.push_back({"small phrases", phrases(65536, 20), {}});
    cases.push_back({"two letters again", smallAlphabet(70000, 2, 21), {}});
    cases.push_back({"five letters", smallAlphabet(262144, 5, 12), {}});
    cases.push_back({"phrases", phrases(524289, 13), {}});
    cases.push_back({"stems", stems(1100000, 18), {}});
    // Below the first growth step, where the search steps along eight-byte keys past a match of
    // seven bytes: matches of exactly seven bytes beaten by ones of eight and more further back.
    for (size_t bytes : {2000u, 40000u, 65536u})
        cases.push_back({"small stems", stems(bytes, bytes + 30), {}});
    cases.push_back({"random", Testing::SampleRandomBytes(100000, 14), {}});
    // Many three-byte strings under one hash: candidates that agree at best's end but not at the
    // start are measured and turned away.
    cases.push_back({"small random", Testing::SampleRandomBytes(60000, 24), {}});
    cases.push_back({"four letters", smallAlphabet(1100000, 4, 15), {}});
    for (size_t bytes : {262143u, 262144u})
        cases.push_back({"records at the first growth step", records(bytes, bytes), {}});
    // Every hash has a list, each of a few positions, both lengths' parity below the step.
    for (size_t bytes : {262142u, 262143u})
        cases.push_back({"random below the first growth step", Testing::SampleRandomBytes(bytes, bytes), {}});
    cases.push_back({"records after large ones", records(20000, 23), {}});
    const Bytes old = Testing::SampleText(200000, 16);
    cases.push_back({"against old text", Testing::SampleNewVersion(old, 17), old});
    for (const Case& c : cases) {
        for (size_t shift : {0u, 1u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << c.data.size() << " bytes from +" << shift);
            Bytes source(c.data.size() + shift);
            std::copy(c.data.begin(), c.data.end(), source.begin() + ptrdiff_t(shift));
            Bytes streams[2];
            for (bool plain : {false, true}) {
                Bytes& out = streams[plain];
                out.resize(c.data.size() + 1);
                uint32_t outBytes = uint32_t(c.data.size());
                CmpCompressWalk(out.data() + 1, &outBytes, source.data() + shift, uint32_t(c.data.size()),
                                c.old.empty() ? nullptr : c.old.data(), uint32_t(c.old.size()), 0, plain);
                out.resize(outBytes + 1);
            }
            EXPECT_TRUE(streams[0] == streams[1]);
            if (c.data.size() > 100000)
                break;  // the large ones once
        }
    }
}

// Small files end in their only block, whose all-zero code is often a literal: the end marking
// then tries every length code as the rarest symbol. Sizes from a few bytes to a few thousand, of
// text, records, binary and new versions against old ones, give the stream the reference form gives.
TEST(CmpCompress, SmallFilesEndMarkedAsTheReferenceFormMarksThem) {
    for (uint32_t i = 0; i < 400; ++i) {
        const size_t bytes = 4 + (i * 97) % 4000;
        Bytes data, old;
        switch (i % 4) {
            case 0:
                data = Testing::SampleText(bytes, 100 + i);
                break;
            case 1:
                data = Testing::SampleBinary(bytes, 100 + i);
                break;
            case 2:
                data = Testing::SampleRandomBytes(bytes, 100 + i);
                break;
            default:
                old = Testing::SampleText(bytes, 100 + i);
                data = Testing::SampleNewVersion(old, 200 + i);
        }
        Bytes streams[2];
        for (bool plain : {false, true}) {
            Bytes& out = streams[plain];
            out.resize(data.size());
            uint32_t outBytes = uint32_t(data.size());
            CmpCompressWalk(out.data(), &outBytes, data.data(), uint32_t(data.size()),
                            old.empty() ? nullptr : old.data(), uint32_t(old.size()), 0, plain);
            out.resize(outBytes);
        }
        ASSERT_TRUE(streams[0] == streams[1]) << "file " << i << ", " << data.size() << " bytes";
    }
}

// The thread keeps the encoder's tables between calls: whatever came before, in whichever order,
// each input gives the stream that tables allocated afresh give (the plain walk's).
TEST(CmpCompress, TablesKeptBetweenCallsLeaveNoTrace) {
    struct Case {
        const char* name;
        Bytes data;
        Bytes old;
    };
    const Bytes oldText = Testing::SampleText(400000, 31);
    std::vector<Case> cases;
    cases.push_back({"small text", Testing::SampleText(3000, 32), {}});
    cases.push_back({"large text", Testing::SampleText(1100000, 33), {}});
    cases.push_back({"small binary", Testing::SampleBinary(20000, 34), {}});
    cases.push_back({"new version", Testing::SampleNewVersion(oldText, 35), oldText});
    cases.push_back({"mid text", Testing::SampleText(300000, 36), {}});
    cases.push_back({"small new version", Testing::SampleText(9000, 37), Testing::SampleText(9500, 37)});
    cases.push_back({"random", Testing::SampleRandomBytes(70000, 38), {}});
    auto plainStream = [](const Case& c) {
        Bytes out(c.data.size());
        uint32_t outBytes = uint32_t(out.size());
        CmpCompressWalk(out.data(), &outBytes, c.data.data(), uint32_t(c.data.size()),
                        c.old.empty() ? nullptr : c.old.data(), uint32_t(c.old.size()), 0, true);
        out.resize(outBytes);
        return out;
    };
    std::vector<Bytes> expected;
    for (const Case& c : cases)
        expected.push_back(plainStream(c));
    std::vector<size_t> order;
    for (size_t i = 0; i < cases.size(); ++i)
        order.push_back(i);
    for (size_t i = cases.size(); i-- > 0;)
        order.push_back(i);
    order.push_back(1);
    order.push_back(1);
    for (size_t i : order) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(Compress(cases[i].data, cases[i].old) == expected[i]);
    }
}

TEST(CmpCompress, NewVersionsCompressAgainstTheOld) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        Bytes old = seed % 2 ? Testing::SampleText(120000, seed) : Testing::SampleBinary(120000, seed);
        Bytes fresh = Testing::SampleNewVersion(old, seed * 77);
        Bytes alone = RoundTrip(fresh);
        Bytes delta = RoundTrip(fresh, old);
        EXPECT_EQ(0u, Method(alone));
        EXPECT_EQ(1u, Method(delta));
        EXPECT_LT(delta.size() * 4, alone.size());
    }
    // Unrelated old data costs little and still decodes.
    Bytes text = Testing::SampleText(30000, 9);
    Bytes unrelated = Testing::SampleBinary(30000, 9);
    Bytes delta = RoundTrip(text, unrelated);
    EXPECT_EQ(1u, Method(delta));
    EXPECT_LE(delta.size(), Compress(text).size() * 11 / 10);
}

TEST(CmpCompress, OldDataOfOtherSizeIsIgnored) {
    Bytes source = Testing::SampleText(10000, 11);
    for (size_t oldBytes : {4999u, 20001u}) {
        Bytes old = Testing::SampleText(oldBytes, 11);
        Bytes stream = RoundTrip(source, old);
        EXPECT_EQ(0u, Method(stream));
    }
    for (size_t oldBytes : {5000u, 20000u})
        EXPECT_EQ(1u, Method(RoundTrip(source, Testing::SampleText(oldBytes, 11))));
}

TEST(CmpCompress, BlockEndsAtItsLimitOrWhenMatchesGrowDense) {
    struct Case {
        uint32_t symbols, matches, checked;
        bool ends;
        uint32_t checkedAfter;
    };
    const Case cases[] = {
        {4096, 2559, 0, false, 2559},      // 2m = 5118
        {4096, 2560, 0, true, 0},          // 2m = 5120
        {8192, 3000, 1000, false, 3000},   // 6000 - 1000 = 5000
        {8192, 3060, 1000, true, 1000},    // 6120 - 1000
        {65536, 0, 0, true, 0},            // the limit
        {61440, 2000, 1999, false, 2000},  // sparse matches never end it early
    };
    for (const Case& c : cases) {
        uint32_t checked = c.checked;
        EXPECT_EQ(c.ends, CmpBlockEnds(c.symbols, c.matches, &checked)) << c.symbols << " " << c.matches;
        EXPECT_EQ(c.checkedAfter, checked);
    }
}

uint32_t MaxLength(const std::vector<uint8_t>& lengths) {
    return *std::max_element(lengths.begin(), lengths.end());
}

CmpCodeShape Shape(const std::vector<uint8_t>& lengths) {
    uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
    for (uint8_t len : lengths)
        counts[len]++;
    counts[0] = 0;
    return CmpCheckCodeShape(counts);
}

TEST(CmpHuffman, LengthsFollowFrequencies) {
    const uint32_t freqs[] = {5, 9, 12, 13, 16, 45};
    std::vector<uint8_t> lengths(6);
    CmpHuffmanLengths(freqs, 6, lengths.data());
    EXPECT_EQ((std::vector<uint8_t>{4, 4, 3, 3, 3, 1}), lengths);

    const uint32_t one[] = {0, 0, 7, 0};
    CmpHuffmanLengths(one, 4, lengths.data());
    EXPECT_EQ(0u, MaxLength(std::vector<uint8_t>(lengths.begin(), lengths.begin() + 4)));

    // Equal frequencies: the lower symbols take the shorter lengths.
    const uint32_t even[] = {1, 1, 1};
    CmpHuffmanLengths(even, 3, lengths.data());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 2}), std::vector<uint8_t>(lengths.begin(), lengths.begin() + 3));
}

// The sorted order gives the lengths the insertion order gives: tables of every size up to the
// largest alphabet, with unused symbols, runs of equal frequencies (where the symbol decides the
// order), frequencies near the 32-bit top, one-symbol tables and trees deep enough to be limited.
TEST(CmpHuffman, SortedOrderGivesThePlainLengths) {
    CRandom random(31);
    for (uint32_t round = 0; round < 3000; ++round) {
        const uint32_t count = round < CMP_MAX_ALPHABET ? round + 1 : random.Range(1, CMP_MAX_ALPHABET);
        std::vector<uint32_t> freqs(count);
        const uint32_t kind = round % 5;
        for (uint32_t s = 0; s < count; ++s) {
            switch (kind) {
                case 0:  // sparse, small, many ties
                    freqs[s] = random.Range(0, 3) ? 0 : random.Range(1, 4);
                    break;
                case 1:  // wide spread
                    freqs[s] = random.Range(0, 9) ? random.Unsigned() >> random.Range(0, 31) : 0;
                    break;
                case 2:  // near the top
                    freqs[s] = UINT32_MAX / CMP_MAX_ALPHABET - random.Range(0, 7);
                    break;
                case 3:  // doubled counts with one rare symbol, as the end marking builds them
                    freqs[s] = 2 * random.Range(0, 40);
                    break;
                default:  // growing fast: deep trees
                    freqs[s] = s < 40 ? (s < 2 ? 1 : freqs[s - 1] + freqs[s - 2]) : random.Range(0, 1);
            }
        }
        if (kind == 3)
            freqs[random.Range(0, count - 1)] = 1;
        std::vector<uint8_t> fast(count + 1, 0xEE), plain(count + 1, 0xEE);
        CmpHuffmanLengths(freqs.data(), count, fast.data());
        CmpHuffmanLengthsPlain(freqs.data(), count, plain.data());
        ASSERT_EQ(plain, fast) << "round " << round << " count " << count;
    }
}

TEST(CmpHuffman, DeepTreesAreLimitedTo31BitsAndStayComplete) {
    // Fibonacci frequencies make a tree 39 levels deep.
    std::vector<uint32_t> freqs = {1, 1};
    while (freqs.size() < 40)
        freqs.push_back(freqs[freqs.size() - 1] + freqs[freqs.size() - 2]);
    std::vector<uint8_t> lengths(freqs.size());
    CmpHuffmanLengths(freqs.data(), uint32_t(freqs.size()), lengths.data());
    EXPECT_EQ(31u, MaxLength(lengths));
    EXPECT_EQ(CMP_CODE_COMPLETE, Shape(lengths));
    for (size_t s = 1; s < freqs.size(); ++s)
        EXPECT_LE(lengths[s], lengths[s - 1]);

    // One code at each level 1 to 32 and two at 33: two rounds at level 33 and 32 leave levels
    // 1-28 alone, empty 29, and put 2 codes at 30 and 4 at 31.
    uint32_t levels[MAX_POSSIBLE_BITS + 1] = {};
    for (uint32_t i = 1; i <= 32; ++i)
        levels[i] = 1;
    levels[33] = 2;
    CmpLimitLevels(levels);
    for (uint32_t i = 1; i <= 28; ++i)
        EXPECT_EQ(1u, levels[i]) << i;
    EXPECT_EQ(0u, levels[29]);
    EXPECT_EQ(2u, levels[30]);
    EXPECT_EQ(4u, levels[31]);
    for (uint32_t i = 32; i <= MAX_POSSIBLE_BITS; ++i)
        EXPECT_EQ(0u, levels[i]) << i;
}

TEST(CmpCompress, MisuseAsserts) {
    Bytes source(64, 'm'), output(64);
    uint32_t outputBytes = 64;
    EXPECT_ASSERT(CmpCompress(output.data(), &outputBytes, source.data(), 64, nullptr, 0, 1), "!flags");
    outputBytes = 63;
    EXPECT_ASSERT(CmpCompress(output.data(), &outputBytes, source.data(), 64, nullptr, 0, 0),
                  "*outputBytes >= sourceBytes");
    outputBytes = 64;
    EXPECT_ASSERT(CmpCompress(source.data() + 8, &outputBytes, source.data(), 56, nullptr, 0, 0),
                  "!CmpOverlaps(output, sourceBytes, source, sourceBytes)");
}

}  // namespace
