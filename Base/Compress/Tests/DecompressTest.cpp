#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/Compress.h"
#include "Base/Compress/Tests/CmpTestStream.h"

#include "Testing/SampleData.h"
#include "Testing/Testing.h"

#include <functional>
#include <string>
#include <vector>

namespace DecompressTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;

const char CORRUPT_LINE[] = "CmpDecompress(): corrupt data";

// Decodes into a buffer of exactly outputBytes, so that the sanitizer sees any stray write.
bool Decode(const Bytes& stream, uint32_t outputBytes, Bytes* output, const Bytes& old = {}) {
    output->assign(outputBytes, 0xCD);
    Bytes compressed(stream);
    return CmpDecompress(output->data(), outputBytes, compressed.data(), uint32_t(compressed.size()),
                         old.empty() ? nullptr : old.data(), uint32_t(old.size()));
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(CmpFormat, RunCodeIsTheCompleteCanonicalCodeOfTheFixedLengths) {
    uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
    uint32_t longest = 0;
    for (uint32_t v = 0; v < CMP_RUN_SYMBOLS; ++v) {
        ++counts[s_runCodeBits[v]];
        longest = std::max<uint32_t>(longest, s_runCodeBits[v]);
    }
    EXPECT_EQ(CMP_CODE_COMPLETE, CmpCheckCodeShape(counts));
    EXPECT_EQ(16u, longest);

    uint32_t codes[CMP_RUN_SYMBOLS] = {};
    CmpAssignCodes(s_runCodeBits, CMP_RUN_SYMBOLS, codes);
    EXPECT_EQ(0b111u, codes[0x08]);
    EXPECT_EQ(0b110u, codes[0x09]);
    EXPECT_EQ(0b101u, codes[0x0A]);
    EXPECT_EQ(0u, codes[0xFF]);  // the last of the longest codes is all zeros
}

TEST(CmpFormat, CanonicalCodesGiveOnesFirstAndLongerCodesSmallerValues) {
    // Lengths 2, 1, 3, 3: symbol 1 gets 1, symbol 0 gets 01, symbols 2 and 3 get 001 and 000.
    const uint8_t lengths[] = {2, 1, 3, 3};
    uint32_t codes[4] = {};
    CmpAssignCodes(lengths, 4, codes);
    EXPECT_EQ(0b1u, codes[1]);
    EXPECT_EQ(0b01u, codes[0]);
    EXPECT_EQ(0b001u, codes[2]);
    EXPECT_EQ(0b000u, codes[3]);
}

TEST(CmpFormat, LengthAndDistanceCodesAreDeflatesLowered) {
    const uint32_t deflateLength[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    const uint32_t deflateLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (uint32_t i = 0; i < 29; ++i) {
        EXPECT_EQ(deflateLength[i] - 3, CmpLengthBase(i)) << i;
        EXPECT_EQ(deflateLengthExtra[i], CmpLengthExtraBits(i)) << i;
    }
    const uint32_t deflateDistance[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    for (uint32_t k = 0; k < 30; ++k) {
        EXPECT_EQ(deflateDistance[k] - 1, CmpDistBase(k)) << k;
        EXPECT_EQ(k < 4 ? 0 : k / 2 - 1, CmpDistExtraBits(k)) << k;
    }
    // Delta magnitudes run on to code 61: below 2^31 with 29 extra bits.
    EXPECT_EQ(0x60000000u, CmpDistBase(61));
    EXPECT_EQ(29u, CmpDistExtraBits(61));
}

TEST(CmpDecompress, DecodesAStreamAssembledByHand) {
    Bytes out;
    ASSERT_TRUE(Decode(g_cmpSixtyFourA, 64, &out));
    EXPECT_EQ(Bytes(64, 'a'), out);
}

TEST(CmpDecompress, EqualSizesMeanRawData) {
    Bytes out;
    Bytes raw = Text("stored as is");
    ASSERT_TRUE(Decode(raw, uint32_t(raw.size()), &out));
    EXPECT_EQ(raw, out);
    // No bytes at all: nothing to copy, still success.
    EXPECT_TRUE(CmpDecompress(nullptr, 0, nullptr, 0, nullptr, 0));
}

TEST(CmpDecompress, BytesAfterTheLastWholeWordAreNeverRead) {
    Bytes stream = g_cmpSixtyFourA;
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFF});
    Bytes out;
    ASSERT_TRUE(Decode(stream, 64, &out));
    EXPECT_EQ(Bytes(64, 'a'), out);
}

TEST(CmpDecompress, AStreamNeedingBitsPastItsLastWordIsCorrupt) {
    // The last symbols would take the all-zero code of the longest length, so made-up zero words
    // would decode to plausible bytes: the call must not invent them.
    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW);
    std::vector<uint8_t> lengths(256);
    lengths['x'] = 1;
    lengths['y'] = 2;
    lengths['z'] = 2;  // z: 00
    s.Table(CmpTestStream::LIT, lengths);
    s.Table(CmpTestStream::DIST, {});
    s.BlockUnits(1);
    s.Symbol(CmpTestStream::LIT, 'x');
    s.Symbol(CmpTestStream::LIT, 'y');
    Bytes stream = s.Finish();
    Bytes out;
    CmpLogCapture log;
    EXPECT_FALSE(Decode(stream, 2 + 400, &out));
    EXPECT_EQ(1u, CountOf(log.Text(), CORRUPT_LINE));
}

