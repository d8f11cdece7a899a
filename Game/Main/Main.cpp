// The program's entry.
#include "Base/Os/Exe/ExeMain.h"

#include <cstdio>

namespace {

// The application's set-up and shut-down, and the I/O engine's wait for the quit event, are not
// part of the program yet: the entry keeps its order of calls with these in their place.
void MainInitialize() {
    std::printf("Vh: the game client's start-up is not built yet; nothing to run.\n");
}
void ExeRunPending() {}
void MainDestroy() {}

}  // namespace

int main(int argc, char** argv) {
    return ExeMain(argc, argv, {MainInitialize, ExeRunPending, MainDestroy});
}
