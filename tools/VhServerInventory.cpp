/*
 * Carries the characters' inventories from one session to the next, as item models in memory and
 * as lines of tab-separated fields in a file. Writing turns the messages of a model's arrival into
 * lines; reading checks each line, turns it back into messages and applies them to a new model.
 * The "inventory" host lines send a character its kept model or the starting one, then keep the
 * session's model under its name. Login messages drop or move kept entries, and a mission's
 * completion adds an item. The kept entries, the sessions' models and the path are shared under
 * one lock, and messages are sent after it is released.
 */
#include "tools/VhServerInventory.h"

#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerCharacters.h"
#include "tools/VhServerData.h"
#include "tools/VhServerKeptFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Written as the first line and handed to the reader within FORM, so writer and reader agree on it
// through this one constant.
constexpr char HEADER[] = "VhServer inventories 1";
// A file larger than the most inventories can be is not read at all.
constexpr size_t FILE_MAX_BYTES = 8 * 1024 * 1024;
constexpr VhServerKeptFileForm FORM = {HEADER, "an inventories file", "inventories", FILE_MAX_BYTES};
// Weapon sets are numbered 0 to 3 in the "current" and "set" lines.
constexpr uint32_t WEAPON_SETS = 4;
// A "bag" line may name types 1 to LAST_BAG_TYPE; type 2 is accepted for the third bag alone.
constexpr uint32_t CARRIED_BAG_TYPE = 1, EQUIPMENT_BAG_TYPE = 2, LAST_BAG_TYPE = 5;
constexpr uint32_t CARRIED_BAG_SLOTS = 5;

// Fills the digits from the last to the first, so the result has a fixed width: Hex(0x1A3, 4)
// gives "01A3". Higher digits that do not fit are dropped, so the width has to cover the value.
std::string Hex(uint32_t value, int digits) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[size_t(i)] = DIGITS[value & 15];
    return out;
}

// Takes digits of either case and refuses an empty text. The length is not checked here: past 8
// digits the first ones would be shifted out, so callers fix the length at 4 or 8 themselves. On a
// bad digit value holds what was read before it.
bool FromHex(const std::string& text, uint32_t* value) {
    *value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        *value = *value << 4 | uint32_t(digit);
    }
    return !text.empty();
}

// A decimal number of at most 32 bits, digits only.
bool Number(const std::string& text, uint32_t* value) {
    // The limit of ten digits comes before std::stoull, which would throw on a number too long for
    // 64 bits.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const uint64_t wide = std::stoull(text);
    // Ten digits can still exceed 32 bits: 4294967295 passes, 4294967296 is refused.
    if (wide > UINT32_MAX)
        return false;
    *value = uint32_t(wide);
    return true;
}

// Splits at each separator and keeps empty fields, so an item without a name or codes still has
// its 14 fields. An empty line gives one empty field, which is why callers may read the first
// field unchecked.
std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t at = line.find(separator, start);
        fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// The lines of one kept inventory, as its arrival makes it again.
