// The program's entry: the crash reporter, then the game's set-up, the main thread's wait for the
// quit event while the workers run the game, and the game's shut-down.
#include "Game/Main/Main.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Engine/Gr/Img/Img.h"

int main(int argc, char** argv) {
    // The image library's lookups are whole and its constant tables proved before anything runs
    // that converts an image.
    ImgLibStartup();
    const int exitCode = ExeMain(argc, argv, {MainInitialize, ExeRun, MainDestroy});
    // The I/O layer's exit routine is registered only once its workers exist; a start that ended
    // before any (the exit switch, a second copy) still has the timer thread and the thread watch
    // to stop.
    ExeIoDestroy();
    // An installation or a patch hands over to the program it wrote: that one takes this
    // process's place, so whoever waits for this one waits for it.
    OsHandOver();
    return exitCode;
}
