// The program's entry.
#include "Base/Os/Os.h"

#include <cstdio>

int main(int, char**) {
    std::printf("Vh: the game client's start-up is not built yet; nothing to run.\n");
    return 0;
}
