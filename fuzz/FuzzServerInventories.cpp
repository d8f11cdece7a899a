// The local server's file of the characters' inventories, read at its start: whatever the bytes,
// the read ends with the inventories or with an error that names its line, and what it reads is
// written back to the same text, whose next arrival makes the same inventory again.
#include "Testing/ItemModel.h"
#include "fuzz/FuzzCheck.h"
#include "tools/VhServerInventory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzServerInventoriesLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u16string baseName = u"\x0105";
    VhServerKeptInventories kept;
    std::string error;
    const bool read = VhServerInventoriesParse(text, baseName, &kept, &error);
    FuzzCheck(read == error.empty());
    FuzzCheck(read || kept.empty());
    FuzzCheck(read || error.rfind("line ", 0) == 0 || error.rfind("longer than ", 0) == 0);
    FuzzCheck(kept.size() <= VH_SERVER_INVENTORIES_MAX);
    if (read) {
        const std::string written = VhServerInventoriesText(kept);
        VhServerKeptInventories again;
        FuzzCheck(VhServerInventoriesParse(written, baseName, &again, &error));
        FuzzCheck(VhServerInventoriesText(again) == written);
        for (const auto& [name, model] : kept) {
            // The inventory as the next game makes it: every message of its arrival applies.
            Testing::ItemModel next(model->InventoryId(), baseName);
            for (const Testing::ItemModelMsg& message : model->Arrival())
                next.Apply(message);
            FuzzCheck(next.DescribeCarried() == model->DescribeCarried());
            FuzzCheck(next.Worn(10) == model->Worn(10));
        }
    }
    return 0;
}

}  // namespace FuzzServerInventoriesLocal
