// Start-up of the image library: every lookup is built before the first image operation that
// needs it and is read-only afterwards; the constant tables are proved against their rules.
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

void ImgLibStartup() {
    // Each count reads its lookup, which builds it on first use; the order is the library's own.
    ImgBltRegistryCount();
    ImgAdjRegistryCount();
    ImgFlipRegistryCount();
    ImgMipRegistryCount();
    ImgUnpackRegistryCount();
    ImgAlphaTablesCheck();
    ImgPrecCheck();
}
