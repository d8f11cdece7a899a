#include "Game/Ui/Game/Friends/Friends.h"
#include <gtest/gtest.h>
