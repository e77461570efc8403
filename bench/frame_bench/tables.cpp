// The per-frame tables at one width: each piece of a frame, idle and in the storm, with the
// presenter's fonts and colours held and not, and the heap allocations of steady frames.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame_bench.h"

// ---- Counting operator new: every allocation through the C++ heap of this binary. ----

namespace {
// Gate and tally shared by the operators below and count_allocations. They are atomic because
// operator new may run on any thread, and whatever allocates while the gate is open is counted,
// whichever thread it is on.
std::atomic<bool> g_counting{false};
std::atomic<long> g_news{0};

void* counted_alloc(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
    // request asks for one byte.
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* counted_aligned_alloc(std::size_t n, std::align_val_t al) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(al);
    // aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded
    // up: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
    void* p = std::aligned_alloc(a, (std::max<std::size_t>(n, 1) + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

// These replace the global operators for the whole program, so library containers are counted too.
// Memory that C libraries such as Xlib get straight from malloc does not pass through here and
// stays out of the tally.
void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, std::align_val_t al) { return counted_aligned_alloc(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return counted_aligned_alloc(n, al); }
// Both malloc and aligned_alloc memory goes back through free, so every form can ignore its size
// and alignment. A change of allocator above must be matched in all eight.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace framebench {
namespace {

constexpr int ALLOC_FRAMES = 300;  // steady idle frames watched for heap allocations

// Heap allocations (operator new) during `frames` frames of `rig`: [0] poll, [1] update + draw,
// [2] present.
std::array<long, 3> count_allocations(Rig& rig, int frames) {
    std::array<long, 3> n{};
    for (int i = 0; i < frames; ++i) {
        rig.now += FRAME_DT;
        // Opens the gate around one step only and adds its tally to a running total. The results
        // are therefore sums over all frames: two allocations per frame over 300 frames give 600,
        // not 2.
        auto counted = [&](long& into, auto&& step) {
            g_news = 0;
            g_counting = true;
            step();
            g_counting = false;
            into += g_news.load();
        };
        // Declared outside the steps because the first one produces it and the second one uses it.
        double dt = 0;
        counted(n[0], [&] { dt = rig.show._sample(rig.now); });
        counted(n[1], [&] {
            rig.show._advance(dt);
            rig.show._draw(rig.cv);
        });
        counted(n[2], [&] { rig.tkc.present(rig.cv); });
        // Left uncounted on purpose: Tk's pending work and the server's drawing are finished here,
        // so that they do not spill into the next frame's steps. False keeps the events already
        // queued.
        rig.tk.settle();
        XSync(rig.tk.display, False);
    }
    return n;
}

struct WidthResult {
    int sw = 0;
    Series idle, storm;
    Series idle_unheld, storm_unheld;  // TkCanvas::hold_resources off: fonts and colours let go
    std::array<long, 3> idle_news{}, storm_news{};
    int alloc_frames = 0;
};

// Measures four runs on one stage, unheld idle and storm first, then held idle and storm. The
// stage must exist before any presenter is built on it and is dropped after the last run.
WidthResult measure(Tk& tk, InputServices& x11, int sw, int frames) {
    WidthResult r;
    r.sw = sw;
    tk.make_stage(sw);

    // The presenter's lever turned off, for comparison: nothing held, while no other presenter
    // holds the fonts and colours.
    {
        // The inner scope matters: this presenter is destroyed before the holding one is built, so
        // the two never exist together.
        TkCanvas unheld(tk.interp, ".c", false);
        on_warm_rig(tk, x11, sw, unheld, Feed::idle, [&](Rig& rig) { r.idle_unheld = rig.run(frames); });
        on_warm_rig(tk, x11, sw, unheld, Feed::storm, [&](Rig& rig) { r.storm_unheld = rig.run(frames); });
    }

    TkCanvas tkc(tk.interp, ".c");
    on_warm_rig(tk, x11, sw, tkc, Feed::idle, [&](Rig& rig) {
        r.idle = rig.run(frames);
        r.alloc_frames = ALLOC_FRAMES;
        // Counted after the timed run on the same rig, so buffers that grow during the first
        // frames have had `frames` more frames to reach their size, and the counting cannot
        // disturb the timings.
        r.idle_news = count_allocations(rig, ALLOC_FRAMES);
    });
    on_warm_rig(tk, x11, sw, tkc, Feed::storm, [&](Rig& rig) {
        r.storm = rig.run(frames);
        r.storm_news = count_allocations(rig, ALLOC_FRAMES);
    });
    // tkc itself lives until the return, which comes after the stage is gone, so it is released by
    // hand while the stage still exists.
    tkc.release();
    tk.drop_stage();
    return r;
}

// fmt is applied to each percentile separately and must consume exactly one double. A column
// without samples shows a dash, and percentile is not called for it.
void print_row(const char* name, const std::vector<double>& a, const std::vector<double>& b, const char* fmt) {
    char ca[64], cb[64];
    auto cell = [&](char* out, const std::vector<double>& v) {
        if (v.empty()) {
            // The size is written out because out is a pointer here, and sizeof would give the
            // pointer's size. Two 23-character numbers and the separator need 49 characters, so 64
            // is enough.
            std::snprintf(out, 64, "%s", "-");
            return;
        }
        char m[24], p[24];
        std::snprintf(m, sizeof m, fmt, percentile(v, 0.5));
        std::snprintf(p, sizeof p, fmt, percentile(v, 0.99));
        std::snprintf(out, 64, "%s / %s", m, p);
    };
    cell(ca, a);
    cell(cb, b);
    std::printf("  %-30s %20s %20s\n", name, ca, cb);
}

void print_result(const WidthResult& r) {
    // Mean energy over the storm frames; the test avoids dividing by zero when none were run.
    const double e = r.storm.frames ? r.storm.e_sum / r.storm.frames : 0;
    std::printf("\nFrame pieces at %d px (microseconds per frame, median / p99; %d frames per column)\n", r.sw,
                r.idle.frames);
    char storm_head[40];
    std::snprintf(storm_head, sizeof storm_head, "storm (mean e %.2f)", e);
    std::printf("  %-30s %20s %20s\n", "", "idle", storm_head);
    print_row("poll (Energy::poll, X11)", r.idle.poll, r.storm.poll, "%.1f");
    print_row("  of which CPU", r.idle.poll_cpu, r.storm.poll_cpu, "%.1f");
    print_row("update (Show::_advance)", r.idle.update, r.storm.update, "%.1f");
    print_row("draw (Show::_draw)", r.idle.draw, r.storm.draw, "%.1f");
    print_row("update + draw", r.idle.update_draw, r.storm.update_draw, "%.1f");
    print_row("present (TkCanvas::present)", r.idle.present, r.storm.present, "%.0f");
    print_row("  of which CPU", r.idle.present_cpu, r.storm.present_cpu, "%.0f");
    print_row("Tk redisplay (idle callbacks)", r.idle.redisplay, r.storm.redisplay, "%.0f");
    print_row("  of which CPU", r.idle.redisplay_cpu, r.storm.redisplay_cpu, "%.0f");
    print_row("frame in our process (wall)", r.idle.total, r.storm.total, "%.0f");
    print_row("XSync wait (Xvfb drawing)", r.idle.sync, r.storm.sync, "%.0f");
    print_row("items per frame", r.idle.items, r.storm.items, "%.0f");
    print_row("  as in the frame before", r.idle.same, r.storm.same, "%.0f");
    print_row("  items created", r.idle.created, r.storm.created, "%.0f");
    print_row("  items deleted", r.idle.deleted, r.storm.deleted, "%.0f");
    print_row("  kept items moved", r.idle.moved, r.storm.moved, "%.0f");
    print_row("  kept items reconfigured", r.idle.reconfigured, r.storm.reconfigured, "%.0f");
    // Read against the present row above: the same frames count and feeds, with the held resources
    // as the only intended difference.
    print_row("present, nothing held", r.idle_unheld.present, r.storm_unheld.present, "%.0f");
    std::printf("  at most: particles %zu idle, %zu storm; storm display list %zu items, %zu coordinates, %zu chars\n",
                r.idle.max_particles, r.storm.max_particles, r.storm.max_items, r.storm.max_coords, r.storm.max_chars);
    std::printf("  operator new calls in %d steady frames: idle poll %ld, update+draw %ld, present %ld;"
                " storm poll %ld, update+draw %ld, present %ld\n",
                r.alloc_frames, r.idle_news[0], r.idle_news[1], r.idle_news[2], r.storm_news[0], r.storm_news[1],
                r.storm_news[2]);
    auto met = [](bool ok) { return ok ? "met" : "MISSED"; };
    const double poll = percentile(r.idle.poll, 0.5);
    const double upd = percentile(r.idle.update_draw, 0.5);
    const double upd_storm = percentile(r.storm.update_draw, 0.5);
    // The verdicts compare unrounded medians while the text rounds them, so a poll median of 100.4
    // prints as 100 and still says MISSED. Update and draw must meet the limit in both feeds, and
    // one allocation in all the idle frames is enough to miss the last goal.
    std::printf("  goals: poll median %.0f us <= 100 %s (see Poll alone); update+draw median %.0f us idle, %.0f us storm <= 150 %s;"
                " no allocation in steady idle update+draw %s\n",
                poll, met(poll <= 100), upd, upd_storm, met(upd <= 150 && upd_storm <= 150), met(r.idle_news[1] == 0));
}

}  // namespace

// measure returns before anything is printed, so console output does not fall inside a timed
// frame.
void frame_tables(Tk& tk, InputServices& x11, int sw, int frames) { print_result(measure(tk, x11, sw, frames)); }

}  // namespace framebench