Bytes EncoderStream(const Bytes& source, const Bytes& old = {}) {
    Bytes stream(source.size());
    uint32_t streamBytes = uint32_t(stream.size());
    CmpCompress(stream.data(), &streamBytes, source.data(), uint32_t(source.size()),
                old.empty() ? nullptr : old.data(), uint32_t(old.size()), 0);
    stream.resize(streamBytes);
    return stream;
}

TEST(CmpDecompress, CutStreamsAndWrongSizesFail) {
    // Encoder-made streams, window and delta, cut at their end or asked for another size: each
    // must fail rather than hand back a prefix or invented bytes.
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "row " + std::to_string(i * 7919 % 1000) + " of the table; ";
    const Bytes source = Text(text);
    Bytes old = source;
    for (size_t i = 0; i < old.size(); i += 9)
        old[i] ^= 0x20;
    struct Kind {
        const char* name;
        Bytes old;
    };
    for (const Kind& kind : {Kind{"window", {}}, Kind{"delta", old}}) {
        SCOPED_TRACE(kind.name);
        const Bytes stream = EncoderStream(source, kind.old);
        const uint32_t n = uint32_t(source.size());
        ASSERT_LT(stream.size(), n / 2);
        Bytes out;
        ASSERT_TRUE(Decode(stream, n, &out, kind.old));
        ASSERT_EQ(source, out);

        std::vector<size_t> cuts = {1, 2, 3, 4, 5, 6, 7, 8, stream.size() / 2};
        for (size_t cut : cuts) {
            SCOPED_TRACE("cut " + std::to_string(cut));
            CmpLogCapture log;
            Bytes part(stream.begin(), stream.end() - cut);
            EXPECT_FALSE(Decode(part, n, &out, kind.old));
            EXPECT_EQ(1u, CountOf(log.Text(), CORRUPT_LINE));
        }
        for (uint32_t size : {n - 1, n + 1, n / 2, 2 * n}) {
            SCOPED_TRACE("size " + std::to_string(size));
            CmpLogCapture log;
            EXPECT_FALSE(Decode(stream, size, &out, kind.old));
            EXPECT_EQ(1u, CountOf(log.Text(), CORRUPT_LINE));
        }
    }
}