std::string InventoryText(const std::u16string& name, const Testing::ItemModel& model) {
    // The counters for the next item and bag ids stand in this first line, because the arrival's
    // messages handled below do not bring them.
    std::string text = "inventory\t" + VhServerCharacterNameText(name) + "\t" +
                       std::to_string(model.InventoryId()) + "\t" + std::to_string(model.NextItemId()) +
                       "\t" + std::to_string(model.NextBagId()) + "\n";
    // Message values are pointer-sized; the file holds their low 32 bits, the most that Number
    // reads back.
    const auto word = [](uintptr_t value) { return std::to_string(uint32_t(value)); };
    std::vector<uint32_t> made;
    // Lines keep the order of the arrival. The reader depends on it: an item must be known before
    // a bag, place or set names it, and a bag before a place does.
    for (const Testing::ItemModelMsg& m : model.Arrival()) {
        switch (m[0]) {
            case 350:
                // The item's making; its details follow at once.
                text += "item\t" + word(m[1]);
                // Leaves the line open: the id and these 8 values are the first 9 numbers, and the
                // 352 that follows adds 2 more, the name and the codes, then ends the line.
                for (size_t i = 2; i <= 9; ++i)
                    text += "\t" + word(m[i]);
                // Remembered for the PvP lines at the end, which are written for these items
                // alone.
                made.push_back(uint32_t(m[1]));
                break;
            case 352: {
                text += "\t" + word(m[2]) + "\t" + word(m[3]) + "\t";
                // Each unit of the name becomes 4 hex digits, so a unit equal to a tab or line
                // break cannot split the line. A null pointer gives an empty field.
                for (const char16_t* unit = reinterpret_cast<const char16_t*>(m[4]); unit && *unit; ++unit)
                    text += Hex(*unit, 4);
                text += "\t";
                // m[5] counts the codes that start at m[6]; the check against the message's size
                // stops at its real end if the count is larger. Two codes 10 and 11 become
                // "0000000A 0000000B".
                for (size_t i = 6; i < 6 + size_t(m[5]) && i < m.size(); ++i)
                    text += (i > 6 ? " " : "") + Hex(uint32_t(m[i]), 8);
                text += "\n";
                break;
            }
            case 319:
                text += "bag\t" + word(m[2]) + "\t" + word(m[3]) + "\t" + word(m[4]) + "\t" + word(m[5]) +
                        "\t" + word(m[6]) + "\n";
                break;
            case 328:
                text += "current\t" + word(m[2]) + "\n";
                break;
            case 318:
                text += "place\t" + word(m[2]) + "\t" + word(m[3]) + "\t" + word(m[4]) + "\n";
                break;
            case 327:
                text += "set\t" + word(m[2]) + "\t" + word(m[3]) + "\t" + word(m[4]) + "\n";
                break;
            case 320:
                // Opens the line that the 321 below completes, so the two amounts of gold share
                // one line; this needs 321 to come straight after 320.
                text += "gold\t" + word(m[2]);
                break;
            case 321:
                text += "\t" + word(m[2]) + "\n";
                break;
            default:
                break;
        }
    }
    // PvP data of an item that did not arrive is left out, because the reader refuses a "pvp" line
    // for an unknown item and with it the whole text.
    for (const auto& [id, pvp] : model.PvpItems())
        if (std::find(made.begin(), made.end(), id) != made.end())
            text += "pvp\t" + std::to_string(id) + "\t" + std::to_string(pvp.pvpItem) + "\t" +
                    std::to_string(pvp.count) + "\t" + std::to_string(pvp.upgrades[0]) + "\t" +
                    std::to_string(pvp.upgrades[1]) + "\t" + std::to_string(pvp.upgrades[2]) + "\t" +
                    std::to_string(pvp.color) + "\n";
    return text;
}

// One inventory as its lines are read: checked as they come, then built by the messages of its
// arrival, which the model takes as it takes what a game sends.
struct Reading {
    std::u16string name;
    uint32_t inventoryId = 0, nextItem = 0, nextBag = 0;
    // In the order of the lines, without the 324 that opens the inventory, which Build applies
    // first.
    std::vector<Testing::ItemModelMsg> messages;
    // The messages hold bare pointers into these strings. Each string has its own allocation, so
    // its address stays the same while this vector grows, and it must live until Build has applied
    // the messages.
    std::vector<std::shared_ptr<std::u16string>> names;  // the items' names the messages point at
    // Ids made so far, those lying in a bag's slot, and those that are themselves a bag's item.
    // The last two are drawn from the first and share no id, so an item is used in one place at
    // most.
    std::set<uint32_t> items, placed, bagItems;
    struct Bag {
        uint32_t id, type, size;
        // One flag for each slot, set when a "place" line fills it.
        std::vector<bool> used;
    };
    std::vector<Bag> bags;
    // Slots taken by bags of type 1; bags of other types are not entered here.
    std::set<uint32_t> carriedSlots;
    std::map<uint32_t, Testing::ItemModel::PvpMade> pvp;
    // Set by the first "gold" line so that a second is refused.
    bool gold = false;

