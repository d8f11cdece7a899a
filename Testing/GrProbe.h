// Looks inside graphics-core objects that tests build without a device: the colour of a
// one-colour material (the frame system's solid quads).
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"

namespace Testing {

// The first texel of the material's first texture layer, 0 when it has no pixels.
GrColor MaterialColor(HGrMaterial material);

}  // namespace Testing
