/*
 * Returns fixed identity values. The game code is spelled twice, wide and narrow, so change both
 * together.
 */
#include "Base/Rtl/App.h"

uint32_t AppGetBuildId() {
    return 38222;
}

uint32_t AppGetProgramId() {
    return 1;
}

const char16_t* AppGetGameCode() {
    return u"vh1";
}

const char* AppGetGameCodeA() {
    return "vh1";
}

const char16_t* AppGetShortName() {
    return u"Vh";
}

const char16_t* AppGetProductName() {
    return u"Varnholt";
}