    // Reads one line of the inventory (after its first); empty, or what is wrong with it.
    std::string Line(const std::vector<std::string>& f) {
        std::vector<uint32_t> n;
        // Reads the fields from up to, but not including, to, and appends them to n; with from 1,
        // n[0] is f[1]. It indexes f unchecked, so each caller tests the number of fields first.
        const auto numbers = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                uint32_t value = 0;
                if (!Number(f[i], &value))
                    return false;
                n.push_back(value);
            }
            return true;
        };
        const std::string& kind = f[0];
        if (kind == "item") {
            // Fields 1 to 11 become n[0] to n[10]: the first 9 go into the 350, the last 2 into
            // the 352. Field 12 is the name and field 13 the codes, and both may be empty.
            if (f.size() != 14 || !numbers(1, 12))
                return "an item is not 11 numbers, a name and codes";
            if (!n[0] || items.count(n[0]))
                return "the item " + f[1] + " is no new item";
            if (items.size() >= VH_SERVER_INVENTORY_ITEMS_MAX)
                return "more than " + std::to_string(VH_SERVER_INVENTORY_ITEMS_MAX) + " items";
            auto name = std::make_shared<std::u16string>();
            // Length 0 passes and means no name; "01000101" is two units, while a length of 6 is
            // refused.
            if (f[12].size() % 4 || f[12].size() / 4 > VH_SERVER_INVENTORY_NAME_MAX)
                return "the item's name is not up to " + std::to_string(VH_SERVER_INVENTORY_NAME_MAX) +
                       " units of 4 hex digits";
            for (size_t i = 0; i < f[12].size(); i += 4) {
                uint32_t unit = 0;
                // A zero unit would end the name early for whoever reads it through the bare
                // pointer, so it is refused.
                if (!FromHex(f[12].substr(i, 4), &unit) || !unit)
                    return "the item's name is not up to " + std::to_string(VH_SERVER_INVENTORY_NAME_MAX) +
                           " units of 4 hex digits";
                name->push_back(char16_t(unit));
            }
            std::vector<uint32_t> codes;
            // Splitting an empty field would give one empty code, which the length check below
            // would refuse, so an item without codes skips the loop.
            if (!f[13].empty())
                for (const std::string& code : Fields(f[13], ' ')) {
                    uint32_t value = 0;
                    if (code.size() != 8 || !FromHex(code, &value) ||
                        codes.size() >= VH_SERVER_INVENTORY_CODES_MAX)
                        return "the item's codes are not up to " +
                               std::to_string(VH_SERVER_INVENTORY_CODES_MAX) + " words of 8 hex digits";
                    codes.push_back(value);
                }
            items.insert(n[0]);
            messages.push_back({350, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]});
            // Same layout as InventoryText reads: the name's pointer at index 4, the number of
            // codes at 5 and the codes from 6. An empty name goes as a null pointer, which is
            // written back as an empty field.
            Testing::ItemModelMsg details = {352,
                                             n[0],
                                             n[9],
                                             n[10],
                                             name->empty() ? 0 : reinterpret_cast<uintptr_t>(name->c_str()),
                                             codes.size()};
            details.insert(details.end(), codes.begin(), codes.end());
            messages.push_back(std::move(details));
            // Moves the shared pointer, not the string, so the address already put into the
            // message stays valid.
            names.push_back(std::move(name));
            return "";
        }
        if (kind == "bag") {
            if (f.size() != 6 || !numbers(1, 6))
                return "a bag is not 5 numbers";
            const uint32_t type = n[0], bagSlot = n[1], id = n[2], size = n[3], bagItem = n[4];
            if (!type || type > LAST_BAG_TYPE)
                return "the bag's type " + f[1] + " is none the inventory has";
            if (!id || std::any_of(bags.begin(), bags.end(), [&](const Bag& b) { return b.id == id; }))
                return "the bag " + f[3] + " is no new bag";
            if (!size || size > VH_SERVER_INVENTORY_BAG_SLOTS_MAX)
                return "the bag's size is not 1 to " + std::to_string(VH_SERVER_INVENTORY_BAG_SLOTS_MAX);
            if (bags.size() >= VH_SERVER_INVENTORY_BAGS_MAX)
                return "more than " + std::to_string(VH_SERVER_INVENTORY_BAGS_MAX) + " bags";
            // The two carried bags and the equipment bag come first, as every inventory begins.
            const bool equipment = id == Testing::ItemModel::EQUIP_BAG && type == EQUIPMENT_BAG_TYPE &&
                                   size == Testing::ItemModel::EQUIP_SLOTS;
            // The type allowed depends on how many bags came before: the first two must be type 1,
            // the third the equipment bag with its fixed id and size, and later ones anything but
            // type 2. A fourth bag of type 1 is therefore fine if its slot is free.
            const bool fits = bags.size() < 2    ? type == CARRIED_BAG_TYPE
                              : bags.size() == 2 ? equipment
                                                 : type != EQUIPMENT_BAG_TYPE;
            if (!fits)
                return "the inventory does not begin with its two carried bags and its equipment bag";
            // The insert both tests and takes the slot, and runs only for a slot below 5. Other
            // types skip this, so an auxiliary bag of type 3 may have slot 6.
            if (type == CARRIED_BAG_TYPE &&
                (bagSlot >= CARRIED_BAG_SLOTS || !carriedSlots.insert(bagSlot).second))
                return "the carried bag's slot " + f[2] + " is taken or none";
            // 0 means that the bag is no item. Otherwise the item must have been made by an
            // earlier line, lie in no slot and not serve as another bag.
            if (bagItem &&
                (!items.count(bagItem) || placed.count(bagItem) || !bagItems.insert(bagItem).second))
                return "the bag's item " + f[5] + " is none the inventory has free";
            bags.push_back({id, type, size, std::vector<bool>(size, false)});
            messages.push_back({319, inventoryId, type, bagSlot, id, size, bagItem});
            return "";
        }
        if (kind == "current") {
            // The order of the tests matters: n[0] exists only once numbers has succeeded.
            if (f.size() != 2 || !numbers(1, 2) || n[0] >= WEAPON_SETS)
                return "the current weapon set is not 0 to 3";
            messages.push_back({328, inventoryId, n[0]});
            return "";
        }
        if (kind == "place") {
            if (f.size() != 4 || !numbers(1, 4))
                return "a place is not 3 numbers";
            if (!items.count(n[0]) || placed.count(n[0]) || bagItems.count(n[0]))
                return "the item " + f[1] + " is none the inventory has free";
            const auto bag =
                std::find_if(bags.begin(), bags.end(), [&](const Bag& b) { return b.id == n[1]; });
            // Slots count from 0, so a bag of size 5 has slots 0 to 4. The size is tested before
            // used is indexed, which would otherwise read past its end.
            if (bag == bags.end() || n[2] >= bag->size || bag->used[n[2]])
                return "no free slot " + f[3] + " of a bag " + f[2];
            bag->used[n[2]] = true;
            placed.insert(n[0]);
            messages.push_back({318, inventoryId, n[0], n[1], n[2]});
            return "";
        }
        if (kind == "set") {
            if (f.size() != 4 || !numbers(1, 4) || n[0] >= WEAPON_SETS)
                return "a weapon set is not 0 to 3 and two items";
            // 0 stands for an empty hand. An item need not be placed in a bag, and several sets
            // may hold the same one.
            for (const uint32_t held : {n[1], n[2]})
                if (held && !items.count(held))
                    return "the weapon set holds an item the inventory does not have";
            messages.push_back({327, inventoryId, n[0], n[1], n[2]});
            return "";
        }
        if (kind == "gold") {
            // One line becomes two messages, 320 for the first amount and 321 for the second, as
            // InventoryText joined them.
            if (f.size() != 3 || !numbers(1, 3) || gold)
                return "the gold is not carried and stored, once";
            gold = true;
            messages.push_back({320, inventoryId, n[0]});
            messages.push_back({321, inventoryId, n[1]});
            return "";
        }
        if (kind == "pvp") {
            if (f.size() != 8 || !numbers(1, 8))
                return "a PvP item's making is not 7 numbers";
            if (!items.count(n[0]) || pvp.count(n[0]))
                return "the PvP item " + f[1] + " is none the inventory has, or twice";
            // Goes into a map of its own and not into the messages; Build hands it to the model
            // through Resume. The numbers stand in the order InventoryText writes them.
            pvp[n[0]] = {n[1], n[2], {n[3], n[4], n[5]}, n[6]};
            return "";
        }
        return "neither a line of an inventory nor the end";
    }

    // The model the lines make; empty, or what is missing.
    std::string Build(const std::u16string& baseName, std::shared_ptr<Testing::ItemModel>* model) const {
        // Counting is enough here, because Line accepts the first three bags only as two carried
        // ones and the equipment bag.
        if (bags.size() < 3)
            return "the inventory of " + VhServerCharacterNameText(name) +
                   " has not its two carried bags and its equipment bag";
        auto made = std::make_shared<Testing::ItemModel>(inventoryId, baseName);
        // Opens the inventory before any message that refers to it is applied.
        made->Apply({324, inventoryId, 0});
        for (const Testing::ItemModelMsg& message : messages)
            made->Apply(message);
        // The id counters and the PvP data come from no message, so they are set once the items
        // and bags exist.
        made->Resume(nextItem, nextBag, pvp);
        *model = std::move(made);
        return "";
    }
};

