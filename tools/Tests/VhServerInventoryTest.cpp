// Each character's inventory as the local server keeps it in its file: what a character moved,
// split, equipped, stored and set aside for its weapon sets is there again, item by item, once the
// file is read back; a damaged file is refused at the line at fault.
#include "Testing/ItemModel.h"
#include "tools/VhServerInventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VhServerInventoryTestLocal {

namespace {

constexpr uint32_t INV = 7, BACKPACK = 50, BELT = 51, STORAGE = 70;
// Coded names of items (a text id above 0x100, as the server's string files give them).
const std::u16string BASE_NAME = u"\x0105";
const std::u16string TUNIC_NAME = u"\x0701\x0102";

// A session's model, built as a game server's messages build it.
struct Session {
    Testing::ItemModel model{INV, BASE_NAME};
    void Send(const Testing::ItemModelMsg& message) { model.Apply(message); }
    void Send(const std::vector<Testing::ItemModelMsg>& messages) {
        for (const Testing::ItemModelMsg& message : messages)
            model.Apply(message);
    }
};

// Hero's inventory after a person's afternoon: the starting sword, tunic and a stack of three
// arrows; the tunic moved to the backpack's sixth slot, the sword in the main hand and in the third
// weapon set, which is the current one; two arrows split off into the belt pouch's last slot; a
// storage pane holding five stones; a book whose details carry its codes; 60 gold put into storage.
struct Afternoon {
    Session hero;
    uint32_t sword = 0, tunic = 0, arrows = 0, split = 0, stones = 0;
    const std::vector<uint32_t> codes = {0x28700001, 0x28800005, 0x1234ABCD};

    Afternoon() {
        hero.Send(
            hero.model.Begin(8, 5, {{2, 1, BACKPACK, 0}, {19, 1, BACKPACK, 2}, {11, 3, BELT, 1}}, 100, 40));
        sword = 1, tunic = 2, arrows = 3;
        // The tunic's name as its details gave it, and the arrows' codes.
        hero.Send({352, tunic, 119, 1, reinterpret_cast<uintptr_t>(TUNIC_NAME.c_str()), 0});
        Testing::ItemModelMsg details = {352, arrows, 111, 3, 0, codes.size()};
        details.insert(details.end(), codes.begin(), codes.end());
        hero.Send(details);
        hero.Send({318, INV, tunic, BACKPACK, 5});
        hero.Send({328, INV, 2});
        hero.Send({318, INV, sword, Testing::ItemModel::EQUIP_BAG, 0});
        hero.Send({327, INV, 1, sword, 0});
        // The split: a new item of the stack's kind, two of it in the pouch's last slot.
        split = hero.model.NextItemId();
        hero.Send({350, split, 1003, 11, 0, Testing::ItemModel::UNDYED, 0, 0, 0x80000, 10});
        hero.Send({352, split, 111, 2, 0, 0});
        hero.Send({313, arrows, 1});
        hero.Send({318, INV, split, BELT, 4});
        hero.Send(hero.model.AddBag(4, 8, STORAGE, 20));
        stones = hero.model.NextItemId();
        hero.Send(hero.model.Put(9, 5, STORAGE, 3));
        hero.Send({335, INV, 60});
        hero.Send({321, INV, 60});
    }
};

const std::u16string* NameOf(const Testing::ItemModel& model, uint32_t item) {
    static std::u16string name;
    const Testing::ItemModel::Item& it = model.Items().at(item);
    name = it.name ? std::u16string(it.name) : std::u16string();
    return &name;
}

}  // namespace

