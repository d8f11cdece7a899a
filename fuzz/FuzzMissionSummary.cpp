// Character summaries from the login server: any bytes decode or fail cleanly, and a summary that
// decodes encodes to version-8 bytes that decode to the same summary.
#include "Game/Mission/MissionCli.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>

namespace FuzzMissionSummaryLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024)
        return 0;
    MissionSummary summary;
    bool converted;
    if (!MissionCliDecodeSummary(uint32_t(size), data, &summary, &converted))
        return 0;
    FuzzCheck(summary.itemCount <= MISSION_SUMMARY_ITEMS);
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(summary, &bytes);
    FuzzCheck(bytes.Count() <= MISSION_SUMMARY_MAX_BYTES);
    MissionSummary again;
    FuzzCheck(MissionCliDecodeSummary(bytes.Count(), bytes.Ptr(), &again, &converted) && !converted);
    FuzzCheck(!std::memcmp(&summary, &again, sizeof(summary)));
    return 0;
}

}  // namespace FuzzMissionSummaryLocal
