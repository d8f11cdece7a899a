// The stand-in's shader token check: valid streams of each model pass, each broken rule is named.
#include "Platform/D3d9/D3d9TokenCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace D3d9TokenCheckTestLocal {

namespace {

using Tokens = std::vector<uint32_t>;

// Builds small shader token streams by hand and feeds them to the token check, which must accept
// the intact ones and give the right reason for each damaged one. Small helpers pack single
// tokens, four builders join them into valid streams, and Check turns the outcome into a string to
// compare. The damaged streams are made by patching a valid one at a fixed index, so a change to a
// builder's token order has to be followed in those indices.
constexpr uint32_t TEMP = 0, INPUT = 1, CONST = 2, ADDR = 3, TEXTURE = 3, RASTOUT = 4, ATTROUT = 5,
                   OUTPUT = 6, COLOROUT = 8, SAMPLER = 10;
constexpr uint32_t END = 0xFFFF;

uint32_t Vs(uint32_t major, uint32_t minor) {
    return 0xFFFE0000 | major << 8 | minor;
}
uint32_t Ps(uint32_t major, uint32_t minor) {
    return 0xFFFF0000 | major << 8 | minor;
}
// The length counts the operand tokens that follow and sits from bit 24 up: Op(1, 2) is
// 0x02000001. Model 1 streams leave it at 0.
uint32_t Op(uint32_t opcode, uint32_t length = 0) {
    return opcode | length << 24;
}
uint32_t Reg(uint32_t type, uint32_t number) {
    // Bit 31 marks a parameter token. The type is split, its low three bits going to bits 28 to 30
    // and the next two to bits 11 and 12, so COLOROUT, 8, becomes 0x80000800.
    return 0x80000000 | (type & 7) << 28 | (type & 0x18) << 8 | number;
}
uint32_t Dst(uint32_t type, uint32_t number, uint32_t mask = 0xF) {
    return Reg(type, number) | mask << 16;
}
uint32_t Src(uint32_t type, uint32_t number) {
    // 0xE4 is the swizzle that leaves x, y, z and w in place, two bits for each.
    return Reg(type, number) | 0xE4 << 16;
}

// dcl_position v0; m4x4 oPos, v0, c0; mov oD0, c<color>
Tokens Vs11(uint32_t color = 4) {
    // The tests below patch this by index: 4 is the m4x4 opcode, 5 its destination, 9 the
    // destination of the mov.
    return {Vs(1, 1),      Op(31), 0x80000000,      Dst(INPUT, 0),     Op(20), Dst(RASTOUT, 0), Src(INPUT, 0),
            Src(CONST, 0), Op(1),  Dst(ATTROUT, 0), Src(CONST, color), END};
}
// dcl t0; dcl_2d s0; def c0, 1, 0, 0, 1; texld r0, t0, s0; mov oC0, r0
Tokens Ps20() {
    return {Ps(2, 0),
            Op(31, 2),
            0x80000000,
            Dst(TEXTURE, 0),
            Op(31, 2),
            0x90000000,
            Dst(SAMPLER, 0),
            Op(81, 5),
            Dst(CONST, 0),
            0x3F800000,
            0,
            0,
            0x3F800000,
            Op(66, 3),
            Dst(TEMP, 0),
            Src(TEXTURE, 0),
            Src(SAMPLER, 0),
            Op(1, 2),
            Dst(COLOROUT, 0),
            Src(TEMP, 0),
            END};
}
// A comment; texld r0, t0; phase; mov r0, r0
Tokens Ps14() {
    // 0x0002FFFE is a comment of two tokens, so the two values after it must be skipped and not
    // read as instructions.
    return {Ps(1, 4),        0x0002FFFE, 0x12345678, 0x9ABCDEF0,   Op(66),       Dst(TEMP, 0),
            Src(TEXTURE, 0), 0xFFFD,     Op(1),      Dst(TEMP, 0), Src(TEMP, 0), END};
}
// dcl_position o0; mov r0, c0[a0.x]; mov o0, r0
Tokens Vs30() {
    // The first mov has length 3 for two operands: bit 0x2000 on the constant marks relative
    // addressing, which adds a token for the address register.
    return {Vs(3, 0),
            Op(31, 2),
            0x80000000,
            Dst(OUTPUT, 0),
            Op(1, 3),
            Dst(TEMP, 0),
            Src(CONST, 0) | 0x2000,
            Src(ADDR, 0),
            Op(1, 2),
            Dst(OUTPUT, 0),
            Src(TEMP, 0),
            END};
}

const char* Check(const Tokens& t, bool pixel, uint32_t* count = nullptr) {
    const char* reason = nullptr;
    const HRESULT hr = D3dCheckShaderTokens(t.data(), uint32_t(t.size()), pixel, count, &reason);
    // An empty string means accepted. A refusal without a reason gets its own text, so it cannot
    // pass for success.
    return hr == D3D_OK ? "" : reason ? reason : "no reason";
}

TEST(D3dTokenCheck, ValidStreamsOfEachModelPassWithTheirLength) {
    struct Case {
        Tokens tokens;
        bool pixel;
    };
    const Case cases[] = {{Vs11(), false}, {Ps20(), true}, {Ps14(), true}, {Vs30(), false}};
    for (const Case& c : cases) {
        uint32_t count = 0;
        Tokens padded = c.tokens;
        padded.push_back(0xDEADBEEF);  // nothing after the end token is read
        EXPECT_STREQ("", Check(padded, c.pixel, &count)) << std::hex << c.tokens[0];
        // The count takes in the end token but not the padding: 12 for Vs11, though 13 tokens were
        // handed over.
        EXPECT_EQ(c.tokens.size(), count);
    }
}

TEST(D3dTokenCheck, EachBrokenRuleIsRefusedWithItsName) {
    struct Case {
        const char* what;
        Tokens tokens;
        bool pixel;
        const char* reason;
    };
    Tokens noEnd = Vs11();
    noEnd.pop_back();
    Tokens lateDcl = Ps20();
    // Goes in just before the end token, after texld and mov, where a declaration is too late.
    lateDcl.insert(lateDcl.end() - 1, {Op(31, 2), 0x80000000, Dst(TEXTURE, 1)});
    Tokens lateDef = Vs30();
    lateDef.insert(lateDef.end() - 1, {Op(81, 5), Dst(CONST, 1), 0, 0, 0, 0});
    Tokens longMov = Ps20();
    // Claims three operands for a mov that has two.
    longMov[17] = Op(1, 3);
    Tokens bit31 = Vs11();
    bit31[4] |= 0x80000000;
    Tokens noMarker = Vs11();
    noMarker[5] &= 0x7FFFFFFF;
    Tokens noMask = Vs11();
    noMask[9] = Dst(ATTROUT, 0, 0);
    // Announces 9 tokens of comment when 3 are left.
    Tokens comment = {Ps(1, 4), 0x0009FFFE, 1, 2, END};
    Tokens cut = Ps20();
    // Keeps tokens 0 to 14, which ends the stream after the first of texld's three operands.
    cut.resize(15);
    Tokens vsTexld = Vs30();
    vsTexld.insert(vsTexld.end() - 1, {Op(66, 3), Dst(TEMP, 0), Src(TEMP, 0), Src(TEMP, 1)});
    Tokens unknown = Vs11();
    unknown.insert(unknown.end() - 1, Op(75));
    Tokens farConst = Vs30();
    farConst[6] = Src(CONST, 256) | 0x2000;
    Tokens vsColor = Vs11();
    vsColor[9] = Dst(COLOROUT, 0);
    const Case cases[] = {
        {"end", noEnd, false, "no end token"},
        {"kind", Vs11(), true, "version token of the other shader kind"},
        {"model", {Vs(1, 0), END}, false, "shader model not supported"},
        {"ps 1.5", {Ps(1, 5), END}, true, "shader model not supported"},
        {"opcode", unknown, false, "opcode not in this shader model"},
        {"texld in vs", vsTexld, false, "opcode not in this shader model"},
        {"length", longMov, true, "instruction length does not match its operands"},
        {"c96 in vs 1.1", Vs11(96), false, "register number out of range"},
        {"c256 in vs 3.0", farConst, false, "register number out of range"},
        {"colour out in vs", vsColor, false, "register type not in this shader model"},
        {"mask", noMask, false, "destination without a write mask"},
        {"late dcl", lateDcl, true, "declaration after the first instruction"},
        {"late def", lateDef, false, "declaration after the first instruction"},
        {"bit 31", bit31, false, "instruction token with bit 31 set"},
        {"marker", noMarker, false, "parameter token without its marker bit"},
        {"comment", comment, true, "comment runs past the end"},
        {"cut", cut, true, "stream ends inside an instruction"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.reason, Check(c.tokens, c.pixel)) << c.what;
    // Pairs with the refused c96 above to fix the limit from both sides.
    EXPECT_STREQ("", Check(Vs11(95), false));  // the last constant of vs 1.1
    // Null tokens are refused even with a count of 4, and the count and reason outputs may both be
    // null.
    EXPECT_EQ(D3DERR_INVALIDCALL, D3dCheckShaderTokens(nullptr, 4, false, nullptr, nullptr));
}

}  // namespace

}  // namespace D3d9TokenCheckTestLocal
