#include "Testing/Testing.h"
