// The program's policy (Hoplarkette) against a fake stage window, fake timers and a fake
// desktop: frames, the quit shortcut and the "X", fitting the desktop, stepping aside for a
// full-screen window and coming back. No display, no toolkit.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/hoplarkette.h"
#include "fake_platform.h"
#include "platform/gnome/gnome.h"
#include "stage/clock.h"
#include "stage/layout.h"
#include "stage/palette.h"

namespace {

std::string geometry(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// Timers wound by hand: advance() fires whatever falls due, in the order it falls due.
class FakeTimers : public Timers {
public:
    long now = 0;  // ms

    class FakeTimer : public Timer {
    public:
        FakeTimer(FakeTimers& owner, std::function<void()> fire) : owner_(&owner), fire_(std::move(fire)) {}
        ~FakeTimer() override { std::erase(owner_->all_, this); }
        void start(int ms) override {
            on_ = true;
            due_ = owner_->now + ms;
            order_ = owner_->armed_so_far_++;
        }
        void stop() override { on_ = false; }
        bool armed() const override { return on_; }

    private:
        friend class FakeTimers;
        FakeTimers* owner_;
        std::function<void()> fire_;
        bool on_ = false;
        long due_ = 0;
        long order_ = 0;
    };

    std::unique_ptr<Timer> make(std::function<void()> fire) override {
        auto timer = std::make_unique<FakeTimer>(*this, std::move(fire));
        all_.push_back(timer.get());
        return timer;
    }

    void advance(long ms) {
        const long end = now + ms;
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : all_)
                if (t->on_ && t->due_ <= end &&
                    (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)))
                    next = t;
            if (!next) break;
            now = next->due_;
            next->on_ = false;
            next->fire_();
        }
        now = end;
    }

    // Fires the timer due next (jumping to its time); false when none is armed.
    bool step() {
        FakeTimer* next = nullptr;
        for (FakeTimer* t : all_)
            if (t->on_ && (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)))
                next = t;
        if (!next) return false;
        advance(next->due_ - now);
        return true;
    }

    // Whether any timer is armed.
    bool any_armed() const {
        return std::any_of(all_.begin(), all_.end(), [](const FakeTimer* t) { return t->on_; });
    }

private:
    std::vector<FakeTimer*> all_;
    long armed_so_far_ = 0;
};

class FakePresenter : public Presenter {
public:
    int presented = 0;
    bool wait = false;  // what waiting() answers
    std::vector<std::string>* log;

