// Depend tables from disk and from servers: a table loads whole or not at all, pair parsing
// agrees with the load, and expansion of any request ends with each known file once.
// Input: the table, then (after the last 0xFFFFFFFF word, when there is one) base ids to request.
#include "Net/FileCli/FcDepend.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

namespace FuzzFileDependLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    size_t tableBytes = size;
    for (size_t at = size & ~size_t(3); at >= 4; at -= 4) {
        uint32_t word;
        memcpy(&word, data + at - 4, 4);
        if (word == 0xFFFFFFFF) {
            tableBytes = at - 4;
            break;
        }
    }
    TArray<FcPair> parsed;
    const uint32_t parseCode = FcDepParsePairs(uint32_t(tableBytes), data, &parsed);
    const uint32_t loadCode = FcDepLoad(uint32_t(tableBytes), data);
    FuzzCheck(parseCode == loadCode);
    TArray<FcPair> all;
    FcDepListAll(&all);
    FuzzCheck(loadCode ? all.Count() == 0 : all.Count() == parsed.Count());

    TArray<FcPair> request;
    for (size_t at = tableBytes + 4; at + 4 <= size; at += 4) {
        uint32_t baseId;
        memcpy(&baseId, data + at, 4);
        request.Add(FcPair{0, baseId});
    }
    FcDepContext* context = nullptr;
    for (bool noDeps : {false, true}) {
        TArray<FcPair> pairs;
        pairs.Assign(request.Ptr(), request.Count());
        FcDepExpand(&pairs, &context, noDeps);
        std::set<uint32_t> seen;
        for (const FcPair& pair : pairs)
            FuzzCheck(seen.insert(pair.baseId).second && pair.fileId);
        FuzzCheck(pairs.Count() <= all.Count());
    }
    FcDepFreeContext(context);
    FcDepClear();
    return 0;
}

}  // namespace FuzzFileDependLocal