// Used for the log's texts. The buffer is sized first, then cut at the first zero byte; without
// one, find gives npos and min keeps the full size.
std::string Utf8(const std::u16string& text) {
    std::string out(StrUtf8Bytes(text.c_str(), uint32_t(text.size())), '\0');
    StrWideToUtf8(out.data(), text.c_str(), uint32_t(out.size()));
    out.resize(std::min(out.find('\0'), out.size()));
    return out;
}

// A name of a login record at byte offset at (20 units at most, up to its terminator).
std::u16string RecordName(const Testing::MsgPeerMessage& message, size_t at) {
    // The buffer starts as 20 zero units and at most 40 bytes are copied, so a short record yields
    // a shorter or empty name. Testing the size against at first keeps the subtraction from
    // wrapping below zero.
    constexpr size_t NAME_CHARS = 20;
    std::u16string name(NAME_CHARS, u'\0');
    if (message.record.size() > at)
        std::memcpy(name.data(), message.record.data() + at,
                    std::min(2 * NAME_CHARS, message.record.size() - at));
    name.resize(std::min(name.find(u'\0'), name.size()));
    return name;
}

}  // namespace

std::string VhServerInventoriesText(const VhServerKeptInventories& kept) {
    std::string text = std::string(HEADER) + "\n";
    for (const auto& [name, model] : kept)
        if (model)
            text += InventoryText(name, *model);
    // The closing count lets the reader tell a complete text from one that lost inventories.
    return text + "end " + std::to_string(kept.size()) + "\n";
}

