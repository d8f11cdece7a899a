// The registry of named shader constants.
#include "Engine/Gr/GrMaterial.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GrMaterialConstant, IdsComeInOrderAndAreKeptByExactName) {
    const uint32_t first = GrMaterialConstantGetId("constIdsFirst");
    const uint32_t second = GrMaterialConstantAdd("constIdsSecond", 3);
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, GrMaterialConstantGetId("constIdsFirst"));
    EXPECT_EQ(second + 1, GrMaterialConstantGetId("CONSTIDSFIRST"));  // names are case-sensitive
    EXPECT_STREQ("constIdsSecond", IGrMaterialConstantGetName(second));
    EXPECT_EQ(1u, IGrMaterialConstantGetRegisters(first));
    EXPECT_STREQ("", IGrMaterialConstantGetName(second + 1000));
    EXPECT_STREQ("", IGrMaterialConstantGetName(0xFFFFFFFF));
}

TEST(GrMaterialConstant, AnotherRegisterCountLogsAndKeepsTheSmaller) {
    Testing::LogCapture log;
    const uint32_t id = GrMaterialConstantAdd("constRegs", 4);
    EXPECT_EQ(id, GrMaterialConstantAdd("constRegs", 2));
    EXPECT_TRUE(log.Contains("Constant constRegs already specified as 4 registers not 2."));
    EXPECT_EQ(2u, IGrMaterialConstantGetRegisters(id));
    log.Clear();
    EXPECT_EQ(id, GrMaterialConstantAdd("constRegs", 4));
    EXPECT_TRUE(log.Contains("Constant constRegs already specified as 2 registers not 4."));
    EXPECT_EQ(2u, IGrMaterialConstantGetRegisters(id));
    log.Clear();
    EXPECT_EQ(id, GrMaterialConstantAdd("constRegs", 2));
    EXPECT_FALSE(log.Contains("already specified"));
}

}  // namespace
