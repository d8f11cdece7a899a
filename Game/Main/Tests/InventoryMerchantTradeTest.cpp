// Inventory, merchant and trade as a player meets them: the game in this process, in its window on
// a virtual display, against the local server's session on 127.0.0.1 with its item model. Hero
// buys 3 of the merchant's stack with the quantity typed, sells one of them and then the rest; in
// the trade with Ally, whom the server's script plays, an item is dragged from the backpack onto
// the second bag, a part of a stack is dragged into the cart through the quantity dialog, gold is
// typed, the offer submitted and accepted; at the end the client's bags, quantities, gold and chat
// lines agree with what the server's model holds and logged, and the chat log, dumped by the
// command typed in the chat, lands in the player's data folder.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Main/Tests/LogInChooseCharacterEnter.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Testing/CodedTree.h"
#include "Testing/ItemModel.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using MainTesting::CLogInChooseCharacterEnter;

// The game server's protocol number, its message of the player's rights and the rights' game-master
// bit.
constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint32_t PLAYER_RIGHTS_MSG = 366;
constexpr uint32_t RIGHT_GAME_MASTER = 0x04;

class InventoryMerchantTradeTest : public CLogInChooseCharacterEnter {
protected:
    void AddServerParts(Testing::MsgPeerScript* script) override {
        VhServerAddInventories(script);
        // Typed lines come back as the local server answers them (a command as typed).
        VhServerAddChat(script);
        // A typed command that reaches this server makes Hero a game master: the chat dump is a
        // game master's command, which a player without the right sends on as a plain line.
        VhServerOnMessage(script, GAME_PROTOCOL, COMM_MSG_SEND_COMMAND,
                          [](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                              reply.Send({PLAYER_RIGHTS_MSG, RIGHT_GAME_MASTER});
                          });
    }

