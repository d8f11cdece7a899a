#include "Engine/Gr/Gles3/Tests/GlTesting.h"
