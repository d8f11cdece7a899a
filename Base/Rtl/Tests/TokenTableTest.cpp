/*
 * Tests three separate helpers: the keyword table, the chain of transform steps and the colour
 * arithmetic. The table tests rest on how tokens are hashed, by as many leading characters as the
 * shortest token has, which decides which tokens compete with each other. The chain tests use
 * steps that leave a visible trail in the output, so the bytes show which steps ran and in what
 * order. The colour tests mix exact values with a round trip that allows a small error.
 */
#include "Base/Rtl/Color.h"
#include "Base/Rtl/TokenTable.h"
#include "Base/Rtl/Transform.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <string>

namespace TokenTableTestLocal {

namespace {

TEST(TokenTable, TheFirstTokenInProbeOrderWinsOverALongerOne) {
    const TokenTableEntry tokens[] = {{u"b", 1}, {u"bold", 2}, {u"italic", 3}};
    CTokenTable table;
    table.Init(3, tokens);
    // The shortest token, "b", sets the hash length to 1, so "b" and "bold" have the same hash and
    // table order decides between them.
    EXPECT_EQ(1u, table.HashLength());
    const char16_t* text = u"bold text";
    int32_t id = 0;
    EXPECT_TRUE(table.Match(&text, &id));
    EXPECT_EQ(1, id);
    EXPECT_EQ(u'o', *text);

    text = u"Italics";
    EXPECT_TRUE(table.Match(&text, &id));
    EXPECT_EQ(3, id);
    // Match asks for no word boundary: it takes the six characters of "italic" and leaves the
    // cursor on the 's'.
    EXPECT_EQ(u's', *text);

    text = u"under";
    EXPECT_FALSE(table.Match(&text, &id));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(u'u', *text);
}

TEST(TokenTable, FindComparesWholeStringsIgnoringCase) {
    // The hash covers four characters, the length of "bold". "color" and "colour" therefore
    // collide on "colo", and only the comparison of the whole string tells them apart.
    const TokenTableEntry tokens[] = {{u"bold", 2}, {u"color", 7}, {u"colour", 8}};
    CTokenTable table;
    table.Init(3, tokens);
    int32_t id = 0;
    EXPECT_TRUE(table.Find(u"BOLD", &id));
    EXPECT_EQ(2, id);
    EXPECT_TRUE(table.Find(u"Colour", &id));
    EXPECT_EQ(8, id);
    EXPECT_FALSE(table.Find(u"bol", &id));
    EXPECT_EQ(-1, id);
    // "bolder" hashes like "bold" and is refused by the full comparison, although Match would
    // accept it as a prefix.
    EXPECT_FALSE(table.Find(u"bolder", &id));
    EXPECT_EQ(std::u16string(u"color"), std::u16string(table.GetToken(7)));
    EXPECT_EQ(nullptr, table.GetToken(9));
}

TEST(TokenTable, ManyTokensAreAllFound) {
    std::u16string names[200];
    TokenTableEntry tokens[200];
    for (int i = 0; i < 200; ++i) {
        // The two last letters are the remainder and the quotient by 26, so names stay distinct
        // even when case is ignored: 27 gives "tokBb".
        names[i] =
            u"tok" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26));
        // The table keeps these pointers, so names must stay unchanged while it is in use. The ids
        // reach 597, past the table's 512 slots, so the high ones wrap: 513 starts at slot 1.
        tokens[i] = {names[i].c_str(), i * 3};
    }
    CTokenTable table;
    table.Init(200, tokens);
    for (int i = 0; i < 200; ++i) {
        // -2 is neither an id in the table nor the -1 of a miss, so it shows whether Find wrote a
        // result.
        int32_t id = -2;
        EXPECT_TRUE(table.Find(names[i].c_str(), &id));
        EXPECT_EQ(i * 3, id);
        EXPECT_EQ(names[i], std::u16string(table.GetToken(i * 3)));
    }
}

TEST(TokenTable, EmptyTablesAndTokensAssert) {
    CTokenTable table;
    const TokenTableEntry tokens[] = {{u"x", 1}, {u"", 2}};
    EXPECT_ASSERT(table.Init(0, tokens), "count");
    // An empty token would make the hash length 0, and then the hash could tell no tokens apart.
    EXPECT_ASSERT(table.Init(2, tokens), "m_hashLength");
}