    static HFrame Dialog(uint32_t id) {
        const HFrame view = GmViewGetFrame();
        return view ? DialogGetFrame(view, id) : 0;
    }
    // The middle of a frame, in window pixels (the display has 96 DPI: frame units).
    static void Middle(HFrame frame, int* x, int* y) {
        // Frames count up from the screen's bottom edge, the window's pixels down from its top.
        const Rect r = FrameGetFrameRect(frame);
        *x = int((r.x0 + r.x1) / 2);
        *y = int(FrameGetScreenRect().y - (r.y0 + r.y1) / 2);
    }
    void Button(bool down, int x, int y, uint8_t clicks) {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = m_windowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Frame();
    }
    void DoubleClick(int x, int y) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, x, y));
        Frame();
        Button(true, x, y, 1);
        Button(false, x, y, 1);
        Button(true, x, y, 2);
        Button(false, x, y, 2);
    }
    void ClickFrame(HFrame frame) {
        int x = 0, y = 0;
        Middle(frame, &x, &y);
        Click(x, y);
    }
    // The left button pressed on one frame, the pointer moved across in steps with it held, and
    // released over the other.
    void Drag(HFrame from, HFrame to) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Middle(from, &x0, &y0);
        Middle(to, &x1, &y1);
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, x0, y0));
        Frame();
        Button(true, x0, y0, 1);
        constexpr int STEPS = 8;
        for (int i = 1; i <= STEPS; ++i) {
            ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, x0 + (x1 - x0) * i / STEPS,
                                                    y0 + (y1 - y0) * i / STEPS, SDL_BUTTON_LMASK));
            Frame();
        }
        Button(false, x1, y1, 1);
    }
    // The wheel turned towards the player over a point (steps notches).
    void Wheel(int x, int y, int steps) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, x, y));
        Frame();
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = m_windowId;
        e.wheel.y = -steps;
        e.wheel.preciseY = float(-steps);
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Frame();
    }
    // A number typed into an edit field over what it held.
    void TypeInto(HFrame field, const char* text) {
        ASSERT_TRUE(Frames([&] { return FrameIsValid(field) && FrameGetFrameRect(field).x1 > 0; }))
            << "the field is laid out";
        // The keys go to the field or to the edit control inside it.
        const auto focused = [&] {
            const HFrame focus = FrameGetFocus();
            return FrameIsValid(field) && focus && (focus == field || FrameGetParent(focus) == field);
        };
        if (!focused())
            ClickFrame(field);
        ASSERT_TRUE(Frames(focused)) << "the field takes the keys: " << Rects(field);
        Press(SDL_SCANCODE_END);
        for (int i = 0; i < 6; ++i)
            Press(SDL_SCANCODE_BACKSPACE);
        Type(text);
    }
    std::string ServerLog() {
        std::string text;
        for (const std::string& line : m_server.Log())
            if (line.find("received 61") == std::string::npos && line.find("sent 30") == std::string::npos)
                text += line + "\n";
        return text;
    }
    // Server lines that hold the text.
    size_t CountLoggedPrefix(const std::string& text) {
        const std::vector<std::string> log = m_server.Log();
        return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    // The first server line that starts so; empty when there is none.
    std::string LoggedPrefix(const std::string& text) {
        for (const std::string& line : m_server.Log())
            if (line.rfind(text, 0) == 0)
                return line;
        return {};
    }
    // Double clicks on a character at a point, then waits until cond holds. A double click that
    // came before the world took the pointer is lost, so it is given again, but only until the
    // server has the talk (51) it sends: another one then would talk again while the answer is on
    // its way, which on a loaded machine kept the window from ever settling.
    bool DoubleClickUntil(int x, int y, const std::function<bool()>& cond) {
        const size_t talks = CountLogged("game: received 51");
        const auto talked = [&] { return CountLogged("game: received 51") > talks; };
        for (int tries = 0; tries < 40 && !talked(); ++tries) {
            DoubleClick(x, y);
            if (Frames([&] { return talked() || cond(); }, 3000))
                break;
        }
        return Frames(cond);
    }
    static std::vector<uint32_t> BagItems(int32_t bagSlot) {
        TArray<uint32_t> items;
        ItemCliGetBagItems(bagSlot, &items);
        return std::vector<uint32_t>(items.begin(), items.end());
    }
    // What the client holds in the form the server's model logs it.
    static std::string Carried() {
        std::string out = "gold " + std::to_string(ItemCliGetGold());
        for (int32_t bagSlot = 0; bagSlot < 5; ++bagSlot) {
            const std::vector<uint32_t> items = BagItems(bagSlot);
            if (items.empty())
                continue;
            out += "; bag " + std::to_string(bagSlot) + ":";
            for (const uint32_t item : items)
                out += item ? " " + std::to_string(item) + "x" + std::to_string(ItemCliGetQuantity(item))
                            : std::string(" -");
        }
        return out;
    }
    static std::string CartText(HFrame trade) {
        uint32_t items[8] = {}, counts[8] = {};
        const HFrame cart = FrameGetChild(trade, GM_TRADE_CHILD_CART_PLAYER);
        const uint32_t n = GmTradeCartGetItems(cart, items, counts, 8);
        GmTradeView view = {};
        GmTradeGetView(trade, &view);
        std::string out = "state " + std::to_string(view.state) + " transaction " +
                          std::to_string(view.transaction) + " split " +
                          std::to_string(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT)) + " cart";
        for (uint32_t i = 0; i < n; ++i)
            out += " " + std::to_string(items[i]) + "x" + std::to_string(counts[i]);
        return out;
    }
    // A line said in the chat: Return opens its input, the line is typed and Return sends it.
    void SayInChat(const char* line) {
        Press(SDL_SCANCODE_RETURN);
        Type(line);
        Press(SDL_SCANCODE_RETURN);
    }
    // The interface dump as the program writes it.
    static std::string DumpText() {
        TArray<char> text;
        FrameDumpFormat(&text);
        return std::string(text.Ptr(), text.Count());
    }
    // A person the drawn view shows, by the name over him: a point on his figure, a little above
    // his feet, in window pixels.
    static bool PersonOnScreen(const std::string& name, int* x, int* y) {
        // Just above the feet: at the screen's left edge the party window covers a person's upper
        // body, as it does Ally's.
        constexpr int FIGURE_ABOVE_FEET = 10;
        const std::string text = DumpText();
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::vector<std::string> f;
            for (size_t from = at; from <= end;) {
                const size_t tab = std::min(text.find('\t', from), end);
                f.push_back(text.substr(from, tab - from));
                from = tab + 1;
            }
            // agent <id> <type> <x> <y> <shown> <name>
            if (f.size() == 7 && f[0] == "agent" && f[5] == "1" && f[6] == name) {
                *x = std::atoi(f[3].c_str());
                *y = std::atoi(f[4].c_str()) - FIGURE_ABOVE_FEET;
                return true;
            }
        }
        return false;
    }
    static std::string Rects(HFrame frame) {
        const Rect r = FrameGetFrameRect(frame);
        return std::to_string(r.x0) + "," + std::to_string(r.y0) + " " + std::to_string(r.x1) + "," +
               std::to_string(r.y1);
    }
};

