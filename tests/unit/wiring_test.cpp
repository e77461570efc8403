// Where the frame is wired together: which objects a reaction reaches and by how much, the order
// of one frame, the stacking of the picture and the scene's own thresholds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/show.h"
#include "painters/scenery.h"
#include "show_fixture.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// The frame steps below skip the poll, so an energy level set by hand holds through them.
class WiringTest : public ShowFixture {
protected:
    void SetUp() override { rnd::seed(5); }
};

double lowest_hop(const Audience& aud) {
    double low = aud.fleas.at(0).jump;
    for (const auto& s : aud.fleas) low = std::min(low, s.jump);
    return low;
}

TEST_F(WiringTest, WhatAClickAndTwoKeysReach) {
    struct Reach {
        const char* what;
        std::function<double(const Show&)> read;
        double click;  // change after one click
        double keys;   // change after two new keys in one frame
    };
    const Reach table[] = {
        {"ground flash", [](const Show& s) { return s.ground_flash; }, 1.0, 0.8},
        {"banner glow", [](const Show& s) { return s.banner_glow; }, 1.0, 0.3},
        {"tightrope: rope shake", [](const Show& s) { return s.tightrope.jolt; }, 4, 0.6 * 4},
        {"tightrope: pole push", [](const Show& s) { return std::abs(s.tightrope.wobble_v); }, 80, 0.6 * 80},
        {"trapeze: left swing", [](const Show& s) { return std::abs(s.trapeze.v1); }, 1.5, 0},
        {"trapeze: right swing", [](const Show& s) { return std::abs(s.trapeze.v2); }, 1.5, 0},
        {"cannon: forced to fire", [](const Show& s) { return s.cannon.timer; }, 99, 0},
        {"strong flea: bar jerk", [](const Show& s) { return s.strong.pump; }, 0, 6},
        {"strong flea: lift, per key", [](const Show& s) { return s.strong.lift; }, 0, 2 * 0.08},
        {"unicycle: ridden forward", [](const Show& s) { return s.unicycle.fx; }, 15, 0.4 * 15},
        {"left key", [](const Show& s) { return s.wl.speed; }, 200, 0.6 * 200},
        {"right key", [](const Show& s) { return s.wr.speed; }, 200, 0.6 * 200},
        {"first row hops", [](const Show& s) { return lowest_hop(s.aud1); }, 10, 0},
        {"second row hops", [](const Show& s) { return lowest_hop(s.aud2); }, 10, 0},
        {"third row hops", [](const Show& s) { return lowest_hop(s.aud3); }, 10, 0},
    };
    ScriptedRandom rng;  // every draw 0.5: a spectator's click hop is 10 px
    Show clicked(services, 700, 0.0), keyed(services, 700, 0.0), still(services, 700, 0.0);
    clicked._on_click();
    keyed._on_keystrokes(2);
    for (const auto& r : table) {
        EXPECT_NEAR(r.read(clicked) - r.read(still), r.click, 1e-9) << r.what << " after a click";
        EXPECT_NEAR(r.read(keyed) - r.read(still), r.keys, 1e-9) << r.what << " after two keys";
    }
}

TEST_F(WiringTest, ClickIsAnsweredBeforeKeysOfTheSameFrame) {
    Show show(services, 700, 0.0);
    input.press(VK_LBUTTON);
    for (int vk : {'A', 'B', 'C', 'D'}) input.press(vk);
    show._tick(1.0 / 30, cv);

    ASSERT_EQ(show.floaters.size(), 5u);
    EXPECT_EQ(show.floaters[0].size, 14);  // the click's word is the oldest
    for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(show.floaters[k].size, 8) << k;
    // The click sets the flash to 1.0, then four keys raise it to 1.2; the reverse would leave 1.0.
    EXPECT_NEAR(show.ground_flash, 1.2 * 0.88, 1e-12);
}

// Copies of everything a frame advances, stepped by hand once each with (dt, e): the acts in
// their order, then the left and the right key, then the rows front to back.
struct Cast {
    TightropeAct tightrope;
    TrapezeAct trapeze;
    CannonAct cannon;
    StrongFleaAct strong;
    UnicycleAct unicycle;
    WindUp wl, wr;
    Audience aud1, aud2, aud3;