TEST(CmpDecompress, EncoderStreamsAskedForOneByteMoreOrLessFail) {
    // Every length of each kind of data ends its stream on another padding and another last
    // symbol; asked for one byte more or one byte less, each stream must fail. Long sources end in
    // a block of many, and the delta kind on a table of delta lengths.
    const Bytes text = Testing::SampleText(160000, 31);
    const Bytes binary = Testing::SampleBinary(160000, 32);
    Bytes runs, letters;
    Testing::SampleRandom random(33);
    while (runs.size() < 160000)
        runs.insert(runs.end(), 1 + random.Below(40), uint8_t("ab\0\xff"[random.Below(4)]));
    while (letters.size() < 160000)
        letters.push_back(uint8_t("etaoinsrh"[random.Below(9)]));  // random, but of few byte values
    // Seven letters with no three in a row repeated (a de Bruijn sequence): no match at all, and
    // letters of near-equal counts whose last one often takes the all-zero code.
    Bytes noRepeats;
    std::function<void(uint32_t, uint32_t, uint8_t*)> deBruijn = [&](uint32_t t, uint32_t p, uint8_t* a) {
        if (t > 3) {
            if (3 % p == 0)
                for (uint32_t i = 1; i <= p; ++i)
                    noRepeats.push_back(uint8_t('a' + a[i]));
            return;
        }
        a[t] = a[t - p];
        deBruijn(t + 1, p, a);
        for (uint8_t c = uint8_t(a[t - p] + 1); c < 7; ++c) {
            a[t] = c;
            deBruijn(t + 1, t, a);
        }
    };
    uint8_t work[4] = {};
    deBruijn(1, 1, work);
    Bytes rows, words;  // short repeating phrases
    for (uint32_t i = 0; i < 400; ++i) {
        rows.push_back(uint8_t("a table of rows, "[i * 7 % 17]));
        words.push_back(uint8_t("the cat sat on the mat "[i * 5 % 23]));
    }
    const Bytes oldText = Testing::SampleNewVersion(text, 34);
    struct Kind {
        const char* name;
        const Bytes& data;
        const Bytes* old;
    };
    const Kind kinds[] = {
        {"text", text, nullptr},
        {"rows", rows, nullptr},
        {"words", words, nullptr},
        {"binary", binary, nullptr},
        {"runs", runs, nullptr},
        {"random letters", letters, nullptr},
        {"no repeats", noRepeats, nullptr},
        {"text against its old version", text, &oldText},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<uint32_t> lengths;
        for (uint32_t n = 24; n <= 340 && n <= kind.data.size(); n += 2)
            lengths.push_back(n);
        for (uint32_t n : {70001u, 160000u})
            if (n <= kind.data.size())
                lengths.push_back(n);
        uint32_t compressed = 0;
        for (uint32_t n : lengths) {
            SCOPED_TRACE("length " + std::to_string(n));
            const Bytes part(kind.data.begin(), kind.data.begin() + n);
            const Bytes old = kind.old ? Bytes(kind.old->begin(), kind.old->begin() + n) : Bytes();
            const Bytes stream = EncoderStream(part, old);
            if (stream.size() == n)
                continue;  // kept raw
            ++compressed;
            Bytes out;
            ASSERT_TRUE(Decode(stream, n, &out, old));
            ASSERT_EQ(part, out);
            CmpLogCapture log;
            EXPECT_FALSE(Decode(stream, n - 1, &out, old));
            EXPECT_FALSE(Decode(stream, n + 1, &out, old));
        }
        EXPECT_GT(compressed, 100u) << "too few compressed lengths to show anything";
    }
}

TEST(CmpDecompress, EveryEncoderStreamStillDecodes) {
    // The encoder pads its last word with zero bits at every fill, so every length of input
    // ends on a different padding; all must decode.
    Bytes source;
    for (uint32_t i = 0; i < 600; ++i)
        source.push_back(uint8_t("abcabdabe"[i % 9] + (i % 31 == 0)));
    uint32_t compressed = 0;
    for (uint32_t n = 1; n <= source.size(); ++n) {
        Bytes part(source.begin(), source.begin() + n);
        Bytes stream = EncoderStream(part);
        compressed += stream.size() < n;
        Bytes out;
        ASSERT_TRUE(Decode(stream, n, &out)) << n;
        ASSERT_EQ(part, out) << n;
    }
    EXPECT_GT(compressed, 500u);
}

