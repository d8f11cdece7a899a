// Feeds arbitrary bytes to the props chunk's bloat and imports what it wrote, as the map's
// conversion does: {u16 name characters, names, stripped chunk}.
#include "Engine/Map/Services/MsProgress.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPropsInput.h"

namespace FuzzPropsBloatLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzProps::InstallModels();
    FuzzProps::Input in;
    if (!FuzzProps::Split(data, size, &in))
        return 0;
    TArray<uint8_t> out;
    MsProgress progress;
    progress.Begin(0.9f);
    const bool ok = PropsBloat(in.bytes, in.chunk.get(), in.names.get(), in.nameChars, &progress, &out);
    progress.End();
    if (!ok || !out.Count())
        return 0;
    CProps* props =
        PropsImport(FuzzProps::MapRect(), out.Count(), out.Ptr(), in.names.get(), in.nameChars, true);
    // What the bloat writes the import reads.
    FuzzCheck(props != nullptr);
    FuzzProps::Exercise(props);
    PropsDestroy(props);
    return 0;
}

}  // namespace FuzzPropsBloatLocal