bool VhServerInventoriesParse(const std::string& text, const std::u16string& baseName,
                              VhServerKeptInventories* kept, std::string* error) {
    kept->clear();
    // The inventory whose lines are being read; null before the first "inventory" line. The next
    // such line or the end closes it.
    std::unique_ptr<Reading> reading;
    // The inventory read so far joins the others.
    const auto finish = [&]() -> std::string {
        // Nothing is open before the first inventory, nor in a text that holds none, and that is
        // no error.
        if (!reading)
            return "";
        std::shared_ptr<Testing::ItemModel> model;
        if (std::string why = reading->Build(baseName, &model); !why.empty())
            return why;
        (*kept)[reading->name] = std::move(model);
        reading.reset();
        return "";
    };
    const auto onEnd = [&](const std::string& count) -> std::string {
        if (std::string why = finish(); !why.empty())
            return why;
        // Compared after finish, so the last inventory is already counted.
        uint32_t number = 0;
        if (!Number(count, &number) || number != kept->size())
            return "the end counts " + count + " inventories, not the " + std::to_string(kept->size()) +
                   " read";
        return "";
    };
    const auto onLine = [&](const std::string& line) -> std::string {
        const std::vector<std::string> fields = Fields(line, '\t');
        if (fields[0] == "inventory") {
            // The previous inventory is closed before the new name is checked, so the checks for a
            // repeated name and for the maximum see it too.
            if (std::string why = finish(); !why.empty())
                return why;
            auto next = std::make_unique<Reading>();
            // The inventory's id must not be 0; the two counters are taken as they are.
            if (fields.size() != 5 || !VhServerCharacterNameRead(fields[1], &next->name) ||
                !Number(fields[2], &next->inventoryId) || !Number(fields[3], &next->nextItem) ||
                !Number(fields[4], &next->nextBag) || !next->inventoryId)
                return "an inventory is not a character's name and 3 numbers";
            if (kept->count(next->name))
                return "the inventory of " + fields[1] + " a second time";
            if (kept->size() >= VH_SERVER_INVENTORIES_MAX)
                return "more than " + std::to_string(VH_SERVER_INVENTORIES_MAX) + " inventories";
            reading = std::move(next);
            return "";
        }
        if (!reading)
            return "neither an inventory nor the end";
        return reading->Line(fields);
    };
    if (VhServerKeptFileParse(text, FORM, onLine, onEnd, error))
        return true;
    // Inventories read before the failing line are dropped as well, so the caller gets the whole
    // text or nothing.
    kept->clear();
    return false;
}

