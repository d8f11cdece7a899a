// The platform layer: the only code that talks to the operating system.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