TEST_F(InventoryMerchantTradeTest, InventoryMerchantTrade) {
    // The interface dump names the people on screen where the drawn view placed them, as a player
    // sees them.
    const Testing::EnvScope uiDump("VH_UI_DUMP", m_dir.File("ui.txt").c_str());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // Hero, the login's current character, is chosen: Play travels at once.
    ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_PLAY)));
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost());

    // The merchant, found on screen by his name and double clicked on his figure, is talked to and
    // opens its buying and selling pages.
    int merchantX = 0, merchantY = 0;
    ASSERT_TRUE(Frames([&] { return PersonOnScreen("Aldo the Merchant", &merchantX, &merchantY); }))
        << "the merchant stands in the view\n"
        << DumpText();
    ASSERT_TRUE(DoubleClickUntil(
        merchantX, merchantY,
        [] { return Dialog(GM_DLG_VENDOR) && VnFrameGetPageCount(Dialog(GM_DLG_VENDOR)) == 2; }))
        << "the merchant's window opens\n"
        << ClientLog();
    const HFrame vendor = Dialog(GM_DLG_VENDOR);
    const HFrame buy = VnFrameGetPage(vendor, 0);
    const HFrame sell = VnFrameGetPage(vendor, 1);
    ASSERT_TRUE(FrameHasClass(buy, VnBuyPageProc));
    ASSERT_TRUE(FrameHasClass(sell, VnSellPageProc));

    // The first of the stock chosen (a stackable at 30 gold a unit: Hero's 100 gold buy 3 at most);
    // 3 typed into its quantity field and Buy clicked ask the server for 3, whose item model checks
    // 3 x 30 gold given and hands them over.
    const HFrame stockList = FrameGetChild(buy, VN_BUY_CHILD_LIST);
    ASSERT_TRUE(Frames([&] { return CtlFrameListGetItemFrameId(stockList, 41) != 0; }))
        << "the stock is listed";
    ClickFrame(CtlFrameListGetItemFrameId(stockList, 41));
    const HFrame buyDetail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(Frames([&] { return VnItemGetItemId(buyDetail) == 41; })) << "the stack is chosen";
    const HFrame buyQuantity = FrameGetChild(buyDetail, VN_BUY_ITEM_CHILD_QUANTITY);
    ASSERT_NO_FATAL_FAILURE(TypeInto(FrameGetChild(buyQuantity, VN_QUANTITY_CHILD_EDIT), "3"));
    ASSERT_TRUE(Frames([&] { return VnQuantityGet(buyQuantity) == 3; })) << VnQuantityGet(buyQuantity);
    ClickFrame(FrameGetChild(buy, VN_BUY_CHILD_BUY));
    ASSERT_TRUE(Frames([&] {
        return Logged(
            "game: deal for service 1: gives 90 gold and 0 items, receives 0 gold and 1 items "
            "(item 41 x 3): done");
    })) << ServerLog();
    ASSERT_TRUE(Frames([] { return ItemCliGetGold() == 10; })) << ItemCliGetGold();
    uint32_t bought = 0;
    ASSERT_TRUE(Frames([&] {
        TArray<uint32_t> items;
        ItemCliGetBagItems(0, &items);
        bought = items.Count() ? items[0] : 0;
        return bought && ItemCliGetQuantity(bought) == 3;
    })) << "the stack lies in the backpack's first slot";

    // The Sell tab: the bought stack, scrolled to at the end of the backpack's section, chosen; one
    // sold with 1 typed, then the rest with 2.
    ClickFrame(FrameGetChild(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), ~1u));
    const HFrame browser = FrameGetChild(sell, VN_SELL_CHILD_INVENTORY);
    ASSERT_TRUE(Frames([&] { return FrameIsVisible(browser); })) << "the sell page shows";
    HFrame entry = 0;
    ASSERT_TRUE(Frames([&] {
        FrameSendMsg(browser, VN_INV_MSG_FIND, reinterpret_cast<void*>(uintptr_t(bought)), &entry);
        return entry != 0;
    }));
    const HFrame sellList = FrameGetChild(browser, VN_INV_CHILD_LIST);
    const auto inView = [&] {
        const Rect list = FrameGetFrameRect(sellList), e = FrameGetFrameRect(entry);
        return e.y0 >= list.y0 && e.y1 <= list.y1 && e.y1 > e.y0;
    };
    int listX = 0, listY = 0;
    Middle(sellList, &listX, &listY);
    ASSERT_TRUE(Frames([&] {
        if (inView())
            return true;
        Wheel(listX, listY, 1);
        return false;
    })) << "the stack's entry scrolls into view: "
        << Rects(entry) << " in " << Rects(sellList);
    ClickFrame(entry);
    ASSERT_TRUE(Frames([&] { return VnPlayerInventorySelectedItem(browser) == bought; }))
        << "the stack is chosen";
    const HFrame sellDetail = FrameGetChild(sell, VN_SELL_CHILD_DETAIL);
    const HFrame sellQuantity = FrameGetChild(sellDetail, VN_SELL_ITEM_CHILD_QUANTITY);
    const std::string soldBy =
        "game: deal for service 11: gives 0 gold and 1 items (item " + std::to_string(bought);
    ASSERT_NO_FATAL_FAILURE(TypeInto(FrameGetChild(sellQuantity, VN_QUANTITY_CHILD_EDIT), "1"));
    ASSERT_TRUE(Frames([&] { return VnQuantityGet(sellQuantity) == 1; }));
    ClickFrame(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    ASSERT_TRUE(Frames([&] { return Logged(soldBy + " x 1), receives 10 gold and 0 items: done"); }))
        << ServerLog();
    ASSERT_TRUE(Frames([&] { return ItemCliGetGold() == 20 && ItemCliGetQuantity(bought) == 2; }));
    // The detail follows the stack; the rest goes whole.
    EXPECT_EQ(bought, VnPlayerInventorySelectedItem(browser));
    ASSERT_NO_FATAL_FAILURE(TypeInto(FrameGetChild(sellQuantity, VN_QUANTITY_CHILD_EDIT), "2"));
    ASSERT_TRUE(Frames([&] { return VnQuantityGet(sellQuantity) == 2; }));
    ClickFrame(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    ASSERT_TRUE(Frames([&] { return ItemCliGetGold() == 40 && !ItemCliValidate(bought); })) << ServerLog();
    // The whole stack goes without a quantity.
    EXPECT_TRUE(Logged(soldBy + " x all), receives 20 gold and 0 items: done")) << ServerLog();
    EXPECT_EQ(0u, CountLoggedPrefix("refused")) << ServerLog();

    // Exit closes the window. Ally, double clicked, is asked to trade and takes it at once: the trade
    // window opens with no question and the inventory beside it.
    ClickFrame(FrameGetChild(sell, VN_SELL_CHILD_EXIT));
    ASSERT_TRUE(Frames([] { return !Dialog(GM_DLG_VENDOR); })) << "the merchant's window closes";
    int allyX = 0, allyY = 0;
    ASSERT_TRUE(Frames([&] { return PersonOnScreen("Ally", &allyX, &allyY); })) << "Ally stands in the view\n"
                                                                                << DumpText();
    ASSERT_TRUE(DoubleClickUntil(allyX, allyY, [] { return Dialog(GM_DLG_TRADE) != 0; })) << ServerLog();
    const HFrame trade = Dialog(GM_DLG_TRADE);
    EXPECT_FALSE(FrameGetChild(trade, GM_TRADE_CHILD_VIEW)) << "no question to view Ally's trade";
    ASSERT_TRUE(Frames([] { return Dialog(GM_DLG_INVENTORY) != 0; })) << "the inventory opens beside it";
    const HFrame inventory = Dialog(GM_DLG_INVENTORY);
    const HFrame bar = FrameGetChild(inventory, INV_CHILD_BAG_BAR);

    // The armour dragged from the backpack's third slot onto the second bag's place in the bag bar
    // moves into that bag (114, which the server's model answers).
    const auto openBag = [&](uint32_t bagSlot) {
        uint32_t open = 21;
        FrameSendMsg(inventory, INV_MSG_GET_OPEN_BAG, nullptr, &open);
        if (open != bagSlot)
            ClickFrame(FrameGetChild(bar, bagSlot));
        return Frames([&] { return FrameGetChild(inventory, bagSlot) != 0; });
    };
    ASSERT_TRUE(openBag(0)) << "the backpack opens";
    const uint32_t armour = 3;
    ASSERT_EQ(armour, BagItems(0)[2]);
    Drag(FrameGetChild(FrameGetChild(inventory, 0), INV_BAG_CHILD_FIRST_SLOT + 2), FrameGetChild(bar, 1));
    ASSERT_TRUE(Frames([&] {
        const std::vector<uint32_t> second = BagItems(1);
        return BagItems(0)[2] == 0 && std::count(second.begin(), second.end(), armour) == 1;
    })) << "the armour lies in the second bag\n"
        << ServerLog();
    EXPECT_TRUE(Logged("game: received 114"));

    // Four of the ten of the material in the second bag dragged onto the cart: the quantity dialog
    // asks, 4 typed and OK; 5 gold typed; the offer submitted; Ally answers with an offer of its
    // own, Accept takes it and the server completes the trade.
    ASSERT_TRUE(openBag(1)) << "the second bag opens";
    const uint32_t material = 4;
    ASSERT_EQ(material, BagItems(1)[0]);
    const HFrame cart = FrameGetChild(trade, GM_TRADE_CHILD_CART_PLAYER);
    const HFrame firstSlot = CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), 0);
    ASSERT_TRUE(firstSlot);
    Drag(FrameGetChild(FrameGetChild(inventory, 1), INV_BAG_CHILD_FIRST_SLOT), firstSlot);
    ASSERT_TRUE(Frames([&] { return FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT) != 0; }))
        << "the quantity dialog asks";
    const HFrame split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_NO_FATAL_FAILURE(TypeInto(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_EDIT), "4"));
    ASSERT_TRUE(Frames([&] { return GmItemSplitGetCount(split) == 4; })) << GmItemSplitGetCount(split);
    // The dialog stands inside the cart with its buttons apart.
    const Rect cartRect = FrameGetFrameRect(cart), splitRect = FrameGetFrameRect(split);
    EXPECT_TRUE(splitRect.x0 >= cartRect.x0 && splitRect.x1 <= cartRect.x1 && splitRect.y0 >= cartRect.y0 &&
                splitRect.y1 <= cartRect.y1 && splitRect.x1 - splitRect.x0 > 100)
        << Rects(split) << " in " << Rects(cart);
    EXPECT_GE(FrameGetFrameRect(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_CANCEL)).x0,
              FrameGetFrameRect(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_OK)).x1);
    ClickFrame(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_OK));
    ASSERT_TRUE(Frames([&] {
        uint32_t items[8] = {}, counts[8] = {};
        GmTradeView view = {};
        return GmTradeCartGetItems(cart, items, counts, 8) == 1 && items[0] == material && counts[0] == 4 &&
               GmTradeGetView(trade, &view) && view.transaction == GM_TRADE_TRANSACT_NONE;
    })) << "the four are offered: "
        << CartText(trade) << "\n"
        << ClientLog() << "\n"
        << ServerLog();
    const HFrame gold = FrameGetChild(trade, GM_TRADE_CHILD_GOLD_PLAYER);
    ASSERT_NO_FATAL_FAILURE(TypeInto(FrameGetChild(gold, GM_GOLD_EDIT_CHILD_GOLD), "5"));
    ASSERT_TRUE(Frames([&] {
        uint32_t value = 0;
        FrameSendMsg(gold, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value == 5;
    })) << "5 gold typed";
    ClickFrame(FrameGetChild(trade, GM_TRADE_CHILD_MODIFY));
    ASSERT_TRUE(Frames([&] { return FrameIsEnabled(FrameGetChild(trade, GM_TRADE_CHILD_ACCEPT)); }))
        << "Ally's offer arrives\n"
        << ServerLog();
    ClickFrame(FrameGetChild(trade, GM_TRADE_CHILD_ACCEPT));
    ASSERT_TRUE(Frames([] { return !Dialog(GM_DLG_TRADE); })) << "the trade completes\n" << ServerLog();

    // The server's model and the client agree: the gold, and each bag slot's item and quantity.
    std::string done;
    ASSERT_TRUE(Frames([&] {
        done = LoggedPrefix("game: trade done: ");
        return !done.empty() && done.find("; then " + Carried()) != std::string::npos;
    })) << done
        << "\nclient: " << Carried();
    EXPECT_NE(std::string::npos,
              done.find("gives 5 gold and 1 items (item 4 x 4), receives 7 gold and 1 items"))
        << done;
    EXPECT_EQ(42u, ItemCliGetGold());

    // The chat lines of the trade (the partner's gifts, then the player's) name what the server
    // moved: Ally's 2 of the material and 7 gold, Hero's 4 and 5 gold.
    std::vector<std::string> lines;
    uint32_t position = 0, commType = 0;
    uint64_t time = 0;
    while (CodedString line = ChatLogGetNext(&position, &commType, &time))
        lines.push_back(Testing::CodedTree(line));
    // The gold each way as the server logged it.
    unsigned given = 0, received = 0;
    const size_t gives = done.find("gives "), receives = done.find("receives ");
    ASSERT_NE(std::string::npos, receives) << done;
    given = unsigned(std::stoul(done.substr(gives + 6)));
    received = unsigned(std::stoul(done.substr(receives + 9)));
    ASSERT_GE(lines.size(), 2u);
    const std::string partnerGave = lines[lines.size() - 2], playerGave = lines.back();
    EXPECT_EQ(0u, partnerGave.rfind("1100(8('Ally'), [", 0)) << partnerGave;
    EXPECT_NE(std::string::npos, partnerGave.find("2498(#" + std::to_string(received) + ")])"))
        << partnerGave;
    EXPECT_EQ(0u, playerGave.rfind("1101(8('Ally'), [", 0)) << playerGave;
    EXPECT_NE(std::string::npos, playerGave.find("2498(#" + std::to_string(given) + ")])")) << playerGave;

    // The chat dump typed as a player types it. Hero is no game master yet: the line goes to the
    // server like any other and nothing is written; the server then grants the right, and the same
    // command writes the shown lines into ChatDumps in the player's data folder ($XDG_DATA_HOME/
    // Varnholt), 16-bit little-endian characters with CR LF line ends and one final zero, and says
    // where in the chat.
    const std::filesystem::path dumps = std::filesystem::path(m_dir.File("data")) / "Varnholt" / "ChatDumps";
    const std::filesystem::path dump = dumps / "vh001.txt";
    const size_t commands = CountLogged("game: received 100");
    ASSERT_NO_FATAL_FAILURE(SayInChat("/.chatDump"));
    ASSERT_TRUE(Frames([&] {
        return CountLogged("game: received 100") > commands && MissionCliIsGameMaster();
    })) << "the plain line reaches the server, and the right comes back\n"
        << ServerLog();
    EXPECT_FALSE(std::filesystem::exists(dump));
    ASSERT_NO_FATAL_FAILURE(SayInChat("/.chatDump"));
    ASSERT_TRUE(Frames([&] { return std::filesystem::exists(dump); })) << ClientLog();
    EXPECT_EQ(commands + 1, CountLogged("game: received 100")) << "the game master's command stays here";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Frames([&] {
        bytes = Testing::ReadFileBytes(dump.string());
        return bytes.size() >= 4 && bytes.size() % 2 == 0 && bytes[bytes.size() - 2] == 0 &&
               bytes.back() == 0;
    })) << bytes.size()
        << " bytes";
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(bytes[i] | bytes[i + 1] << 8);
    EXPECT_EQ(1u, std::count(text.begin(), text.end(), u'\0')) << "one zero, at the end";
    EXPECT_NE(std::u16string::npos, text.find(u"Ally")) << "the trade's lines";
    EXPECT_NE(std::u16string::npos, text.find(u"/.chatDump")) << "the plain line the server sent back";
    // Each line ends with the line break text twice; the local server's placeholder strings make
    // it a line feed, and any line feed in the text leaves as CR LF.
    const std::u16string lineEnd = u"\r\n\r\n";
    EXPECT_EQ(lineEnd + u'\0', text.substr(text.size() - lineEnd.size() - 1));
    size_t lineEnds = 0;
    for (size_t at = text.find(lineEnd); at != std::u16string::npos; at = text.find(lineEnd, at + 1))
        ++lineEnds;
    EXPECT_GE(lineEnds, 3u) << "the trade's two lines and the plain line at least";
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_TRUE(text[i] != u'\n' || (i > 0 && text[i - 1] == u'\r')) << "a bare line feed at " << i;
    std::string notice;
    ASSERT_TRUE(Frames([&] {
        uint32_t at = 0, type = 0;
        uint64_t when = 0;
        while (CodedString line = ChatLogGetNext(&at, &type, &when))
            if (type == COMM_TYPE_NOTICE)
                notice = Testing::CodedTree(line);
        return notice.rfind("37650(", 0) == 0;
    })) << notice;
    EXPECT_EQ("37650('" + dump.string() + "')", notice);
}

}  // namespace
