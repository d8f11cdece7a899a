// Feeds arbitrary bytes to the props chunk's import (with and without the path data, by the low
// bit of the last byte) and looks at what it placed: {u16 name characters, names, chunk}.
#include "fuzz/FuzzPropsInput.h"

namespace FuzzPropsImportLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzProps::InstallModels();
    FuzzProps::Input in;
    if (!FuzzProps::Split(data, size, &in))
        return 0;
    const bool keep = data[size - 1] & 1;
    if (CProps* props =
            PropsImport(FuzzProps::MapRect(), in.bytes, in.chunk.get(), in.names.get(), in.nameChars, keep)) {
        FuzzProps::Exercise(props);
        PropsDestroy(props);
    }
    return 0;
}

}  // namespace FuzzPropsImportLocal