TEST(CmpDecompress, TheDecodedSizeBoundHoldsForTheDensestStreams) {
    // Runs of one byte give the encoder's highest ratio; a hand-made block of single-symbol tables
    // (a match code of no bits) the format's.
    const Bytes zeros(4u << 20, 0);
    const Bytes stream = EncoderStream(zeros);
    ASSERT_LT(stream.size(), zeros.size());
    EXPECT_GE(CmpDecodedBytesMax(uint32_t(stream.size())), zeros.size());

    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW, 15);
    s.EvenTable(CmpTestStream::LIT, CMP_WINDOW_SYMBOLS, {CMP_WINDOW_SYMBOLS - 1});
    s.EvenTable(CmpTestStream::DIST, 1, {0});
    s.BlockUnits(16);
    const Bytes dense = s.Finish();
    const uint32_t out = 16 * CMP_BLOCK_UNIT * (255 + 16) + 1;
    EXPECT_GE(CmpDecodedBytesMax(uint32_t(dense.size())), out);
    EXPECT_LT(CmpDecodedBytesMax(100), uint64_t(1) << 30) << "a small payload never allows gigabytes";
}

TEST(CmpDecompress, OneSymbolTableTakesNoBitsAndBlocksHoldWholeUnits) {
    // Two blocks whose literal tables each hold a single symbol (the table's last): the first
    // block gives exactly 4096 bytes, the second the rest, and no symbol reads a bit.
    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW);
    s.Table(CmpTestStream::LIT, std::vector<uint8_t>('a' + 1));
    s.Table(CmpTestStream::DIST, {});
    s.BlockUnits(1);
    s.Table(CmpTestStream::LIT, std::vector<uint8_t>('b' + 1));
    s.Table(CmpTestStream::DIST, {});
    s.BlockUnits(16);
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), 5000, &out));
    Bytes expected(4096, 'a');
    expected.resize(5000, 'b');
    EXPECT_EQ(expected, out);
}

TEST(CmpDecompress, WindowMatchAtDistanceValueZeroRepeatsThePreviousByte) {
    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW);
    s.EvenTable(CmpTestStream::LIT, CMP_WINDOW_SYMBOLS, {'q', 256 + 7});  // length code 7: 10 bytes
    s.EvenTable(CmpTestStream::DIST, 1, {0});
    s.BlockUnits(1);
    s.Symbol(CmpTestStream::LIT, 'q');
    for (int i = 0; i < 10; ++i)
        s.WindowMatch(10, 0);
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), 101, &out));
    EXPECT_EQ(Bytes(101, 'q'), out);
}

TEST(CmpDecompress, EveryLengthAndTheFarthestDistanceDecode) {
    // Literals, then matches of each length 3 to 258 copying from the farthest the window allows
    // (value 32767). 227 codes of 8 bits and 58 of 9 bits fill the literal/length code space.
    std::vector<uint8_t> lengths(CMP_WINDOW_SYMBOLS, 8);
    for (uint32_t s = CMP_WINDOW_SYMBOLS - 58; s < CMP_WINDOW_SYMBOLS; ++s)
        lengths[s] = 9;
    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW);
    s.Table(CmpTestStream::LIT, lengths);
    std::vector<uint8_t> distLengths(32, 5);
    s.Table(CmpTestStream::DIST, distLengths);
    Bytes expected;
    for (uint32_t i = 0; i < 130 * 256; ++i)
        expected.push_back(uint8_t(i * 7 + i / 256));
    uint32_t symbols = 130 * 256 + 256;
    s.BlockUnits((symbols + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT);
    for (uint8_t byte : expected)
        s.Symbol(CmpTestStream::LIT, byte);
    for (uint32_t len = 3; len <= 258; ++len) {
        s.WindowMatch(len, 32767);
        size_t from = expected.size() - 32768;
        for (uint32_t i = 0; i < len; ++i)
            expected.push_back(expected[from + i]);
    }
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), uint32_t(expected.size()), &out));
    EXPECT_EQ(expected, out);
}