// Read back, the inventory is the one left: every item in its bag and slot, the sword worn and in
// its weapon set, the stack split in two, the storage pane and its stones, the gold carried and
// stored, each item's details (its name, quantity, codes); the next item made gets a new id; and the
// file written again reads the same.
TEST(VhServerInventoryFile, AnInventoryReadBackIsTheOneLeft) {
    Afternoon afternoon;
    Session ash;
    ash.Send(ash.model.Begin(4, 2, {{24, 1, BACKPACK, 3}}, 7, 0));
    const VhServerKeptInventories kept = {
        {u"Hero", std::make_shared<Testing::ItemModel>(afternoon.hero.model)},
        {u"Ash Grove", std::make_shared<Testing::ItemModel>(ash.model)}};
    const std::string text = VhServerInventoriesText(kept);
    EXPECT_EQ(0u, text.rfind("VhServer inventories 1\n", 0)) << text;

    VhServerKeptInventories read;
    std::string error;
    ASSERT_TRUE(VhServerInventoriesParse(text, BASE_NAME, &read, &error)) << error << "\n" << text;
    ASSERT_EQ(2u, read.size());
    ASSERT_TRUE(read.count(u"Hero") && read.count(u"Ash Grove"));
    const Testing::ItemModel& hero = *read.at(u"Hero");
    const Afternoon& a = afternoon;
    EXPECT_EQ(INV, hero.InventoryId());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, a.tunic, 0, 0}), hero.BagSlots(BACKPACK));
    EXPECT_EQ((std::vector<uint32_t>{0, a.arrows, 0, 0, a.split}), hero.BagSlots(BELT));
    EXPECT_EQ(a.sword, hero.Equipped(0));
    EXPECT_EQ(2u, hero.CurrentSet());
    EXPECT_EQ(a.sword, hero.Set(1)[0]);
    EXPECT_EQ(a.sword, hero.Set(2)[0]) << "the current set holds the hands";
    EXPECT_EQ(40u, hero.Gold());
    EXPECT_EQ(100u, hero.StorageGold());
    ASSERT_EQ(20u, hero.BagSlots(STORAGE).size());
    EXPECT_EQ(a.stones, hero.BagSlots(STORAGE)[3]);
    EXPECT_EQ(5u, hero.Items().at(a.stones).quantity);
    EXPECT_EQ(1u, hero.Items().at(a.arrows).quantity);
    EXPECT_EQ(2u, hero.Items().at(a.split).quantity);
    EXPECT_EQ(0x80000u, hero.Items().at(a.split).flags);
    EXPECT_EQ(1003u, hero.Items().at(a.split).fileId);
    EXPECT_EQ(a.codes, hero.Items().at(a.arrows).codes);
    EXPECT_EQ(TUNIC_NAME, *NameOf(hero, a.tunic));
    EXPECT_EQ(119u, hero.Items().at(a.tunic).defId);
    EXPECT_EQ(a.hero.model.NextItemId(), hero.NextItemId());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1}), read.at(u"Ash Grove")->BagSlots(BACKPACK));
    EXPECT_EQ(7u, read.at(u"Ash Grove")->Gold());
    EXPECT_EQ(text, VhServerInventoriesText(read));

    // The next game's arrival of the read inventory makes the same inventory again.
    Session next;
    next.Send(hero.Arrival());
    EXPECT_EQ(afternoon.hero.model.DescribeCarried(), next.model.DescribeCarried());
}

// A weapon set that still names an item lying in no bag (gone from the bags, or never placed) is
// written as empty: the file written is one its reader takes again, so a restart never sets the
// characters' inventories aside as damaged.
TEST(VhServerInventoryFile, ASetNamingAnItemInNoBagIsWrittenEmptyAndReadsAgain) {
    const std::string text =
        "VhServer inventories 1\n"
        "inventory\tHero\t7\t40\t93\n"
        "bag\t1\t0\t50\t8\t0\n"
        "bag\t1\t1\t51\t5\t0\n"
        "bag\t2\t0\t60\t9\t0\n"
        "item\t1\t1001\t2\t0\t57480\t0\t0\t0\t10\t102\t1\t0105\t\n"
        "item\t5\t1003\t9\t0\t57400\t0\t0\t0\t10\t109\t2\t0105\t\n"
        "place\t5\t50\t0\n"
        "set\t1\t1\t5\n"
        "gold\t40\t100\n"
        "end 1\n";
    VhServerKeptInventories read;
    std::string error;
    ASSERT_TRUE(VhServerInventoriesParse(text, BASE_NAME, &read, &error)) << error;
    const std::string written = VhServerInventoriesText(read);
    VhServerKeptInventories again;
    ASSERT_TRUE(VhServerInventoriesParse(written, BASE_NAME, &again, &error)) << error << "\n" << written;
    EXPECT_EQ((std::vector<uint32_t>{0, 5}),
              (std::vector<uint32_t>{again.at(u"Hero")->Set(1)[0], again.at(u"Hero")->Set(1)[1]}));
    EXPECT_EQ(written, VhServerInventoriesText(again));
}

