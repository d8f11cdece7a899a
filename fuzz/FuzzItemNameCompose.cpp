// Item names and descriptions composed from code words as the game server sends them. An input is
// a header of 20 bytes (type, options, quantity, item flags, unit value, price, extra value; all
// little-endian) and up to 64 code words of 4 bytes; the terminator is added. The base name is a
// valid coded text, as the item client guarantees. Whatever the words, nothing asserts, nothing
// reads outside a table, and every text composed is a well-formed coded text.
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "FuzzCheck.h"
#include "Game/Item/ItemName.h"

#include <cstring>

namespace FuzzItemNameComposeLocal {

namespace {

constexpr size_t FUZZ_ITEM_HEADER = 20;
constexpr uint32_t FUZZ_ITEM_MAX_WORDS = 64;

uint32_t FuzzItemRead(const uint8_t* data, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= uint32_t(data[i]) << (8 * i);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_ITEM_HEADER)
        return 0;
    const uint32_t type = data[0];
    const uint32_t options = FuzzItemRead(data + 1, 2);
    const uint32_t quantity = FuzzItemRead(data + 3, 1) | (FuzzItemRead(data + 4, 1) << 8);
    const uint32_t itemFlags = FuzzItemRead(data + 5, 4);
    const uint32_t unitValue = FuzzItemRead(data + 9, 4);
    const uint32_t price = FuzzItemRead(data + 13, 4);
    const uint32_t value = FuzzItemRead(data + 17, 3);
    uint32_t count = uint32_t((size - FUZZ_ITEM_HEADER) / 4);
    if (count > FUZZ_ITEM_MAX_WORDS)
        count = FUZZ_ITEM_MAX_WORDS;
    ItemCode codes[FUZZ_ITEM_MAX_WORDS + 1];
    for (uint32_t i = 0; i < count; ++i)
        codes[i] = FuzzItemRead(data + FUZZ_ITEM_HEADER + 4 * i, 4);
    codes[count] = ITEM_CODE_TERMINATOR;

    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    CodedString name = nullptr, single = nullptr, description = nullptr;
    ItemNameCompose(TextEncode(500, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_END), quantity, type, value, options,
                    itemFlags, unitValue, price, count + 1, codes, &name, &single, &description);
    FuzzCheck(name && TextValidateCoded(name));
    FuzzCheck(single && TextValidateCoded(single));
    FuzzCheck(!description || TextValidateCoded(description));
    TextReleaseBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}

}  // namespace FuzzItemNameComposeLocal
