/*
 * Checks a show on a fake platform by building it at a fixed width and clock time, setting its
 * energy or input, and then reading its state or the items left on the canvas. Tests that call
 * `_tick` go through polling, reactions, advance and drawing in one go; the others call a single
 * reaction, `_advance` or `_draw`, so no other step disturbs the numbers. The random source is
 * shared by the whole program, so tests that replace it also put it back. The last tests need no
 * show: they check colour mixing, the startup text, the quit keys and the choice of the
 * click-through window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/hoplarkette.h"
#include "app/show.h"
#include "fake_platform.h"
#include "show_fixture.h"
#include "stage/palette.h"
#include "stage/random.h"
#include "test_support.h"
#include "tk/tk_stage.h"

namespace {

class ShowTest : public ShowFixture {
protected:
    // Reseeding before each test keeps its draws from depending on which tests ran earlier.
    void SetUp() override { rnd::seed(7); }

    // The last (topmost) item with exactly these coordinates, or null.
    const Item* item_at(std::initializer_list<double> coords, bool first = false) const {
        // The answer points into `cv.items`, so use it before the canvas is drawn on again.
        const Item* found = nullptr;
        for (const Item& item : cv.items) {
            auto c = cv.coords_of(item);
            // With both end iterators given, lists of different lengths never match, so a
            // four-number query cannot hit a longer line that merely starts the same way.
            if (std::equal(c.begin(), c.end(), coords.begin(), coords.end(),
                           [](double a, double b) { return std::abs(a - b) < 1e-9; }))
            {
                found = &item;
                // Items are stored bottom to top. Without `first` the scan runs on and later
                // matches overwrite earlier ones; with it the bottommost match wins.
                if (first) break;
            }
        }
        return found;
    }
};

TEST_F(ShowTest, LayoutOnA700PixelScreen) {
    Show show(services, 700, 0.0);
    EXPECT_DOUBLE_EQ(show.tightrope.x, 40);
    EXPECT_DOUBLE_EQ(show.tightrope.x + show.tightrope.w, 170);
    EXPECT_DOUBLE_EQ(show.trapeze.x, 180);
    EXPECT_DOUBLE_EQ(show.trapeze.x + show.trapeze.w, 310);
    EXPECT_DOUBLE_EQ(show.cannon.x, 320);
    EXPECT_DOUBLE_EQ(show.cannon.x + show.cannon.w, 450);
    EXPECT_DOUBLE_EQ(show.strong.x, 480);
    EXPECT_DOUBLE_EQ(show.unicycle.x, 540);
    EXPECT_DOUBLE_EQ(show.unicycle.x + show.unicycle.w, 650);
    // The two x values mirror each other about the middle of the stage: 45 and 700 - 45 = 655.
    EXPECT_DOUBLE_EQ(show.wl.x, 45);
    EXPECT_DOUBLE_EQ(show.wr.x, 655);
    EXPECT_DOUBLE_EQ(show.wl.y, 100);
    EXPECT_EQ(show.aud1.fleas.size(), 5u);
    EXPECT_EQ(show.aud2.fleas.size(), 4u);
    EXPECT_EQ(show.aud3.fleas.size(), 5u);
    EXPECT_NEAR(show.aud1.fleas.front().x, 130, 1e-9);
    EXPECT_LE(show.aud1.fleas.back().x, 130 + 55);
    EXPECT_NEAR(show.aud2.fleas.front().x, 310, 1e-9);
    EXPECT_NEAR(show.aud3.fleas.front().x, 510, 1e-9);
}

TEST_F(ShowTest, ClickReactsBeforeTheDecayAndIsDrawnInItsOwnFrame) {
    Show show(services, 700, 0.0);
    set_energy(show, 0.5);  // enough for the cannon to fire at once
    input.press(VK_LBUTTON);
    show._tick(1.0 / 30, cv);
    // A click sets both values to 1.0 and the same tick then decays them by 0.88 and 0.92.
    // Decaying first would leave 1.0 here.
    EXPECT_DOUBLE_EQ(show.ground_flash, 0.88);
    EXPECT_DOUBLE_EQ(show.banner_glow, 0.92);
    ASSERT_EQ(show.shockwaves.size(), 1u);
    EXPECT_NEAR(show.shockwaves[0].r, 5 + 300.0 / 30, 1e-9);  // advanced once before it is drawn
    EXPECT_DOUBLE_EQ(show.shockwaves[0].y, 135 * 0.5);
    // The ring's centre is drawn from the middle 60 percent of the width, here 140 to 560.
    EXPECT_GE(show.shockwaves[0].x, 0.2 * 700);
    EXPECT_LE(show.shockwaves[0].x, 0.8 * 700);
    ASSERT_EQ(show.floaters.size(), 1u);
    EXPECT_NE(std::find(CLICK_WORDS.begin(), CLICK_WORDS.end(), show.floaters[0].text), CLICK_WORDS.end());
    EXPECT_EQ(show.floaters[0].size, 14);
    EXPECT_EQ(show.cannon.state, CannonState::fly);  // fired in the click's own frame
    // The ground shows the flash at 0.88.
    const Item* top = item_at({0, 135, 700, 138});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->fill(), Show::_blend("#7A4E2D", "#FFE47A", 0.88));

    // Holding the button is not another click.
    show._tick(2.0 / 30, cv);
    // The first ring has only grown from 15 to 25 px of its 180, so it is still in the list and a
    // size of 1 means that nothing was added.
    EXPECT_EQ(show.shockwaves.size(), 1u);
    EXPECT_EQ(show.floaters.size(), 1u);
}

TEST_F(ShowTest, EveryClickGivesOneRingAndOneWordWhateverTheEnergy) {
    for (double e : {0.0, 0.5, 1.0}) {
        Show show(services, 1280, 0.0);
        set_energy(show, e);
        // Called without a tick, so nothing decays and the flash and glow can be compared with
        // exactly 1.0.
        show._on_click();
        EXPECT_EQ(show.shockwaves.size(), 1u) << e;
        EXPECT_EQ(show.floaters.size(), 1u) << e;
        EXPECT_EQ(show.ground_flash, 1.0);
        EXPECT_EQ(show.banner_glow, 1.0);
    }
}

TEST_F(ShowTest, ClickDrawsItsPointThenTheBurstThenTheWordThenItsOffset) {
    // Built before the script is filled, so draws made during construction cannot use it up.
    Show show(services, 700, 0.0);
    ScriptedRandom rng;  // the acts' own draws after the word take the fallback
    rng.script.push_back(0.25);                  // cx: 140 + 420 * 0.25
    // 25 particles of six draws make 150 values. If an emitter gains or loses a draw, every later
    // value shifts to the wrong use and this count must change with it.
    rng.script.insert(rng.script.end(), 25 * 6, 0.0);  // the burst: six draws per particle
    // 0.4 * 6 = 2.4, cut to index 2.
    rng.script.push_back(0.4);                   // the word: third of six
    // The offset spans -40 to 40, so 0.75 gives -40 + 80 * 0.75 = 20 and the word lands at 245 +
    // 20 = 265.
    rng.script.push_back(0.75);                  // its offset: +20
    show._on_click();
    // Left-over values would mean fewer draws than scripted; the positions and texts below show
    // that each value went to the right use.
    EXPECT_TRUE(rng.script.empty());

    ASSERT_EQ(show.shockwaves.size(), 1u);
    const Shockwave& ring = show.shockwaves[0];
    EXPECT_DOUBLE_EQ(ring.x, 245);
    EXPECT_DOUBLE_EQ(ring.y, 67.5);
    EXPECT_EQ(ring.color, C_CLICK_RING);
    EXPECT_EQ(ring.max_r, 180);
    EXPECT_EQ(ring.speed, 300);

    ASSERT_EQ(show.particles.ps.size(), 25u);
    for (const Particle& p : show.particles.ps) {
        EXPECT_DOUBLE_EQ(p.x, 245);
        EXPECT_DOUBLE_EQ(p.y, 67.5);
        // A direction of 0 has no vertical part, which leaves only the lift in `vy`.
        EXPECT_DOUBLE_EQ(p.vy, -60);  // the click burst's lift, direction 0
        EXPECT_EQ(p.color, C_GOLD);
    }

    ASSERT_EQ(show.floaters.size(), 1u);
    const FloatingText& word = show.floaters[0];
    EXPECT_EQ(word.text, "BOOM!");
    EXPECT_DOUBLE_EQ(word.x, 265);
    EXPECT_DOUBLE_EQ(word.y, 57.5);
    EXPECT_EQ(word.color, Colour("#FFDD00"));
    EXPECT_EQ(word.size, 14);

    EXPECT_DOUBLE_EQ(show.wl.speed, 200);  // jolt 1.0 each
    EXPECT_DOUBLE_EQ(show.wr.speed, 200);
}

TEST_F(ShowTest, KeystrokeDrawsTheActThenTheHeightThenTheBurstThenTheWordThenItsOffset) {
    Show show(services, 700, 0.0);
    ScriptedRandom rng;
    // 0.7 * 5 = 3.5, cut to index 3, in the order tightrope, trapeze, cannon, strong flea,
    // unicycle.
    rng.script.push_back(0.7);                        // fourth of five places: the strong flea
    // The height runs from 20 to 60 px above the ground at 135, so 0.5 gives 135 - 40 = 95; the
    // word starts 5 px higher, at 90.
    rng.script.push_back(0.5);                        // 40 px above the ground
    rng.script.insert(rng.script.end(), 5 * 5, 0.0);  // the burst: five draws per particle
    // 0.3 * 4 = 1.2, cut to index 1; the offset below spans -15 to 15, so 0.25 gives -15 + 30 *
    // 0.25 = -7.5.
    rng.script.push_back(0.3);                        // the word: second of four
    rng.script.push_back(0.25);                       // its offset: -7.5
    const double strong_x = show.strong.x;
    show._on_keystrokes(1);
    EXPECT_TRUE(rng.script.empty());

    ASSERT_EQ(show.particles.ps.size(), 5u);
    for (const Particle& p : show.particles.ps) {
        EXPECT_DOUBLE_EQ(p.x, strong_x);
        EXPECT_DOUBLE_EQ(p.y, 95);
        EXPECT_EQ(p.color, C_KEY_FLASH);
    }
    ASSERT_EQ(show.floaters.size(), 1u);
    EXPECT_EQ(show.floaters[0].text, "tik");
    EXPECT_DOUBLE_EQ(show.floaters[0].x, strong_x - 7.5);
    EXPECT_DOUBLE_EQ(show.floaters[0].y, 90);
    EXPECT_DOUBLE_EQ(show.ground_flash, 0.4);
    EXPECT_DOUBLE_EQ(show.wl.speed, 0.3 * 200);  // jolt 0.3 each
    EXPECT_DOUBLE_EQ(show.wr.speed, 0.3 * 200);
}

TEST_F(ShowTest, FourKeysInOneFrame) {
    Show show(services, 700, 0.0);
    double strong_pump_before = show.strong.pump;
    show._on_keystrokes(4);
    ASSERT_EQ(show.floaters.size(), 4u);
    for (const auto& word : show.floaters) {
        EXPECT_NE(std::find(KEY_WORDS.begin(), KEY_WORDS.end(), word.text), KEY_WORDS.end());
        EXPECT_EQ(word.size, 8);
        EXPECT_EQ(word.color, Colour("#FFFFAA"));
    }
    EXPECT_EQ(show.particles.ps.size(), 20u);  // a burst of 5 per key
    // The flash does not grow in step with the key count: one key gives 0.4, but four give 1.2 and
    // not 1.6.
    EXPECT_NEAR(show.ground_flash, 1.2, 1e-12);
    EXPECT_NEAR(show.banner_glow, 0.3, 1e-12);
    EXPECT_GT(show.strong.pump, strong_pump_before);
    // Only the size of the jolt is fixed here, 1.2 * 4 = 4.8; the test leaves its direction open.
    EXPECT_NEAR(std::abs(show.tightrope.jolt), 1.2 * 4, 1e-9);  // on_input(1.2)

    // Flash and glow are floors: never lowered by keys.
    show.ground_flash = 2.0;
    show.banner_glow = 0.9;
    show._on_keystrokes(1);
    EXPECT_EQ(show.ground_flash, 2.0);
    EXPECT_EQ(show.banner_glow, 0.9);
}

TEST_F(ShowTest, KeyBurstsRiseOverOneOfTheActs) {
    Show show(services, 700, 0.0);
    for (int i = 0; i < 40; ++i) {
        // The unicycle's nudge moves its rider, so the places are read before every key.
        const double spots[] = {show.tightrope.x + show.tightrope.w * show.tightrope.pos,
                                show.trapeze.x + show.trapeze.w * 0.5, show.cannon.cx_pos, show.strong.x,
                                show.unicycle.fx};
        // No tick runs in this loop, so words would pile up; clearing them makes the first one
        // belong to this key.
        show.floaters.clear();
        show._on_keystrokes(1);
        const FloatingText& word = show.floaters.at(0);
        // The word may drift up to 15 px sideways from its act, the same range as the scripted
        // offset above.
        bool over_an_act = std::any_of(std::begin(spots), std::end(spots),
                                       [&](double ax) { return std::abs(word.x - ax) <= 15; });
        EXPECT_TRUE(over_an_act) << word.x;
        EXPECT_GE(word.y, 135 - 60 - 5);
        EXPECT_LE(word.y, 135 - 20 - 5);
    }
}

TEST_F(ShowTest, MouseMotionBelowSixteenPixelsChangesNothing) {
    Show show(services, 700, 0.0);
    show._on_mouse_move(15);
    EXPECT_EQ(show.banner_glow, 0.0);
    EXPECT_EQ(show.wl.speed, 0.0);
    show._on_mouse_move(16);
    // Glow is travel / 100 and the jolt travel / 200, so 16 px gives 0.16 and 0.08.
    EXPECT_DOUBLE_EQ(show.banner_glow, 0.16);
    EXPECT_DOUBLE_EQ(show.wl.speed, 0.08 * 200);  // jolt 0.08 each
    EXPECT_DOUBLE_EQ(show.wr.speed, 0.08 * 200);
    show._on_mouse_move(1000);
    // 1000 px would give 10, so the cap of 0.5 applies. The glow does not add up, as 0.16 + 0.5
    // would be 0.66, whereas the jolts do: 16 + 100 = 116.
    EXPECT_DOUBLE_EQ(show.banner_glow, 0.5);
    EXPECT_DOUBLE_EQ(show.wl.speed, (0.08 + 0.5) * 200);  // the jolt is capped at 0.5
    EXPECT_DOUBLE_EQ(show.wr.speed, (0.08 + 0.5) * 200);
}

TEST_F(ShowTest, MouseReactionComesFromTheFrame) {
    struct Case {
        int travel;   // px in one frame
        double glow;  // after the frame's decay
    };
    const Case cases[] = {{15, 0.0}, {16, 0.16 * 0.92}, {30, 0.3 * 0.92}};
    for (const auto& c : cases) {
        // Set before the show is built and moved only afterwards, so that the first tick sees
        // exactly `c.travel` px of motion.
        input.cursor = {0, 0};
        Show show(services, 700, 0.0);
        input.cursor = {0, c.travel};
        show._tick(0.03, cv);
        EXPECT_DOUBLE_EQ(show.banner_glow, c.glow) << c.travel;
    }
}

TEST_F(ShowTest, StallsAdvanceAtMostATenthAndABackwardClockStandsStill) {
    Show show(services, 700, 100.0);
    set_energy(show, 1.0);
    show._tick(105.0, cv);  // five seconds late
    // Energy falls by 5 a second. The five-second gap counts as 0.1 s, so 100 becomes 99.5 and not
    // 75.
    EXPECT_NEAR(show.energy.val, 100 - 5 * 0.1, 1e-9);
    EXPECT_EQ(show.last_t, 105.0);
    show._tick(105.0 - 3600, cv);  // clock set back an hour
    EXPECT_NEAR(show.energy.val, 99.5, 1e-9);
    // `last_t` follows the clock even backwards. If it stayed at 105, every step would count as
    // backward and the show would stand still until the clock had caught up the hour.
    EXPECT_EQ(show.last_t, 105.0 - 3600);
    show._tick(105.0 - 3600 + 0.05, cv);
    EXPECT_NEAR(show.energy.val, 99.25, 1e-9);
}

TEST_F(ShowTest, AmbientSparkleOnlyAboveAThirdOfFullEnergy) {
    // With every random draw at 0 the sparkle test passes whenever it is asked.
    rnd::set_source([] { return 0.0; });
    // 0.35 is the limit itself and still gives no sparkle; the energy must be above it.
    for (double e : {0.0, 0.35}) {
        Show show(services, 700, 0.0);
        set_energy(show, e);
        show.particles.ps.clear();
        // A frame of zero length: the energy does not drain and particles do not move, so a
        // sparkle can be recognised by its exact starting point, the lowest x and y with the
        // lowest jitter of -3.
        show._tick(0.0, cv);
        for (const Particle& p : show.particles.ps)
            EXPECT_FALSE(p.x == 60 - 3 && p.y == 15 - 3) << "sparkle at e " << e;
    }
    Show show(services, 700, 0.0);
    set_energy(show, 0.9);
    show._tick(0.0, cv);
    bool sparkled = std::any_of(show.particles.ps.begin(), show.particles.ps.end(),
                                [](const Particle& p) { return p.x == 60 - 3 && p.y == 15 - 3; });
    EXPECT_TRUE(sparkled);
    // The source outlives the test, so the constant one has to be removed here or later tests
    // would draw zeros.
    rnd::set_source({});
}

TEST_F(ShowTest, AmbientSparkleDrawsItsChanceThenXThenY) {
    // Every draw is recorded; a sparkle is the frame's last emission, so its ten draws come last:
    // the chance, x, y, then the sparkle's own seven (direction, speed, x and y jitter, ...).
    std::vector<double> drawn;
    std::mt19937 gen(11);
    rnd::set_source([&] {
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(gen);
        drawn.push_back(u);
        return u;
    });
    Show show(services, 700, 0.0);
    set_energy(show, 1.0);
    int sparkles = 0, quiet = 0;
    for (int frame = 0; frame < 300 && (sparkles < 3 || quiet < 3); ++frame) {
        show.particles.ps.clear();
        // Emptied along with the particles before each frame, so that positions counted back from
        // the end refer to this frame's draws.
        drawn.clear();
        show._advance(1.0 / 30);  // no poll: e stays 1.0
        const std::size_t n = drawn.size();
        if (show.particles.ps.empty()) {
            ASSERT_GE(n, 1u);
            EXPECT_GE(drawn[n - 1], 0.35);  // the failed chance is the frame's last draw
            ++quiet;
            continue;
        }
        ASSERT_EQ(show.particles.ps.size(), 1u);
        ASSERT_GE(n, 10u);
        const Particle& p = show.particles.ps[0];
        EXPECT_LT(drawn[n - 10], 0.35);
        // Counting back from the end: chance 10, x 9, y 8, direction 7, speed 6, x jitter 5, y
        // jitter 4. The x range is 60 to 640 and the jitter -3 to +3. The particle is compared
        // with its starting point, so it must not have moved yet in the frame that emitted it.
        EXPECT_NEAR(p.x, 60 + drawn[n - 9] * 580 - 3 + 6 * drawn[n - 5], 1e-9);
        EXPECT_NEAR(p.y, 15 + drawn[n - 8] * 95 - 3 + 6 * drawn[n - 4], 1e-9);
        ++sparkles;
    }
    // The loop runs on until both kinds have been seen three times, so exactly three sparkles
    // holds for this seed's sequence. A change in how many draws a frame makes can alter the
    // count.
    EXPECT_EQ(sparkles, 3);
    // The source refers to `gen` and `drawn`, locals of this test, and must not be called once
    // they are gone.
    rnd::set_source({});
}

TEST_F(ShowTest, DeadEffectsLeaveTheirListsInOrder) {
    Show show(services, 700, 0.0);
    show.floaters.emplace_back(10, 10, "old");
    show.floaters.back().life = 0.01;
    show.floaters.emplace_back(20, 10, "new");
    show.shockwaves.emplace_back(10, 10);
    show.shockwaves.back().r = 119.9;
    // 0.05 s outlasts the old word's 0.01 s and carries the ring past its largest radius. The dead
    // word stands before the living one, so the removal must not drop or skip its neighbour.
    show._tick(0.05, cv);
    ASSERT_EQ(show.floaters.size(), 1u);
    EXPECT_EQ(show.floaters[0].text, "new");
    EXPECT_TRUE(show.shockwaves.empty());
}

TEST(Blend, MixesAndClamps) {
    struct Case {
        const char* a;
        const char* b;
        double t;
        const char* out;
    };
    // Channels are cut and not rounded: halfway from 0 to 255 is 127.5, which gives 7f. In the
    // last row 7A and ff are 122 and 255, so 188.5 becomes 188, or bc. Values of `t` outside 0 to
    // 1 act as the nearer end.
    const Case cases[] = {
        {"#000000", "#FFFFFF", 0.5, "#7f7f7f"}, {"#000000", "#FFFFFF", 2.0, "#ffffff"},
        {"#000000", "#FFFFFF", -1.0, "#000000"}, {"#8B7355", "#FFE47A", 0.0, "#8b7355"},
        {"#8B7355", "#FFE47A", 1.0, "#ffe47a"}, {"#7A4E2D", "#ffe47a", 0.5, "#bc9953"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show::_blend(c.a, c.b, c.t), Colour(c.out)) << c.a << " " << c.t;
}

TEST_F(ShowTest, DriveChainsThickenAndGlowWithEnergy) {
    struct Case {
        double e;
        double width;
        Colour colour;
    };
    // The widths match 1 plus the whole part of 3e: 0.67 gives 2.01, so 3. The colours match a
    // blend by 1.5e: 0.4 mixes at 0.6, taking red from 139 to 208 (d0), and from about 0.67 on the
    // blend is full.
    const Case cases[] = {{0.0, 1, "#8b7355"}, {0.4, 2, "#d0b66b"}, {0.67, 3, "#ffe47a"}, {1.0, 4, "#ffe47a"}};
    for (const auto& c : cases) {
        Show show(services, 700, 0.0);
        set_energy(show, c.e);
        show._draw(cv);
        // The chains start at x 60 or its mirror image 640 and end at 133, two px above the
        // ground.
        const Item* chain = item_at({60, 100, 40, 133});
        ASSERT_NE(chain, nullptr);
        EXPECT_TRUE(chain->style.dash);
        EXPECT_EQ(chain->style.width, c.width) << c.e;
        EXPECT_EQ(chain->fill(), c.colour) << c.e;
        EXPECT_NE(item_at({640, 100, 650, 133}), nullptr);               // to the unicycle's right end
        EXPECT_NE(item_at({60, 100, show.cannon.cx_pos, 133}), nullptr);  // to the breech
        EXPECT_NE(item_at({640, 100, 480, 133}), nullptr);               // to the strong flea
    }
}

TEST_F(ShowTest, EnergyMeter) {
    struct Case {
        double e;
        double flash;
        const char* fill;  // "" when no fill bar
        bool spark;
    };
    // The colour changes at 0.4 and 0.7, each limit belonging to the higher band. At 0.01 the bar
    // would be 0.8 px wide and is left out, and then even a flash of 0.5 brings no spark.
    const Case cases[] = {
        {0.01, 0.0, "", false},        {0.39, 0.0, "#44CC44", false}, {0.4, 0.0, "#FFBB00", false},
        {0.7, 0.0, "#FF4444", false},  {1.0, 0.5, "#FF4444", true},   {0.01, 0.5, "", false},
    };
    for (const auto& c : cases) {
        Show show(services, 700, 0.0);
        set_energy(show, c.e);
        show.ground_flash = c.flash;
        show._draw(cv);
        ASSERT_NE(item_at({589, 139, 671, 149}), nullptr);  // frame
        // At full energy the bar has the same coordinates as the trough, so the trough is looked
        // up as the bottommost match and the bar as the topmost.
        const Item* trough = item_at({590, 140, 670, 148}, true);
        ASSERT_NE(trough, nullptr);
        EXPECT_EQ(trough->fill(), Colour("#2A1A08"));
        const Item* bar = item_at({590, 140, 590 + c.e * 80, 148});
        if (*c.fill) {
            ASSERT_NE(bar, trough);
            ASSERT_NE(bar, nullptr) << c.e;
            EXPECT_EQ(bar->fill(), Colour(c.fill));
        } else {
            EXPECT_TRUE(bar == nullptr || bar == trough) << c.e;
        }
        const double fw = c.e * 80;
        // The spark is 8 px wide, centred on the bar's moving end: at full energy that is 670, so
        // it spans 666 to 674.
        EXPECT_EQ(item_at({590 + fw - 4, 138, 590 + fw + 4, 150}) != nullptr, c.spark) << c.e;
        const Item& label = cv.items.back();
        EXPECT_EQ(cv.text_of(label), "ENERGY");
        EXPECT_EQ(label.style.anchor, Anchor::e);
        EXPECT_EQ(cv.coords_of(label)[0], 585);
    }
}

TEST_F(ShowTest, GroundIsPlainOnceTheFlashHasFaded) {
    Show show(services, 700, 0.0);
    show.ground_flash = 1.0;
    int frames = 0;
    // The flash is about 0.053 after 23 frames and 0.047 after 24, which ends the loop. The
    // picture checked below is the one drawn by that last tick.
    for (double t = 1.0 / 30; show.ground_flash > 0.05; t += 1.0 / 30, ++frames) show._tick(t, cv);
    EXPECT_EQ(frames, 24);  // 0.88^24 < 0.05: from the 24th frame after the flash was set
    // The remaining 0.047 would still tint the ground if it were mixed in, so exact equality shows
    // that a flash this weak is ignored.
    EXPECT_EQ(item_at({0, 135, 700, 138})->fill(), C_GROUND_TOP);
    EXPECT_EQ(item_at({0, 138, 700, 150})->fill(), C_GROUND);
}

TEST_F(ShowTest, PictureOrderPutsTheMeterOnTopAndAllItemsCarryTheFrameTag) {
    Show show(services, 1920, 0.0);
    show._on_click();
    show._tick(0.03, cv);
    // Guards the loop below, which would pass without checking anything on an empty picture.
    ASSERT_GT(cv.items.size(), 300u);
    EXPECT_EQ(cv.coords_of(cv.items[0])[1], 135);  // the ground comes first
    EXPECT_EQ(cv.text_of(cv.items.back()), "ENERGY");
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "f");
}

TEST(StartupLines, ExactTextPerSystem) {
    EXPECT_EQ(startup_lines(false),
              "\n  ** Hoplarkette is starting! **\n"
              "     Your typing & mouse activity winds the circus.\n"
              "     Clicks = EXPLOSIONS. Keys = energy bursts.\n"
              "     Press  Ctrl + Shift + Q  to quit (or use the X button).\n\n");
    EXPECT_NE(startup_lines(true).find("     Press  Cmd + Shift + Q  to quit (or use the X button).\n"),
              std::string::npos);
}

TEST(QuitShortcut, ControlShiftQOrCommandShiftQOnMac) {
    struct Case {
        bool is_mac;
        std::vector<int> held;
        bool quits;
    };
    // Each system has its own modifier: the Windows-key codes stand for Command and count only on
    // the Mac, where Control does not replace them. Either of the two is enough.
    const Case cases[] = {
        {false, {VK_CONTROL, VK_SHIFT, 'Q'}, true},
        {false, {VK_SHIFT, 'Q'}, false},
        {false, {VK_CONTROL, 'Q'}, false},
        {false, {VK_CONTROL, VK_SHIFT}, false},
        {false, {VK_LWIN, VK_SHIFT, 'Q'}, false},
        {true, {VK_LWIN, VK_SHIFT, 'Q'}, true},
        {true, {VK_RWIN, VK_SHIFT, 'Q'}, true},
        {true, {VK_CONTROL, VK_SHIFT, 'Q'}, false},
        {true, {VK_LWIN, 'Q'}, false},
        {true, {VK_RWIN, VK_SHIFT}, false},
    };
    for (const auto& c : cases) {
        FakeInput input;
        for (int vk : c.held) input.press(vk);
        InputServices services = input.services();
        EXPECT_EQ(quit_shortcut_down(services, c.is_mac), c.quits) << c.is_mac << " " << c.held.size();
        EXPECT_EQ(input.refreshes, 1);  // one fresh snapshot per poll
        // Four is the Mac's need: both Command keys, Shift and Q.
        EXPECT_LE(input.asked.size(), 4u);
    }
}

TEST(ClickThroughTarget, FrameIdFirstThenTheStageOrItsParent) {
    // Stands in for the system's parent lookup and gives the same answer whichever window is asked
    // about; 0 means that there is no parent.
    auto parent_of = [](std::uintptr_t parent) {
        return [parent](std::uintptr_t) { return parent; };
    };
    EXPECT_EQ(clickthrough_target("0x1e0004", 0x77, parent_of(0x99)), 0x1e0004u);
    EXPECT_EQ(clickthrough_target(std::nullopt, 0x77, parent_of(0x99)), 0x99u);
    EXPECT_EQ(clickthrough_target(std::nullopt, 0x77, parent_of(0)), 0x77u);
    EXPECT_EQ(clickthrough_target("bad window path name", 0x77, parent_of(0)), 0x77u);
    // A zero id parses as a number but names no window, so the parent is used just as when the id
    // is absent.
    EXPECT_EQ(clickthrough_target("0x0", 0x77, parent_of(0x99)), 0x99u);
    EXPECT_EQ(parse_window_id("1A2b"), std::optional<std::uintptr_t>(0x1a2b));
    EXPECT_EQ(parse_window_id(""), std::nullopt);
    EXPECT_EQ(parse_window_id("0x"), std::nullopt);
    // The whole text must be hexadecimal: trailing junk rejects it, where reading as far as
    // possible would have given 0x12.
    EXPECT_EQ(parse_window_id("0x12zz"), std::nullopt);
}

}  // namespace
