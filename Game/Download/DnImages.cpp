#include "Base/Os/Locale.h"
#include "Game/Download/DnDialog.h"

namespace dnimages {
#include "Game/Download/DnImages.inc"
}  // namespace dnimages

const DnImageRec& DnGetBanner() {
    // The traditional Chinese banner fills the whole window.
    if (OsGetCodePageClass() == 3 && OsGetUserLanguage() == 6)
        return dnimages::DN_BANNER_WIDE;
    return dnimages::DN_BANNER;
}

const DnImageRec& DnGetFolderIcon() {
    return dnimages::DN_FOLDER_ICON;
}

const DnImageRec& DnGetLogo() {
    return dnimages::DN_LOGO;
}