    explicit Cast(const Show& s)
        : tightrope(s.tightrope), trapeze(s.trapeze), cannon(s.cannon), strong(s.strong),
          unicycle(s.unicycle), wl(s.wl), wr(s.wr), aud1(s.aud1), aud2(s.aud2), aud3(s.aud3) {}

    void update(double dt, double e) {
        tightrope.update(dt, e);
        trapeze.update(dt, e);
        cannon.update(dt, e);
        strong.update(dt, e);
        unicycle.update(dt, e);
        wl.update(dt, e);
        wr.update(dt, e);
        for (Audience* aud : {&aud1, &aud2, &aud3}) aud->update(dt, e);
    }

    std::vector<double> state() const {
        std::vector<double> v = {tightrope.pos, tightrope.wobble_v, trapeze.t,  trapeze.a1, cannon.phase,
                                 cannon.timer,  strong.phase,       strong.lift, unicycle.fx, wl.angle,
                                 wl.speed,      wr.angle,           wr.speed};
        for (const Audience* aud : {&aud1, &aud2, &aud3})
            for (const auto& s : aud->fleas) v.insert(v.end(), {s.jump, s.timer});
        return v;
    }
};

TEST_F(WiringTest, FrameAdvancesEveryActKeyAndRowOnceInOrder) {
    Show show(services, 700, 0.0);
    set_energy(show, 0.6);
    show.wr.speed = 50;  // the keys differ, so that one cannot stand in for the other
    // The tightrope's sway and every spectator draw random numbers this frame, so the order of
    // the acts and the rows shows in the shared random stream.
    for (Audience* aud : show.auds)
        for (auto& s : aud->fleas) s.timer = 0;
    Cast by_hand(show);

    rnd::seed(9);
    show._advance(0.05);
    rnd::seed(9);
    by_hand.update(0.05, 0.6);
    EXPECT_EQ(Cast(show).state(), by_hand.state());
}

// Item a of cv and item b of ref look alike: kind, coordinates, colours, stroke and text.
bool same_item(const Canvas& cv, const Item& a, const Canvas& ref, const Item& b) {
    const auto ca = cv.coords_of(a);
    const auto cb = ref.coords_of(b);
    return a.kind == b.kind && a.fill() == b.fill() && a.outline() == b.outline() && a.style.width == b.style.width &&
           a.style.dash == b.style.dash && a.style.smooth == b.style.smooth &&
           a.style.font_size == b.style.font_size && cv.text_of(a) == ref.text_of(b) &&
           std::equal(ca.begin(), ca.end(), cb.begin(), cb.end(),
                      [](double x, double y) { return std::abs(x - y) < 1e-9; });
}

// Reads a frame's display list part by part, front of the list (the back of the picture) first.
struct FrameWalk {
    const Canvas& cv;
    std::size_t at = 0;

    // The next items are exactly those `paint` makes on an empty canvas.
    void expect(const std::string& part, const std::function<void(Canvas&)>& paint) {
        Canvas ref;
        paint(ref);
        ASSERT_FALSE(ref.items.empty()) << part;
        ASSERT_LE(at + ref.items.size(), cv.items.size()) << part << " runs past the end of the frame";
        for (std::size_t k = 0; k < ref.items.size(); ++k)
            ASSERT_TRUE(same_item(cv, cv.items[at + k], ref, ref.items[k]))
                << part << ": item " << k << " of " << ref.items.size() << " differs at " << at + k;
        at += ref.items.size();
    }
};

