#include "Engine/Sound/Tests/SndTestUtil.h"
