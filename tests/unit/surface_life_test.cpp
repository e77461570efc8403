// When the layer stage makes its surface again after the compositor closed it: at once while an
// output is announced, and with none left only once one comes; never in a loop with a
// compositor that closes each new surface before configuring it.

#include <gtest/gtest.h>

#ifdef HOP_HAVE_WAYLAND

#include "wayland/surface_life.h"

namespace {

TEST(SurfaceLife, ClosedWithAnOutputLeftIsMadeAgainAtOnce) {
    SurfaceLife life;
    life.made(1);
    EXPECT_FALSE(life.due(true, 1));  // alive
    life.configured();
    life.closed();                    // its output went; another one is still announced
    EXPECT_FALSE(life.alive());
    EXPECT_TRUE(life.due(true, 1));   // before the compositor says the output is gone
    EXPECT_TRUE(life.due(true, 2));   // or after
}

TEST(SurfaceLife, ClosedWithNoOutputLeftWaitsForANewOne) {
    SurfaceLife life;
    life.made(1);
    life.configured();
    life.closed();
    // The last output is gone: no surface, however often the stage looks.
    for (int look = 0; look < 3; ++look) EXPECT_FALSE(life.due(false, 2));
    EXPECT_TRUE(life.due(true, 3));  // an output came
    life.made(3);
    EXPECT_FALSE(life.due(true, 3));
}

// The compositor closed the new surface before its first configure: its output was going as it
// was made. Made again only after the outputs change, whichever way.
TEST(SurfaceLife, ClosedBeforeItsFirstConfigureWaitsForTheOutputsToChange) {
    struct Case {
        const char* what;
        bool outputs;
        unsigned changes;
        bool due;
    };
    const Case cases[] = {
        {"the same outputs", true, 4, false},
        {"the going output removed, another one left", true, 5, true},
        {"the last output removed", false, 5, false},
        {"a new output", true, 6, true},
    };
    for (const Case& c : cases) {
        SurfaceLife life;
        life.made(4);
        life.closed();
        EXPECT_EQ(life.due(c.outputs, c.changes), c.due) << c.what;
    }
}

}  // namespace

#endif