TEST_F(WiringTest, FramePaintsBackToFrontWithTheSceneryInItsPlaces) {
    Show show(services, 700, 0.0);  // one section is 100 px
    set_energy(show, 0.5);
    show._on_click();  // a ring, a burst and a word; the cannon fires
    show._advance(1.0 / 30);
    show._advance(1.0 / 30);
    show._on_click();  // a younger ring and word
    show._on_keystrokes(1);
    show._advance(1.0 / 30);
    ASSERT_EQ(show.shockwaves.size(), 2u);
    ASSERT_EQ(show.floaters.size(), 3u);
    ASSERT_GT(show.cannon.flash, 0);  // its muzzle flash sparkles while the cannon is drawn
    const std::size_t before = show.particles.ps.size();
    show._draw(cv);
    ASSERT_GT(show.particles.ps.size(), before);

    // Ground band, 25 ground marks and the four dashed drive chains (their ends: DriveChains tests).
    ASSERT_GT(cv.items.size(), 31u);
    for (std::size_t k = 0; k < 31; ++k) {
        EXPECT_EQ(cv.items[k].kind, k < 2 ? ItemKind::rectangle : ItemKind::line) << k;
        EXPECT_EQ(cv.items[k].style.dash, k >= 27) << k;
    }
    FrameWalk walk{cv, 31};
    walk.expect("pennants", [](Canvas& c) { draw_bunting(c, 35, 665, 5, 6); });
    for (double x : {20, 300, 570})
        walk.expect("tent at " + std::to_string(x), [x](Canvas& c) { draw_tent_peak(c, x, 6, 90); });
    walk.expect("banner", [&](Canvas& c) { draw_banner(c, 350, 24, "~ HOPLARKETTE ~", show.banner_glow); });
    for (const auto& ring : show.shockwaves) walk.expect("ring", [&](Canvas& c) { ring.draw(c); });
    Particles scratch = show.particles;  // what the acts emit below is not wanted again
    walk.expect("tightrope", [&](Canvas& c) { show.tightrope.draw(c, scratch); });
    walk.expect("trapeze", [&](Canvas& c) { show.trapeze.draw(c, scratch); });
    walk.expect("cannon", [&](Canvas& c) { show.cannon.draw(c, scratch); });
    walk.expect("strong flea", [&](Canvas& c) { show.strong.draw(c, scratch); });
    walk.expect("unicycle", [&](Canvas& c) { show.unicycle.draw(c, scratch); });
    walk.expect("left key", [&](Canvas& c) { show.wl.draw(c); });
    walk.expect("right key", [&](Canvas& c) { show.wr.draw(c); });
    walk.expect("first row", [&](Canvas& c) { show.aud1.draw(c); });
    walk.expect("second row", [&](Canvas& c) { show.aud2.draw(c); });
    walk.expect("third row", [&](Canvas& c) { show.aud3.draw(c); });
    // All particles, including the sparks the cannon made while this very frame was painted.
    walk.expect("particles", [&](Canvas& c) { show.particles.draw(c); });
    for (const auto& word : show.floaters) walk.expect("word " + word.text, [&](Canvas& c) { word.draw(c); });
    walk.expect("meter", [](Canvas& c) {  // e 0.5, flash 0.88: half full, amber, sparking
        c.rectangle(589, 139, 671, 149, {.outline = "#5A3A15"});
        c.rectangle(590, 140, 670, 148, {.fill = "#2A1A08", .outline = ""});
        c.rectangle(590, 140, 630, 148, {.fill = "#FFBB00", .outline = ""});
        c.oval(626, 138, 634, 150, {.fill = "#FFFFFF", .outline = ""});
        c.text(585, 144, "ENERGY", {.fill = C_GOLD, .anchor = Anchor::e, .font_size = 6});
    });
    EXPECT_EQ(walk.at, cv.items.size());
}

TEST_F(WiringTest, GroundFlashShowsAboveFiveHundredthsAndTheMeterSparksAboveATenth) {
    struct Case {
        double flash;
        bool tinted;
        bool spark;
    };
    const Case cases[] = {{0.05, false, false}, {0.06, true, false}, {0.1, true, false}, {0.11, true, true}};
    for (const auto& c : cases) {
        Show show(services, 700, 0.0);
        set_energy(show, 0.5);
        show.ground_flash = c.flash;
        show._draw(cv);
        EXPECT_EQ(cv.items[0].fill() != C_GROUND_TOP, c.tinted) << c.flash;
        EXPECT_EQ(cv.items[1].fill() != C_GROUND, c.tinted) << c.flash;
        const Item& before_label = cv.items[cv.items.size() - 2];
        EXPECT_EQ(before_label.kind == ItemKind::oval && before_label.fill() == Colour("#FFFFFF"), c.spark)
            << c.flash;
    }
}

}  // namespace