// An account of no inventories writes and reads as such.
TEST(VhServerInventoryFile, NoInventoriesReadAsNone) {
    VhServerKeptInventories read = {{u"Hero", nullptr}};
    std::string error;
    ASSERT_TRUE(VhServerInventoriesParse(VhServerInventoriesText({}), BASE_NAME, &read, &error)) << error;
    EXPECT_TRUE(read.empty());
    EXPECT_EQ("VhServer inventories 1\nend 0\n", VhServerInventoriesText({}));
}

// The file lies beside the characters' file.
TEST(VhServerInventoryFile, TheFileLiesBesideTheCharacters) {
    EXPECT_EQ("run/VhServer.inventories", VhServerInventoriesPath("run/VhServer.characters"));
    EXPECT_EQ("VhServer.inventories", VhServerInventoriesPath("VhServer.characters"));
    EXPECT_EQ("a.b/kept.inventories", VhServerInventoriesPath("a.b/kept"));
}

// Whatever is wrong, the read fails at the line at fault and keeps nothing.
TEST(VhServerInventoryFile, ADamagedFileIsRefusedAtItsLine) {
    const std::string head = "VhServer inventories 1\n";
    const std::string hero = "inventory\tHero\t7\t10\t90\n";
    const std::string bags = "bag\t1\t0\t50\t8\t0\nbag\t1\t1\t51\t5\t0\nbag\t2\t0\t60\t9\t0\n";
    const std::string tunic = "item\t3\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t\t\n";
    const std::string whole = head + hero + bags + tunic + "place\t3\t50\t2\ngold\t100\t40\n";
    std::string tooMany = head;
    for (int i = 0; i < 33; ++i)
        tooMany += "inventory\tC" + std::to_string(i) + "\t7\t10\t90\n" + bags;
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "line 0: empty"},
        {"another file", "VhServer characters 1\nend 0\n", "line 1: not an inventories file"},
        {"cut short", whole, "line 8: cut short before its end line"},
        {"an end that counts wrong", whole + "end 2\n",
         "line 9: the end counts 2 inventories, not the 1 read"},
        {"a line after the end", whole + "end 1\n" + hero, "line 10: a line after the end"},
        {"a line before any inventory", head + bags + "end 0\n", "line 2: neither an inventory nor the end"},
        {"a stray line", head + hero + "hero\nend 1\n", "line 3: neither a line of an inventory nor the end"},
        {"a name that is none", head + "inventory\t\t7\t10\t90\n" + bags + "end 1\n",
         "line 2: an inventory is"},
        {"a name too long", head + "inventory\t" + std::string(20, 'A') + "\t7\t10\t90\n" + bags + "end 1\n",
         "line 2: an inventory is"},
        {"a name that is no UTF-8", head + "inventory\tH\xC3\t7\t10\t90\n" + bags + "end 1\n",
         "line 2: an inventory is"},
        {"an inventory id of 0", head + "inventory\tHero\t0\t10\t90\n" + bags + "end 1\n",
         "line 2: an inventory is"},
        {"a number too large", head + "inventory\tHero\t4294967296\t10\t90\n" + bags + "end 1\n",
         "line 2: an inventory is"},
        {"a negative number", head + hero + "gold\t-1\t0\n" + "end 1\n", "line 3: the gold is not"},
        {"an inventory twice", head + hero + bags + hero + bags + "end 2\n",
         "line 6: the inventory of Hero a second time"},
        {"too many", tooMany + "end 33\n", "line 130: more than 32 inventories"},
        {"no equipment bag", head + hero + "bag\t1\t0\t50\t8\t0\nbag\t1\t1\t51\t5\t0\nend 1\n",
         "line 5: the inventory of Hero has not its two carried bags"},
        {"the equipment bag first", head + hero + "bag\t2\t0\t60\t9\t0\n" + "end 1\n",
         "line 3: the inventory does not begin"},
        {"an equipment bag of another size",
         head + hero + "bag\t1\t0\t50\t8\t0\nbag\t1\t1\t51\t5\t0\nbag\t2\t0\t60\t3\t0\nend 1\n",
         "line 5: the inventory does not begin"},
        {"a second equipment bag", head + hero + bags + "bag\t2\t0\t61\t9\t0\nend 1\n",
         "line 6: the inventory does not begin"},
        {"a bag twice", head + hero + "bag\t1\t0\t50\t8\t0\nbag\t1\t1\t50\t5\t0\n" + "end 1\n",
         "line 4: the bag 50 is no new bag"},
        {"a bag of no slots", head + hero + "bag\t1\t0\t50\t0\t0\nend 1\n", "line 3: the bag's size"},
        {"a bag too large", head + hero + "bag\t1\t0\t50\t129\t0\nend 1\n", "line 3: the bag's size"},
        {"a bag of an unknown type", head + hero + bags + "bag\t9\t0\t70\t5\t0\nend 1\n",
         "line 6: the bag's type 9"},
        {"two carried bags in one slot",
         head + hero + "bag\t1\t0\t50\t8\t0\nbag\t1\t0\t51\t5\t0\n" + "end 1\n",
         "line 4: the carried bag's slot 0"},
        {"a carried bag past the bar", head + hero + "bag\t1\t5\t50\t8\t0\n" + "end 1\n",
         "line 3: the carried bag's slot 5"},
        {"a bag made of no item", head + hero + bags + "bag\t1\t2\t92\t5\t44\nend 1\n",
         "line 6: the bag's item 44"},
        {"an item of id 0",
         head + hero + bags + "item\t0\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t\t\nend 1\n",
         "line 6: the item 0 is no new item"},
        {"an item twice", head + hero + bags + tunic + tunic + "end 1\n",
         "line 7: the item 3 is no new item"},
        {"an item short of a field",
         head + hero + bags + "item\t3\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t\n",
         "line 6: an item is not"},
        {"a name of odd digits",
         head + hero + bags + "item\t3\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t010\t\nend 1\n",
         "line 6: the item's name"},
        {"a name with a terminator",
         head + hero + bags + "item\t3\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t0000\t\nend 1\n",
         "line 6: the item's name"},
        {"a code that is no word",
         head + hero + bags + "item\t3\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t\t12\nend 1\n",
         "line 6: the item's codes"},
        {"a placed item unknown", head + hero + bags + "place\t3\t50\t2\nend 1\n",
         "line 6: the item 3 is none"},
        {"an item placed twice", head + hero + bags + tunic + "place\t3\t50\t2\nplace\t3\t50\t3\nend 1\n",
         "line 8: the item 3 is none"},
        {"a place in no bag", head + hero + bags + tunic + "place\t3\t52\t2\nend 1\n",
         "line 7: no free slot 2 of a bag 52"},
        {"a place past the bag", head + hero + bags + tunic + "place\t3\t50\t8\nend 1\n",
         "line 7: no free slot 8"},
        {"a place taken",
         head + hero + bags + tunic + "item\t4\t1003\t19\t0\t57400\t0\t0\t0\t10\t119\t1\t\t\n" +
             "place\t3\t50\t2\nplace\t4\t50\t2\nend 1\n",
         "line 9: no free slot 2"},
        {"a current set past the four", head + hero + bags + "current\t4\nend 1\n",
         "line 6: the current weapon set"},
        {"a weapon set past the four", head + hero + bags + "set\t4\t0\t0\nend 1\n",
         "line 6: a weapon set is"},
        {"a weapon set of an unknown item", head + hero + bags + "set\t1\t3\t0\nend 1\n",
         "line 6: the weapon set holds"},
        {"the gold twice", head + hero + bags + "gold\t1\t2\ngold\t1\t2\nend 1\n", "line 7: the gold is not"},
        {"a PvP making of an unknown item", head + hero + bags + "pvp\t3\t1\t1\t0\t0\t0\t0\nend 1\n",
         "line 6: the PvP item 3"},
        {"too long to read", head + std::string(8 * 1024 * 1024, '#'), "longer than"},
    };
    for (const Case& c : cases) {
        VhServerKeptInventories read = {{u"Hero", nullptr}};
        std::string error;
        EXPECT_FALSE(VhServerInventoriesParse(c.text, BASE_NAME, &read, &error)) << c.what;
        EXPECT_EQ(0u, error.rfind(c.error, 0)) << c.what << ": " << error;
        EXPECT_TRUE(read.empty()) << c.what;
    }
    // The whole file reads.
    VhServerKeptInventories read;
    std::string error;
    EXPECT_TRUE(VhServerInventoriesParse(whole + "end 1\n", BASE_NAME, &read, &error)) << error;
}

}  // namespace VhServerInventoryTestLocal