std::string VhServerInventoriesPath(const std::string& charactersPath) {
    // The file lies beside the characters' file under the same stem: "a/characters.txt" gives
    // "a/characters.inventories".
    return std::filesystem::path(charactersPath).replace_extension(".inventories").string();
}

// A fixed list, wider than what InventoryText writes: 313 and 326, for example, have no line
// there. 324 is not in it, although Build applies one to open an inventory.
bool VhServerInventoryKeeps(uint32_t messageId) {
    switch (messageId) {
        case 313:
        case 318:
        case 319:
        case 320:
        case 321:
        case 326:
        case 327:
        case 328:
        case 331:
        case 332:
        case 333:
        case 335:
        case 336:
        case 338:
        case 339:
        case 349:
        case 350:
        case 352:
        case 353:
            return true;
        default:
            return false;
    }
}

// Writes the whole set anew each time. An empty result means there is nothing to report, which
// includes having no path. It takes no lock itself: the callers here already hold it, and locking
// the mutex again would hang or worse.
std::string VhServerInventories::Save() const {
    if (path.empty())
        return "";
    return VhServerKeptFileWrite(path, FORM, VhServerInventoriesText(kept));
}

void VhServerKeepInventoriesIn(Testing::MsgPeerScript* script, const std::string& path) {
    const std::shared_ptr<VhServerInventories> inventories = VhServerInventoriesOf(script);
    if (!inventories)
        return;
    std::string line;
    {
        std::lock_guard<std::mutex> guard(inventories->lock);
        // Set before loading, so later calls of Save write to this path.
        inventories->path = path;
        line = VhServerKeptFileLoad(
            path, FORM,
            [&](const std::string& text, std::string* why) {
                VhServerKeptInventories read;
                // Parsed into a separate set and moved over only on success, so a text that fails
                // leaves the kept inventories as they were.
                if (!VhServerInventoriesParse(text, inventories->baseName, &read, why))
                    return false;
                inventories->kept = std::move(read);
                return true;
            },
            [&] {
                std::string names;
                for (const auto& [name, model] : inventories->kept)
                    names += (names.empty() ? "" : ", ") + Utf8(name);
                return names.empty() ? std::string("none") : names;
            },
            "every character starts from the starting one");
    }
    script->Log(line);
}

