#include "Engine/Model/ModelBloatInt.h"

bool MdlDecompCloth(const uint8_t*, const uint8_t*, TArray<uint8_t>*) {
    return false;
}
