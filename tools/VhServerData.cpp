#include "tools/VhServerData.h"

#include "Game/Const/Const.h"

std::string VhServerPlaceholder(uint32_t fileId) {
    return "placeholder of file " + std::to_string(fileId);
}

void VhServerAddFiles(Testing::FilePeerStore* store) {
    for (uint32_t i = 0; i < VH_SERVER_EXTRA_FILES; ++i) {
        const uint32_t id = VH_SERVER_EXTRA_BASE_ID + i;
        store->Add({id, id, VhServerPlaceholder(id), {}});
    }
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> depends;
        if (i < VH_SERVER_EXTRA_FILES)
            depends.push_back(VH_SERVER_EXTRA_BASE_ID + i);
        store->Add({ids[i], ids[i], VhServerPlaceholder(ids[i]), depends});
    }
}