TEST(CmpDecompress, CodesUpTo31BitsDecode) {
    // Lengths 1, 2, ..., 30, 31, 31 over the literals 'A' to 'A' + 31.
    std::vector<uint8_t> lengths(256);
    for (uint32_t i = 0; i < 32; ++i)
        lengths['A' + i] = uint8_t(i < 31 ? i + 1 : 31);
    CmpTestStream s;
    s.Header(CMP_METHOD_WINDOW);
    s.Table(CmpTestStream::LIT, lengths);
    s.Table(CmpTestStream::DIST, {});
    s.BlockUnits(1);
    Bytes expected;
    std::vector<uint32_t> order = {31, 30, 29, 0, 12, 8, 9, 31, 20, 1};
    order.resize(400, 0);  // enough output to outgrow the stream
    for (uint32_t i : order) {
        s.Symbol(CmpTestStream::LIT, 'A' + i);
        expected.push_back(uint8_t('A' + i));
    }
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), uint32_t(expected.size()), &out));
    EXPECT_EQ(expected, out);
}

// The head of a method-1 stream of one block: 64 literal/length symbols of 6 bits (a few literals
// and every window and delta length code), window distance value 0 only, every delta offset code.
void DeltaBlock(CmpTestStream* s, uint32_t symbols) {
    s->Header(CMP_METHOD_DELTA);
    std::vector<uint32_t> lit = {'L', 'M', 'N', 'O', 'P', 'Q'};
    for (uint32_t i = 0; i < CMP_LENGTH_CODES; ++i) {
        lit.push_back(CMP_LITERALS + i);
        lit.push_back(CMP_WINDOW_SYMBOLS + i);
    }
    s->EvenTable(CmpTestStream::LIT, CMP_DELTA_SYMBOLS, lit);
    s->EvenTable(CmpTestStream::DIST, 1, {0});
    // 128 codes of 7 bits; the four past the alphabet are never used.
    s->Table(CmpTestStream::DELTA, std::vector<uint8_t>(128, 7));
    s->BlockUnits((symbols + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT);
}

Bytes OldData() {
    Bytes old(1000);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = uint8_t(i * 31 + (i >> 8));
    return old;
}

TEST(CmpDecompress, DeltaMatchMayEndExactlyAtTheOldDataEnd) {
    Bytes old = OldData();
    for (uint32_t past : {0u, 1u}) {
        CmpTestStream s;
        DeltaBlock(&s, 3);
        s.Symbol(CmpTestStream::LIT, 'L');  // P = 1
        s.DeltaMatch(10, int64_t(old.size()) - 10 - 1 + past);
        s.WindowMatch(258, 0);
        Bytes out;
        CmpLogCapture log;
        bool ok = Decode(s.Finish(), 11 + 258, &out, old);
        EXPECT_EQ(past == 0, ok);
        if (ok) {
            Bytes expected = {'L'};
            expected.insert(expected.end(), old.end() - 10, old.end());
            expected.resize(11 + 258, old.back());
            EXPECT_EQ(expected, out);
        }
        EXPECT_EQ(past, CountOf(log.Text(), CORRUPT_LINE));
    }
}

TEST(CmpDecompress, DeltaPositionRealignsOnlyOnNearbySources) {
    // P advances with every byte; a delta match whose source lies within B + 256 of the previous
    // one's moves P to its end, one farther away only advances P by its length.
    Bytes old = OldData();
    CmpTestStream s;
    DeltaBlock(&s, 7);
    s.Symbol(CmpTestStream::LIT, 'L');  // P = 1, Q = 0
    s.DeltaMatch(6, 499);               // S = 500, far from Q: P = 7, Q = 500
    s.DeltaMatch(6, 300);               // S = 307, near: P = 313, Q = 307
    s.DeltaMatch(6, -13);               // S = 300, near: P = 306, Q = 300
    s.DeltaMatch(6, 600);               // S = 906, far: P = 312, Q = 906
    s.DeltaMatch(6, -312);              // S = 0, far
    s.WindowMatch(258, 0);
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), 31 + 258, &out, old));
    Bytes expected = {'L'};
    for (uint32_t from : {500u, 307u, 300u, 906u, 0u})
        expected.insert(expected.end(), old.begin() + from, old.begin() + from + 6);
    expected.resize(31 + 258, old[5]);
    EXPECT_EQ(expected, out);
}

