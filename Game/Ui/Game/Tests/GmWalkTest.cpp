// The walking input through the real character client: what the server gets for held keys, the
// mouse and the stick, on the event context's fake clock.
#include "Game/Ui/Game/Tests/GmWalkLink.h"

#include <cstdio>

namespace GmWalkTesting {

TEST_F(CWalkLinkTest, Probe) {
    Key(GMWALK_KEY_FORWARD, true);
    Frames(60);
    Key(GMWALK_KEY_FORWARD, false);
    Frames(5);
    for (const Words& m : Take()) {
        for (uint32_t w : m)
            printf("%u(%g) ", w, Float(w));
        printf("\n");
    }
    AgentPosition p = HeroPosition();
    printf("pos %g %g\n", p.x, p.y);
}

}  // namespace GmWalkTesting
