/*
 * Runs a Show frame by frame on a simulated clock and times each stage: input sampling, advancing,
 * drawing, presenting to Tk, Tk's own redraw and the X server catching up. on_warm_rig picks real
 * or scripted input, builds the show and its Rig, warms them up and hands the rig to the caller's
 * body. Rig::frame then appends one value per series for each measured frame and keeps a copy of
 * the display list, so the next one can count unchanged items.
 */
#include <algorithm>
#include <cmath>

#include "frame_bench.h"

namespace framebench {
namespace {

bool same_style(const Style& a, const Style& b) {
    return a.fill == b.fill && a.outline == b.outline && a.width == b.width && a.dash == b.dash &&
           a.smooth == b.smooth && a.anchor == b.anchor && a.font_size == b.font_size;
}

// Items of `now` equal (kind, coordinates, options, text) to the item at the same place in `before`.
int same_items(const Canvas& before, const Canvas& now) {
    int n = 0;
    // Matching is by index: one item inserted at the front shifts the rest, so they count as equal
    // only where neighbours happen to be alike.
    for (std::size_t i = 0; i < std::min(before.items.size(), now.items.size()); ++i) {
        const Item& a = before.items[i];
        const Item& b = now.items[i];
        const auto pa = before.coords_of(a), pb = now.coords_of(b);
        // Each item is looked up through its own canvas. The four-iterator std::equal also rejects
        // coordinate lists of different length.
        if (a.kind == b.kind && same_style(a.style, b.style) && std::equal(pa.begin(), pa.end(), pb.begin(), pb.end()) &&
            before.text_of(a) == now.text_of(b) && before.tag_of(a) == now.tag_of(b))
            ++n;
    }
    return n;
}

}  // namespace

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // For 5 values and p = 0.5, ceil(2.5) - 1 = 2, the middle one after sorting.
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

InputServices storm_input(InputServices& real, std::shared_ptr<StormScript> script) {
    InputServices p;
    // `real` is captured by reference and must outlive the returned services; the script is shared
    // by all three callbacks.
    p.refresh = [&real, script] {
        real.refresh();
        ++script->frame;
    };
    p.get_cursor_pos = [script] { return script->cursor(); };
    p.is_key_down = [script](int vk) { return script->down(vk); };
    return p;
}

void Rig::frame(Series* out) {
    now += FRAME_DT;
    const double c0 = thread_cpu_us();
    const auto t0 = Clock::now();
    const double dt = show._sample(now);
    const auto t1 = Clock::now();
    const double c1 = thread_cpu_us();
    show._advance(dt);
    const auto t2 = Clock::now();
    show._draw(cv);
    const auto t3 = Clock::now();
    const double c3 = thread_cpu_us();
    tkc.present(cv);
    const double c4 = thread_cpu_us();
    const auto t4 = Clock::now();
    tk.settle();
    const auto t5 = Clock::now();
    const double c5 = thread_cpu_us();
    // Waits until the server has handled the requests sent so far. This goes into `sync` and stays
    // out of `total`, which ends at t5.
    XSync(tk.display, False);
    const auto t6 = Clock::now();
    if (out == nullptr) return;
    out->poll_cpu.push_back(c1 - c0);
    out->present_cpu.push_back(c4 - c3);
    out->redisplay_cpu.push_back(c5 - c4);
    // Must run before `before` is overwritten; both steps come after the last clock reading, so
    // their cost is not measured.
    out->same.push_back(same_items(before, cv));
    before = cv;
    out->max_particles = std::max(out->max_particles, show.particles.ps.size());
    out->max_items = std::max(out->max_items, cv.items.size());
    out->max_coords = std::max(out->max_coords, cv.coords.size());
    out->max_chars = std::max(out->max_chars, cv.strings.size());
    out->poll.push_back(us_since(t0, t1));
    out->update.push_back(us_since(t1, t2));
    out->draw.push_back(us_since(t2, t3));
    // Kept as its own series because the percentile of a sum is not the sum of the percentiles.
    out->update_draw.push_back(us_since(t1, t3));
    out->present.push_back(us_since(t3, t4));
    out->redisplay.push_back(us_since(t4, t5));
    out->sync.push_back(us_since(t5, t6));
    out->total.push_back(us_since(t0, t5));
    out->items.push_back(static_cast<double>(cv.items.size()));
    out->created.push_back(tkc.last().created);
    out->deleted.push_back(tkc.last().deleted);
    out->moved.push_back(tkc.last().moved);
    out->reconfigured.push_back(tkc.last().reconfigured);
    out->e_sum += show.energy.e();
    ++out->frames;
}

Series Rig::run(int frames) {
    Series s;
    for (int i = 0; i < frames; ++i) frame(&s);
    return s;
}

void on_warm_rig(Tk& tk, InputServices& x11, int sw, TkCanvas& tkc, Feed feed, const std::function<void(Rig&)>& body) {
    auto script = std::make_shared<StormScript>();
    script->sw = sw;
    InputServices storm = storm_input(x11, script);
    Canvas cv;
    // `storm` is declared before `show`, so it is destroyed after it.
    Show show(feed == Feed::storm ? storm : x11, sw, 0.0);
    Rig rig{tk, show, cv, tkc};
    rig.run(WARM_FRAMES);
    body(rig);
}

}  // namespace framebench
