#pragma once
// Everything one frame of the circus touches, without any window: the energy sampler, the
// effects, the acts, the wind-up keys and the audiences, the frame step, the scene painted
// into a display list and the reactions to the user's input. Hoplarkette owns one and drives
// it from the toolkit's timers; tests drive it headless with a fake platform and clock.

#include <array>
#include <string_view>
#include <vector>

#include "acts/audience.h"
#include "acts/cannon.h"
#include "acts/strong_flea.h"
#include "acts/tightrope.h"
#include "acts/trapeze.h"
#include "acts/unicycle.h"
#include "acts/wind_up.h"
#include "effects/floating_text.h"
#include "effects/particles.h"
#include "effects/shockwave.h"
#include "platform/input.h"
#include "sensing/energy.h"
#include "stage/canvas.h"
#include "stage/colour.h"

inline constexpr std::array<std::string_view, 6> CLICK_WORDS = {"BANG!", "POP!", "BOOM!", "POW!", "SNAP!", "WHEE!"};
inline constexpr std::array<std::string_view, 4> KEY_WORDS = {"tap", "tik", "clk", "tak"};
inline constexpr std::string_view TITLE_TEXT = "~ HOPLARKETTE ~";

class Show {
public:
    int sw;  // px, stage (screen) width
    Energy energy;
    Particles particles;
    std::vector<Shockwave> shockwaves;  // live rings, oldest first
    std::vector<FloatingText> floaters; // live words, oldest first
    double last_t;                      // s, clock reading of the previous frame
    double gy;                          // px, the ground line
    double ground_flash = 0.0;          // 0 and up; decays by 0.88 a frame
    double banner_glow = 0.0;           // 0 and up; decays by 0.92 a frame

    // The stage layout, built once in this order from sec = sw / 7 (see the constructor).
    WindUp wl, wr;
    TightropeAct tightrope;
    TrapezeAct trapeze;
    CannonAct cannon;
    StrongFleaAct strong;
    UnicycleAct unicycle;
    Audience aud1, aud2, aud3;
    std::array<Audience*, 3> auds;  // update and draw order

    // input: where the sampler reads the user's activity; now: the frame clock's reading at start.
    Show(InputServices& input, int sw, double now);
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // One frame at clock reading `now`: sample, react, decay, advance, sparkle, then paint the
    // whole picture into `cv` (emptied first).
    void _tick(double now, Canvas& cv);
    // The three steps of _tick, in its order (the frame benchmark times them one by one):
    // _sample reads the clock and polls the sampler, answering dt in seconds; _advance reacts
    // and moves everything on by dt; _draw paints.
    double _sample(double now);
    void _advance(double dt);
    void _draw(Canvas& cv);

    void _on_click();
    void _on_keystrokes(int count);
    void _on_mouse_move(double speed);

    // Mixes "#rrggbb" colours: t = 0 gives c1, t = 1 gives c2 (t clamped), lower-case hex out.
    static Colour _blend(Colour c1, Colour c2, double t);

    // Calls f on every act in update and draw order: tightrope, trapeze, cannon, strong, unicycle.
    template <class F>
    void for_each_act(F&& f) {
        f(tightrope);
        f(trapeze);
        f(cannon);
        f(strong);
        f(unicycle);
    }

private:
    void _draw_meter(Canvas& cv) const;
};