TEST(CmpDecompress, LengthAdjustsComeFromTheStream) {
    // Window adjust 7: length code 0 copies 8 bytes. Delta adjust 0: length code 0 copies 1 byte
    // and sources up to 256 bytes from the previous one count as near.
    Bytes old = OldData();
    CmpTestStream s;
    s.Header(CMP_METHOD_DELTA, 7, 0);
    s.EvenTable(CmpTestStream::LIT, CMP_DELTA_SYMBOLS, {'L', 'M', CMP_LITERALS, CMP_WINDOW_SYMBOLS});
    s.EvenTable(CmpTestStream::DIST, 1, {0});
    s.EvenTable(CmpTestStream::DELTA, CMP_DELTA_CODES, {1, 30, 32, 33});
    s.BlockUnits(1);
    s.Symbol(CmpTestStream::LIT, 'L');  // P = 1, Q = 0
    s.DeltaMatch(1, 256, 0);            // S = 257, far: P = 2, Q = 257
    s.DeltaMatch(1, 254, 0);            // S = 256, near: P = 257, Q = 256
    s.DeltaMatch(1, 0, 0);              // S = 257
    for (int i = 0; i < 12; ++i)
        s.WindowMatch(8, 0, 7);
    Bytes out;
    ASSERT_TRUE(Decode(s.Finish(), 4 + 96, &out, old));
    Bytes expected = {'L', old[257], old[256], old[257]};
    expected.resize(4 + 96, old[257]);
    EXPECT_EQ(expected, out);
}

struct CorruptCase {
    const char* name;
    std::function<void(CmpTestStream*)> build;
    uint32_t outputBytes;
    bool withOld;
};

const CorruptCase s_corruptCases[] = {
    {"method 2", [](CmpTestStream* s) { s->Header(2); }, 4096, false},
    {"method 15", [](CmpTestStream* s) { s->Header(15); }, 4096, false},
    {"stream ends before its output",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->Bits(0, 28);
     },
     4096, false},
    {"lookup in an empty table",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->Table(CmpTestStream::LIT, {});
         s->Table(CmpTestStream::DIST, {});
         s->BlockUnits(1);
     },
     4096, false},
    {"over-subscribed lengths",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->Table(CmpTestStream::LIT, {1, 1, 1});
     },
     4096, false},
    {"incomplete lengths",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->Table(CmpTestStream::LIT, {1, 0, 2});
     },
     4096, false},
    {"length run past symbol 0",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->Bits(3, 16);
         s->Run((7 << 5) | 2);  // 8 symbols of length 2
     },
     4096, false},
    {"literal/length symbol 285 in method 0",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->EvenTable(CmpTestStream::LIT, 286, {'a', 285});
         s->Table(CmpTestStream::DIST, {});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 'a');
         s->Symbol(CmpTestStream::LIT, 285);
     },
     4096, false},
    {"window distance code 30",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->EvenTable(CmpTestStream::LIT, CMP_WINDOW_SYMBOLS, {'a', 256});
         s->EvenTable(CmpTestStream::DIST, 31, {0, 30});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 'a');
         s->Symbol(CmpTestStream::LIT, 256);
         s->Symbol(CmpTestStream::DIST, 30);
     },
     4096, false},
    {"window distance reaches before the output",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->EvenTable(CmpTestStream::LIT, CMP_WINDOW_SYMBOLS, {'a', 256});
         s->EvenTable(CmpTestStream::DIST, 2, {0, 1});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 'a');
         s->WindowMatch(3, 1);
     },
     4096, false},
    {"window match longer than the output left",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_WINDOW);
         s->EvenTable(CmpTestStream::LIT, CMP_WINDOW_SYMBOLS, {'a', 256 + 28});
         s->EvenTable(CmpTestStream::DIST, 1, {0});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 'a');
         for (int i = 0; i < 3; ++i)
             s->WindowMatch(258, 0);
     },
     600, false},
    {"literal/length symbol 314 in method 1",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_DELTA);
         s->EvenTable(CmpTestStream::LIT, 315, {'a', 314});
         s->Table(CmpTestStream::DIST, {});
         s->Table(CmpTestStream::DELTA, {});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 314);
     },
     4096, true},
    {"delta offset code 124",
     [](CmpTestStream* s) {
         s->Header(CMP_METHOD_DELTA);
         s->EvenTable(CmpTestStream::LIT, CMP_DELTA_SYMBOLS, {'a', 285});
         s->Table(CmpTestStream::DIST, {});
         s->EvenTable(CmpTestStream::DELTA, 125, {0, 124});
         s->BlockUnits(1);
         s->Symbol(CmpTestStream::LIT, 285);
         s->Symbol(CmpTestStream::DELTA, 124);
     },
     4096, true},
    {"delta match without old data",
     [](CmpTestStream* s) {
         DeltaBlock(s, 1);
         s->DeltaMatch(6, 0);
     },
     4096, false},
    {"delta match whose end wraps around to within the old data",
     [](CmpTestStream* s) {
         DeltaBlock(s, 1);
         s->DeltaMatch(40, -16);  // S = 2^32 - 16: S + 40 wraps to 24
     },
     4096, true},
    {"delta match before the old data",
     [](CmpTestStream* s) {
         DeltaBlock(s, 2);
         s->Symbol(CmpTestStream::LIT, 'L');
         s->DeltaMatch(6, -2);
     },
     4096, true},
};