void VhServerKeepInventories(Testing::MsgPeerScript* script,
                             const std::shared_ptr<VhServerInventories>& inventories) {
    // The character played ($playName) arrives with its inventory as kept, or, the first time, with
    // the starting one; either way the session's model becomes the character's from here on.
    script->SetHostLines(
        "inventory", [inventories, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            // Read when the lines run, not when they are registered, so it names the character
            // being played now.
            const std::u16string name = script->Text("playName");
            std::shared_ptr<Testing::ItemModel> kept;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                if (const auto it = inventories->kept.find(name); it != inventories->kept.end())
                    kept = it->second;
                // Entered before the first message goes out and removed once the last has, so the
                // kept model can be found by its session in between.
                if (kept)
                    inventories->arriving[&session] = kept;
            }
            if (kept) {
                // Sent without the lock, which the hook on sent messages in
                // VhServerGiveMissionRewards takes too.
                for (const Testing::ItemModelMsg& message : kept->Arrival())
                    script->HostSend(session, message);
            } else if (!script->SendPart(session, VH_SERVER_STARTING_INVENTORY)) {
                return;
            }
            std::string carried, failed;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                inventories->arriving.erase(&session);
                const auto it = inventories->models.find(&session);
                if (it == inventories->models.end() || !it->second)
                    return;
                // The kept entry and the session share one model, so later changes during play
                // show in both without copying. They reach the file only with the next Save.
                inventories->kept[name] = it->second;
                carried = it->second->DescribeCarried();
                failed = inventories->Save();
            }
            script->Log("game: " + Utf8(name) + "'s inventory " + (kept ? "as kept" : "from the start") +
                        ": " + carried);
            if (!failed.empty())
                script->Log(failed);
        });
    // What the player's character wears, as the session's model holds it.
    script->SetHostLines(
        "worn", [inventories, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            Testing::ItemModelMsg worn;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                const auto it = inventories->models.find(&session);
                if (it == inventories->models.end() || !it->second)
                    return;
                // Copied out under the lock, so that the sending below can happen without it.
                worn = it->second->Worn(VH_SERVER_PLAYER_AGENT);
            }
            script->HostSend(session, worn);
        });
    // A character deleted (login 7 {trans, name}): a character made later under its name starts
    // afresh.
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 7,
                      [inventories, script](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                          // The name follows 8 bytes into the record.
                          const std::u16string name = RecordName(message, 8);
                          std::string failed;
                          {
                              std::lock_guard<std::mutex> guard(inventories->lock);
                              // erase returns 0 for a character without a kept inventory, and then
                              // the file is not rewritten.
                              if (inventories->kept.erase(name))
                                  failed = inventories->Save();
                          }
                          if (!failed.empty())
                              script->Log(failed);
                      });
    // A character renamed (login 42 and 55 {trans, old name, new name}) keeps its inventory: once
    // the account's characters have taken the new name (their answer comes first), the inventory
    // goes with it.
    for (const uint32_t id : {42u, 55u})
        VhServerOnMessage(
            script, GC_PROTOCOL_LOGIN, id,
            [inventories, script](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                // The old name takes 20 units of 2 bytes from offset 8, so the new one starts at 8
                // + 40 = 48.
                const std::u16string from = RecordName(message, 8), to = RecordName(message, 48);
                VhServerCharacter character;
                // Moves on only if the account now has the new name and no longer the old one; a
                // rename that was refused leaves the inventory where it is. Equal names stop here,
                // since the erase below would remove the entry just stored.
                if (from == to || !VhServerKeptCharacterLook(script, to, &character) ||
                    VhServerKeptCharacterLook(script, from, &character))
                    return;
                std::string failed;
                {
                    std::lock_guard<std::mutex> guard(inventories->lock);
                    const auto it = inventories->kept.find(from);
                    if (it == inventories->kept.end())
                        return;
                    // Replaces an inventory still kept under the new name.
                    inventories->kept[to] = it->second;
                    inventories->kept.erase(from);
                    failed = inventories->Save();
                }
                if (!failed.empty())
                    script->Log(failed);
            });
}