    explicit FakePresenter(std::vector<std::string>& to) : log(&to) {}
    void present(const Canvas& picture) override {
        ++presented;
        EXPECT_FALSE(picture.items.empty());
    }
    void resize(int width, int height) override {
        log->push_back("presenter resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void set_scale(double) override {}  // the stage window's business: the fake stage gives none
    void hide() override { log->push_back("presenter hide"); }
    void show() override { log->push_back("presenter show"); }
    void raise() override { log->push_back("presenter raise"); }
    void release() override { log->push_back("presenter release"); }
    bool waiting() const override { return wait; }
};

// Records what the policy asks of the stage, one line per call.
class FakeStage : public StageWindow {
public:
    std::vector<std::string> log;
    FakePresenter drawing{log};
    StagePlace placed;
    bool closed = false;
    bool dock = false;  // what reserves_band() answers

    bool reserves_band() const override { return dock; }
    int screen_width() const override { return 1600; }
    int screen_height() const override { return 900; }
    void place(const StagePlace& p) override {
        placed = p;
        log.push_back("place " + geometry(p.stage));
    }
    void withdraw() override { log.push_back("withdraw"); }
    void show() override { log.push_back("show"); }
    void restack() override { log.push_back("restack"); }
    void make_click_through() override { log.push_back("click-through"); }
    Presenter& presenter() override { return drawing; }
    bool ended() const override { return closed; }
    void close() override {
        log.push_back("close");
        closed = true;
    }
    void run() override {}

    // The calls since the last look, and forgets them.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

constexpr ScreenRect MONITOR = {0, 0, 1600, 900};

class Policy : public ::testing::Test {
protected:
    FakeTimers timers;
    FakeInput input;
    InputServices services = input.services();
    DesktopServices desktop;
    FakeStage stage;
    Desktop desk{MONITOR, {0, 0, 1600, 870}};  // a panel of 30 px at the bottom
    bool full = false;     // a full-screen window is active
    bool changed = false;  // the next desktop.changed() answer (then false again)
    std::unique_ptr<Hoplarkette> app;

    void SetUp() override {
        desktop.read = [this] { return desk; };
        desktop.full_screen = [this](const ScreenRect&) { return full; };
        desktop.changed = [this] { return std::exchange(changed, false); };
        clk::set_frame_clock([this] { return static_cast<double>(timers.now) / 1000.0; });
    }
    void TearDown() override {
        app.reset();
        clk::set_frame_clock({});
    }

    void start() { app = std::make_unique<Hoplarkette>(stage, services, desktop, timers); }

    // Changes the desktop and lets the policy's next look find it.
    void desktop_becomes(const Desktop& d, bool full_screen) {
        desk = d;
        full = full_screen;
        changed = true;
        timers.advance(DESKTOP_POLL_MS);
    }

    // The cursor moves `device_px` to the right: its travel as the show's next frame saw it,
    // logical px.
    double travel_seen(int device_px) {
        input.cursor.x += device_px;
        timers.advance(FRAME_MS);
        return app->show().energy.mouse_speed;
    }

    // Runs the timers one at a time until the policy's next look at the desktop has placed the
    // stage; answers the show's energy just before that look (frames run up to it).
    Energy look_at_the_desktop() {
        const std::size_t calls = stage.log.size();
        const long until = timers.now + 2 * DESKTOP_POLL_MS;
        Energy before = app->show().energy;
        while (!std::any_of(stage.log.begin() + static_cast<std::ptrdiff_t>(calls), stage.log.end(),
                            [](const std::string& call) { return call.starts_with("place "); })) {
            before = app->show().energy;
            if (timers.now > until || !timers.step()) {
                ADD_FAILURE() << "the desktop's change was never looked at";
                break;
            }
        }
        return before;
    }

    int presented() const { return stage.drawing.presented; }
    void quits_through(const std::function<void()>& quit);
};

using Log = std::vector<std::string>;

TEST_F(Policy, StartsOnItsPlaceThenRunsFramesAndMakesTheStageClickThroughOnce) {
    start();
    EXPECT_EQ(stage.take(), (Log{"place 1600x150+0+720", "show"}));
    EXPECT_EQ(stage.placed.close_x, 1600 - CLOSE_SIZE - 6);
    timers.advance(1000);
    EXPECT_EQ(stage.take(), Log{"click-through"});
    EXPECT_NEAR(presented(), 1000 / FRAME_MS, 1);
}

TEST_F(Policy, StartBesideAFullScreenWindowWaitsAsideWithoutFrames) {
    full = true;
    start();
    EXPECT_EQ(stage.take(), (Log{"place 1600x150+0+720", "withdraw", "presenter hide"}));
    timers.advance(2000);
    EXPECT_EQ(presented(), 0);
    EXPECT_EQ(stage.take(), Log{"click-through"});  // the native windows exist, withdrawn

    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
    timers.advance(FRAME_MS);
    EXPECT_EQ(presented(), 2);  // one at once, one a frame later
}

TEST_F(Policy, StepsAsideAndComesBackWithoutCountingWhatHappenedMeanwhile) {
    start();
    timers.advance(1000);
    stage.take();
    const double e_before = app->show().energy.val;

    desktop_becomes(desk, true);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    const int frames = presented();
    // Away for a minute, while the user types and moves the mouse a lot: no frames.
    input.cursor = {1500, 10};
    input.press('A');
    input.press(VK_LBUTTON);
    timers.advance(60'000);
    EXPECT_EQ(presented(), frames);
    EXPECT_EQ(stage.take(), Log{});  // neither restacked nor shown while away

    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
    // The first frame at once, one capped step on from the last one before stepping aside.
    EXPECT_EQ(presented(), frames + 1);
    EXPECT_DOUBLE_EQ(app->show().last_t, static_cast<double>(timers.now) / 1000.0);
    // What was held down and moved while away is taken as the starting point, not as activity.
    EXPECT_LE(app->show().energy.val, e_before + 1e-9);
    timers.advance(10 * FRAME_MS);
    EXPECT_EQ(presented(), frames + 11);
}

// While nobody can see the screen the stage rests as beside a full-screen window, and comes back
// at the next look after the screen is seen again; so does a start on a blanked screen.
TEST_F(Policy, RestsWhileTheScreenIsUnseenAsBesideAFullScreenWindow) {
    bool unseen = false;
    desktop.unseen = [&] { return unseen; };
    start();
    timers.advance(1000);
    stage.take();

    unseen = true;
    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    const int frames = presented();
    timers.advance(60'000);
    EXPECT_EQ(presented(), frames);

    unseen = false;
    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
    EXPECT_EQ(presented(), frames + 1);

    // Blanked and a full-screen window at once: back only when both are gone.
    unseen = true;
    desktop_becomes(desk, true);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    unseen = false;
    desktop_becomes(desk, true);
    EXPECT_EQ(stage.take(), Log{});  // still aside
    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));

    app.reset();
    stage.take();
    unseen = true;
    start();
    EXPECT_EQ(stage.take(), (Log{"place 1600x150+0+720", "withdraw", "presenter hide"}));
}

// A presenter whose last picture waits for the screen (a covered Wayland surface gets no frame
// callbacks) stops the frames until it is ready again; the stage stays where it is.
TEST_F(Policy, FramesWaitForAWaitingPresenterAndGoOnWhenItIsReady) {
    start();
    timers.advance(1000);
    stage.take();
    const double e_before = app->show().energy.val;

    stage.drawing.wait = true;
    timers.advance(FRAME_MS);
    const int frames = presented();
    input.cursor = {1500, 10};
    input.press('A');
    timers.advance(60'000);
    EXPECT_EQ(presented(), frames);
    EXPECT_EQ(stage.take(), Log{});  // neither withdrawn nor restacked

    stage.drawing.wait = false;
    stage.drawing.on_ready();
    timers.advance(0);
    EXPECT_EQ(presented(), frames + 1);
    // What was held down and moved meanwhile is the starting point, not activity.
    EXPECT_LE(app->show().energy.val, e_before + 1e-9);
    timers.advance(10 * FRAME_MS);
    EXPECT_EQ(presented(), frames + 11);
    stage.drawing.on_ready();  // a second call changes nothing
    timers.advance(FRAME_MS);
    EXPECT_EQ(presented(), frames + 12);
}

TEST_F(Policy, ANewWidthLaysTheShowOutAfreshAndKeepsItsEnergy) {
    start();
    // A second of the cursor crossing the screen at every frame winds the show up.
    for (int i = 0; i < 30; ++i) {
        input.cursor.x = i % 2 ? 1500 : 100;
        timers.advance(FRAME_MS);
    }
    stage.take();
    const Show* before = &app->show();
    ASSERT_GT(before->energy.e(), 0.1);

    desk = {{0, 0, 1024, 768}, {0, 0, 1024, 740}};
    changed = true;
    const Energy energy = look_at_the_desktop();
    EXPECT_EQ(stage.take(), (Log{"place 1024x150+0+590", "restack"}));
    EXPECT_NE(&app->show(), before);
    EXPECT_EQ(app->show().sw, 1024);
    EXPECT_EQ(app->show().energy.val, energy.val);
    EXPECT_EQ(app->show().energy.e(), energy.e());

    // A move that keeps the width keeps the show.
    const Show* kept = &app->show();
    desk.work_area = {0, 0, 1024, 700};
    changed = true;
    look_at_the_desktop();
    EXPECT_EQ(stage.take(), (Log{"place 1024x150+0+550", "restack"}));
    EXPECT_EQ(&app->show(), kept);
}

TEST_F(Policy, TheShowIsLaidOutInLogicalPxAndANewScaleIsFollowed) {
    desk.scale = 2.0;
    start();
    EXPECT_EQ(stage.take(), (Log{"place 1600x300+0+570", "show"}));
    EXPECT_EQ(stage.placed.scale, 2.0);
    EXPECT_EQ(app->show().sw, 800);
    EXPECT_DOUBLE_EQ(travel_seen(60), 30.0);  // the cursor's travel counts in logical px
    timers.advance(500);
    for (int key = 'A'; key < 'A' + 9; ++key) input.press(key);  // nine keys at once: 45 of energy
    timers.advance(FRAME_MS);
    stage.take();

    // The user picks 150 %: a new logical width, a new layout, the activity carried over.
    desk.scale = 1.5;
    changed = true;
    const double val = look_at_the_desktop().val;
    EXPECT_EQ(stage.take(), (Log{"place 1600x225+0+645", "restack"}));
    EXPECT_EQ(app->show().sw, 1067);
    EXPECT_EQ(app->show().energy.val, val);
    EXPECT_GT(val, 40.0);  // 45 less a few frames' drain
    EXPECT_DOUBLE_EQ(travel_seen(60), 40.0);

    // A bigger monitor at a bigger scale keeps the logical width, and so the show.
    const Show* kept = &app->show();
    desk = {{0, 0, 2400, 1350}, {0, 0, 2400, 1305}};
    desk.scale = 2.25;
    changed = true;
    look_at_the_desktop();
    EXPECT_EQ(stage.take(), (Log{"place 2400x338+0+967", "restack"}));
    EXPECT_EQ(&app->show(), kept);
    EXPECT_DOUBLE_EQ(travel_seen(90), 40.0);
}

TEST_F(Policy, APanelMovedWhileAwayIsWhereTheStageComesBack) {
    start();
    desktop_becomes(desk, true);
    stage.take();

    desktop_becomes({MONITOR, {0, 0, 1600, 850}}, true);  // the panel grows to 50 px
    EXPECT_EQ(stage.take(), Log{"place 1600x150+0+700"});  // placed while withdrawn, not shown

    desktop_becomes(desk, false);
    const Log log = stage.take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "show");
    EXPECT_EQ(geometry(stage.placed.stage), "1600x150+0+700");
}

TEST_F(Policy, RestacksAShownStageWhenTheDesktopChangesAndOnlyThen) {
    start();
    timers.advance(1000);
    stage.take();
    timers.advance(1000);  // nothing changed: four looks, nothing done
    EXPECT_EQ(stage.take(), Log{});
    desktop_becomes(desk, false);  // say, another window was activated
    EXPECT_EQ(stage.take(), Log{"restack"});
}

// A docked stage (the window manager keeps it as a dock, its band reserved): the work area that
// ends at its own top edge keeps it where it stands, a panel grown past it moves it, and a
// full-screen window, which the window manager puts over a dock, never sends it aside.
TEST_F(Policy, ADockedStageStaysOffItsOwnBandAndNeverStepsAside) {
    stage.dock = true;
    full = true;  // started beside a full-screen window
    desk = {MONITOR, {0, 0, 1600, 900}};
    start();
    EXPECT_EQ(stage.take(), (Log{"place 1600x150+0+750", "show"}));
    timers.advance(1000);
    stage.take();

    desktop_becomes({MONITOR, {0, 0, 1600, 750}}, true);  // its own band, in force
    EXPECT_EQ(stage.take(), Log{"restack"});
    timers.advance(5 * DESKTOP_POLL_MS);
    desktop_becomes({MONITOR, {0, 0, 1600, 700}}, true);  // a panel of 200 px at the bottom
    EXPECT_EQ(stage.take(), (Log{"place 1600x150+0+550", "restack"}));
    desktop_becomes({MONITOR, {0, 0, 1600, 550}}, false);  // its band again
    EXPECT_EQ(stage.take(), Log{"restack"});
    const int frames = presented();
    timers.advance(10 * FRAME_MS);
    EXPECT_EQ(presented(), frames + 10);
}

// A stage that reserves its band rests too while nobody can see the screen (GNOME's screen saver
// is on): withdrawn, its band leaves the work area, which does not move it, and it comes back
// where it stood.
TEST_F(Policy, ADockedStageRestsWhileTheScreenIsUnseen) {
    bool unseen = false;
    desktop.unseen = [&] { return unseen; };
    stage.dock = true;
    desk = {MONITOR, {0, 0, 1600, 900}};
    start();
    desktop_becomes({MONITOR, {0, 0, 1600, 750}}, false);  // its own band, in force
    timers.advance(1000);
    stage.take();

    unseen = true;
    desktop_becomes({MONITOR, {0, 0, 1600, 750}}, false);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    const int frames = presented();
    desktop_becomes({MONITOR, {0, 0, 1600, 900}}, false);  // its band gone with it
    timers.advance(60'000);
    EXPECT_EQ(presented(), frames);
    EXPECT_EQ(stage.take(), Log{});

    unseen = false;
    desktop_becomes({MONITOR, {0, 0, 1600, 900}}, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
    EXPECT_EQ(geometry(stage.placed.stage), "1600x150+0+750");
    EXPECT_EQ(presented(), frames + 1);
}

// GNOME's screen saver, as the session bus tells of it, rests the stage as the X server's does,
// at the next look whether anything else changed or not. On and off again between two looks
// changes nothing, and a bus that goes away while it is on gives the screen back.
TEST_F(Policy, RestsWhileGnomesScreenSaverIsOnAndNotOnceTheBusIsGone) {
    auto saver = std::make_shared<ScreenSaverState>();
    desktop = with_screen_saver(desktop, saver);
    start();
    timers.advance(1000);
    stage.take();

    saver->heard(true);
    timers.advance(DESKTOP_POLL_MS);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    const int frames = presented();
    timers.advance(60'000);
    EXPECT_EQ(presented(), frames);

    saver->heard(false);
    timers.advance(DESKTOP_POLL_MS);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
    EXPECT_EQ(presented(), frames + 1);

    saver->heard(true);
    saver->heard(false);
    timers.advance(10 * DESKTOP_POLL_MS);
    EXPECT_EQ(stage.take(), Log{});
    EXPECT_GT(presented(), frames + 60);  // 75 frame periods: the show plays on

    // A full-screen window and the screen saver: back only when both are gone.
    saver->heard(true);
    desktop_becomes(desk, true);
    EXPECT_EQ(stage.take(), (Log{"withdraw", "presenter hide"}));
    saver->lost();
    timers.advance(DESKTOP_POLL_MS);
    EXPECT_EQ(stage.take(), Log{});
    desktop_becomes(desk, false);
    EXPECT_EQ(stage.take(), (Log{"show", "restack", "presenter show", "restack"}));
}

// Runs for a while, quits through `quit` and checks that the stage closed and nothing ticks on.
void Policy::quits_through(const std::function<void()>& quit) {
    start();
    timers.advance(500);
    stage.take();
    quit();
    EXPECT_EQ(stage.take(), Log{"close"});
    EXPECT_FALSE(timers.any_armed());  // no frame, poll or look after the end
    timers.advance(1000);
    EXPECT_EQ(stage.take(), Log{});
}

TEST_F(Policy, QuitsFromTheShortcut) {
    quits_through([this] {
        input.press(VK_CONTROL);
        input.press(VK_SHIFT);
        input.press('Q');
        timers.advance(QUIT_POLL_MS);
    });
}

TEST_F(Policy, QuitsFromTheX) {
    quits_through([this] {
        ASSERT_TRUE(stage.on_quit);
        stage.on_quit();
    });
}

TEST_F(Policy, TheShortcutWithoutShiftDoesNotQuit) {
    start();
    input.press(VK_CONTROL);
    input.press('Q');
    timers.advance(1000);
    EXPECT_FALSE(stage.closed);
}

TEST_F(Policy, AStageEndedByItsSystemStopsTheTimers) {
    start();
    timers.advance(100);
    stage.closed = true;  // the windows went away without the program
    timers.advance(1000);
    EXPECT_FALSE(timers.any_armed());
    EXPECT_EQ(std::count(stage.log.begin(), stage.log.end(), "close"), 0);
}

}  // namespace