TEST(CmpDecompress, CorruptStreamsFailWithOneLogLine) {
    for (const CorruptCase& c : s_corruptCases) {
        SCOPED_TRACE(c.name);
        CmpTestStream s;
        c.build(&s);
        Bytes stream = s.Finish();
        ASSERT_LT(stream.size(), c.outputBytes);  // else it fails for its size alone
        Bytes out;
        CmpLogCapture log;
        EXPECT_FALSE(Decode(stream, c.outputBytes, &out, c.withOld ? OldData() : Bytes()));
        EXPECT_EQ(1u, CountOf(log.Text(), CORRUPT_LINE));
    }
}

TEST(CmpDecompress, StreamLongerThanItsOutputIsCorrupt) {
    // Never written by the encoder, but server data can claim it.
    Bytes stream = g_cmpSixtyFourA;
    Bytes out;
    CmpLogCapture log;
    EXPECT_FALSE(Decode(stream, uint32_t(stream.size() - 1), &out));
    EXPECT_EQ(1u, CountOf(log.Text(), CORRUPT_LINE));
}

TEST(CmpDecompress, DamagedStreamsStayInsideTheirBuffers) {
    // Every truncation and every single-bit flip of a real stream: either a clean failure or an
    // output of the right size (the exact-size buffers let the sanitizer catch any stray access).
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "the quick brown fox " + std::to_string(i * i) + " jumps over the lazy dog; ";
    Bytes source = Text(text);
    Bytes stream(source.size());
    uint32_t streamBytes = uint32_t(stream.size());
    CmpCompress(stream.data(), &streamBytes, source.data(), uint32_t(source.size()), nullptr, 0, 0);
    ASSERT_LT(streamBytes, source.size());
    stream.resize(streamBytes);

    CmpLogCapture log;
    Bytes out;
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        Bytes part(stream.begin(), stream.begin() + cut);
        Decode(part, uint32_t(source.size()), &out);
    }
    for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
        Bytes flipped = stream;
        flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
        Decode(flipped, uint32_t(source.size()), &out);
    }
}

TEST(CmpDecompress, MisuseAsserts) {
    Bytes a(16), b(16);
    EXPECT_ASSERT(CmpDecompress(a.data(), 16, a.data() + 8, 8, nullptr, 0),
                  "!CmpOverlaps(output, outputBytes, compressed, compressedBytes)");
    EXPECT_ASSERT(CmpDecompress(a.data(), 16, b.data(), 8, nullptr, 4), "oldSource || !oldSourceBytes");
}

}  // namespace

}  // namespace DecompressTestLocal
