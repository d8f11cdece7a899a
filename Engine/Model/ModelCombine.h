// Least form of combining models, one of those listed in Game/Main/README.md: the combination of
// several geometry files is the first file's geometry alone, until the combiner is built.
#pragma once

#include "Engine/Model/ModelFile.h"

// Makes dest the combination of count geometries (count at least 1); out, when given, receives
// one word per source.
void ModelCombineGeometry(CModelGeometry* dest, uint32_t count, CModelGeometry* const* sources,
                          uint32_t* out);