// Steps that append a marker byte, and one that fails.
bool AppendStep(uint32_t bytes, const void* input, void* context, TArray<uint8_t>* output) {
    output->Append(static_cast<const uint8_t*>(input), bytes);
    // The marker comes from the shared context and is then raised, so successive steps append 'a',
    // 'b', 'c'.
    output->Add(uint8_t(*static_cast<int*>(context)));
    ++*static_cast<int*>(context);
    return true;
}
bool FailStep(uint32_t, const void*, void*, TArray<uint8_t>* output) {
    // Output written before the failure must not reach the caller; a 0xEE in the result would give
    // it away.
    output->Add(0xEE);
    return false;
}

std::string Bytes(const TArray<uint8_t>& array) {
    return std::string(reinterpret_cast<const char*>(array.Ptr()), array.Count());
}

TEST(TransformChain, RunsStepsInTurnAndKeepsTheLastGoodData) {
    const TransformStepProc steps[] = {AppendStep, AppendStep, AppendStep, FailStep, AppendStep};
    int marker = 'a';
    TArray<uint8_t> out;
    EXPECT_EQ(3u, TransformChainRun(2, "xy", 0, 5, steps, &marker, &out));
    EXPECT_EQ("xyabc", Bytes(out));

    const TransformStepProc failSecond[] = {AppendStep, FailStep, AppendStep};
    marker = 'a';
    EXPECT_EQ(1u, TransformChainRun(2, "xy", 0, 3, failSecond, &marker, &out));
    EXPECT_EQ("xya", Bytes(out));

    marker = 'a';
    // Steps 1 and 2 run, and an even number of successful steps leaves the data in the chain's own
    // buffer, so this covers the copy back to out.
    EXPECT_EQ(2u, TransformChainRun(1, "z", 1, 3, steps, &marker, &out));
    EXPECT_EQ("zab", Bytes(out));

    // The chain starts on the failing step, which has already written to out, so the input must
    // replace those bytes.
    EXPECT_EQ(0u, TransformChainRun(1, "q", 3, 5, steps, &marker, &out));
    EXPECT_EQ("q", Bytes(out));  // nothing ran: the input itself

    const TransformStepProc withNull[] = {AppendStep, nullptr, AppendStep};
    marker = 'a';
    EXPECT_EQ(1u, TransformChainRun(1, "n", 0, 3, withNull, &marker, &out));
    EXPECT_EQ("na", Bytes(out));
}

TEST(Color, AverageRoundsUpAndAnEmptyListIsBlack) {
    // Two colours of three bytes each. The halves round up: (0 + 1) / 2 gives 1, (10 + 11) / 2
    // gives 11 and (255 + 254) / 2 gives 255.
    const uint8_t colours[] = {0, 10, 255, 1, 11, 254};
    uint8_t out[3] = {9, 9, 9};
    ColorAverage(2, colours, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(11, out[1]);
    EXPECT_EQ(255, out[2]);
    ColorAverage(0, nullptr, out);
    EXPECT_EQ(0, out[0] | out[1] | out[2]);
}

TEST(Color, HslAndRgbConvert) {
    float r, g, b, h, s, l;
    ColorHslToRgb(0, 0, 0.5f, &r, &g, &b);
    EXPECT_EQ(0.5f, r);
    EXPECT_EQ(0.5f, g);
    EXPECT_EQ(0.5f, b);
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_EQ(0.0f, h);
    EXPECT_EQ(1.0f, s);
    EXPECT_EQ(0.5f, l);
    ColorRgbToHsl(0, 1, 0, &h, &s, &l);
    // Hue is a fraction of a full turn, so green lies at one third and blue at two thirds.
    EXPECT_FLOAT_EQ(0.333333f, h);
    ColorRgbToHsl(0, 0, 1, &h, &s, &l);
    EXPECT_FLOAT_EQ(0.666666f, h);

    ColorHslToRgb(0, 1, 0.5f, &r, &g, &b);
    EXPECT_EQ(1.0f, r);
    EXPECT_EQ(0.0f, g);
    EXPECT_EQ(0.0f, b);
    // The decimal thirds put the green peak a hair before one third.
    ColorHslToRgb(0.333333f, 1, 0.5f, &r, &g, &b);
    EXPECT_EQ(1.0f, g);
    EXPECT_NEAR(0.0f, r, 0.00001f);

    // 0.0625 is exact in binary, so the loop visits 16 hues without accumulating a rounding error.
    for (float hue = 0; hue < 1; hue += 0.0625f) {
        ColorHslToRgb(hue, 0.75f, 0.4f, &r, &g, &b);
        ColorRgbToHsl(r, g, b, &h, &s, &l);
        EXPECT_NEAR(hue, h, 0.0001f);
        EXPECT_NEAR(0.75f, s, 0.0001f);
        EXPECT_NEAR(0.4f, l, 0.0001f);
    }
}

}  // namespace

}  // namespace TokenTableTestLocal