void VhServerGiveMissionRewards(Testing::MsgPeerScript* script,
                                const std::shared_ptr<VhServerInventories>& inventories) {
    // A mission's completion (150) gives its reward into the auxiliary bag (made anew for an
    // inventory that lacks one); the next outpost offers the bag's items to take over.
    constexpr uint32_t MISSION_DONE = 150;
    // Type 3 and slot 6 lie outside the rules for carried bags, so Line accepts this bag when the
    // file is read back, as long as it comes after the first three.
    constexpr uint32_t AUXILIARY_BAG_TYPE = 3, AUXILIARY_BAG_SLOT = 6, AUXILIARY_SLOTS = 4;
    constexpr uint32_t REWARD_TYPE = 24, REWARD_QUANTITY = 1;  // a shield
    VhServerOnSent(script, [inventories, script](Testing::MsgPeerSession& session,
                                                 const std::vector<uintptr_t>& values) {
        // The hook sees other messages as well, so they are turned away before the lock is taken.
        if (session.Protocol() != GC_PROTOCOL_GAME || values.empty() || values[0] != MISSION_DONE)
            return;
        std::vector<Testing::ItemModelMsg> reward;
        std::shared_ptr<Testing::ItemModel> model;
        {
            std::lock_guard<std::mutex> guard(inventories->lock);
            const auto it = inventories->models.find(&session);
            if (it == inventories->models.end() || !it->second)
                return;
            model = it->second;
            const Testing::ItemModel& held = *model;
            if (!held.FindBag(VH_SERVER_AUXILIARY_BAG))
                reward.push_back(model->AddBag(AUXILIARY_BAG_TYPE, AUXILIARY_BAG_SLOT,
                                               VH_SERVER_AUXILIARY_BAG, AUXILIARY_SLOTS));
            // A bag just asked for above is not in the model until its message is sent, so FindBag
            // may still find none; its slots are then taken as four empty ones.
            const std::vector<uint32_t> slots = held.FindBag(VH_SERVER_AUXILIARY_BAG)
                                                    ? held.BagSlots(VH_SERVER_AUXILIARY_BAG)
                                                    : std::vector<uint32_t>(AUXILIARY_SLOTS, 0);
            const auto free = std::find(slots.begin(), slots.end(), 0u);
            // Can happen only with a bag that was there before, as a new one is empty, so no bag
            // message is lost by returning here.
            if (free == slots.end()) {
                script->Log("game: the auxiliary bag is full: the mission's reward is not given");
                return;
            }
            // The distance from the beginning is the slot's number: with slots {7, 0, 0, 0} the
            // item goes into slot 1. Its messages follow that of a new bag, which has to exist
            // first.
            for (Testing::ItemModelMsg& m : model->Put(REWARD_TYPE, REWARD_QUANTITY, VH_SERVER_AUXILIARY_BAG,
                                                       uint32_t(free - slots.begin())))
                reward.push_back(std::move(m));
        }
        // Each leaves as its own message; the model follows each as it is sent.
        for (const Testing::ItemModelMsg& message : reward)
            script->HostSend(session, message);
        script->Log("game: the mission's reward waits in the auxiliary bag");
    });
}
