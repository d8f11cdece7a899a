// The names the attributes window, the dolls and the gold controls use of the clients: the landed
// calls by their shapes and the interface messages by their values, in one place, so that a rename
// or a renumbering of any of them shows here first.
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Visible items and dyes (agent updates 14 and 15), listed attributes, the alternate session.
static_assert(std::is_same_v<decltype(&CharCliAgentGetLookItem), uint32_t (*)(AgentId, uint32_t)>);
static_assert(std::is_same_v<decltype(&CharCliAgentGetLookValue), uint32_t (*)(AgentId, uint32_t)>);
static_assert(
    std::is_same_v<decltype(&CharCliAttribEnumListed), const CharAttribEntry* (*)(AgentId, uint32_t*)>);
static_assert(std::is_same_v<decltype(&MissionCliIsAltSession), bool (*)()>);
// Titles: the enumeration, the value's text, the two texts of a title record, showing and hiding
// the title, and the player's shown tier.
static_assert(std::is_same_v<decltype(&CharCliTitleEnum), uint32_t (*)(uint32_t*)>);
static_assert(std::is_same_v<decltype(&CharCliTitleFormatValue), CodedString (*)(uint32_t, uint32_t)>);
static_assert(std::is_same_v<decltype(&CharCliTitleGetFormat), const char16_t* (*)(uint32_t)>);
static_assert(std::is_same_v<decltype(&CharCliTitleGetName), const char16_t* (*)(uint32_t)>);
static_assert(std::is_same_v<decltype(&CharCliSend88), void (*)(uint32_t)>);
static_assert(std::is_same_v<decltype(&CharCliSend89), void (*)()>);
static_assert(std::is_same_v<decltype(&CharCliPlayerGetTitle), uint32_t (*)(uint32_t)>);
// The gold limits the storage window asks for.
static_assert(std::is_same_v<decltype(&GmGoldGetDepositable), uint32_t (*)()>);
static_assert(std::is_same_v<decltype(&GmGoldGetWithdrawable), uint32_t (*)()>);

TEST(AttribNamesTest, TheInterfaceMessagesKeepTheirValues) {
    const std::vector<std::pair<uint32_t, uint32_t>> ids = {
        {UI_MSG_ATTRIB_POINTS, 0x1000002E}, {UI_MSG_ATTRIB_CHANGED, 0x10000030},
        {UI_MSG_TITLE_CHANGED, 0x10000065}, {UI_MSG_STAT_CHANGED, 0x10000066},
        {UI_MSG_GUILD_JOINED, 0x100000CB},  {UI_MSG_GUILD_LEFT, 0x100000CC},
    };
    for (const auto& [name, value] : ids)
        EXPECT_EQ(value, name);
}

}  // namespace
