// The cost of one frame, piece by piece, on a private Xvfb screen with Tk embedded the way the
// program embeds it: the real Show at 1920 and 3840 px wide, the real X11 input reads and a
// TkCanvas on a real canvas of that width.
//
//   frame_bench                    the per-frame tables (median and 99th percentile, microseconds)
//   frame_bench --frames N         the same with N measured frames per column (default 300)
//   frame_bench --dump DIR         writes one idle and one storm frame per width as Tcl canvas
//                                  commands (DIR/idle-1920.tcl, DIR/storm-1920.tcl, ...): the
//                                  item lists that cpu_bench.py's wish and tkinter loops replay
//   frame_bench --first-frame PROGRAM [RUNS]
//                                  on the screen named by $DISPLAY: milliseconds from starting
//                                  PROGRAM to the ground colour showing on its stage's ground band
//
// Columns: "idle" polls the real (untouched) X11 input; "storm" polls it too but answers the
// sampler from a script (the cursor jumps across the screen every frame, the left button goes
// down every 0.25 s and a key every 0.1 s, each held for two frames), which keeps the energy at
// its top. The simulated clock advances 1/30 s per frame whatever the frame took.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/show.h"
#include "platform/x11/x11.h"
#include "stage/canvas.h"
#include "stage/layout.h"
#include "stage/palette.h"
#include "tk/tk_canvas.h"
#include "support/xvfb.h"

extern char** environ;

// ---- Counting operator new: every allocation through the C++ heap of this binary. ----

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_news{0};

void* counted_alloc(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* counted_aligned_alloc(std::size_t n, std::align_val_t al) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(al);
    void* p = std::aligned_alloc(a, (std::max<std::size_t>(n, 1) + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, std::align_val_t al) { return counted_aligned_alloc(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return counted_aligned_alloc(n, al); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SCREEN_W = 3840;        // px, the Xvfb screen: wide enough for both stages
constexpr int SCREEN_H = 1080;
constexpr int WIDTHS[] = {1920, 3840};
constexpr int WARM_FRAMES = 60;        // frames run before measuring: energy settles, buffers grow
constexpr int ALLOC_FRAMES = 300;      // steady idle frames watched for heap allocations
constexpr double FRAME_DT = 1.0 / 30;  // s, simulated time per frame

double us_since(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

// ---- Input: the real X11 reads, and the scripted storm on top of them. ----

struct StormScript {
    long frame = -1;  // advanced by every refresh
    int sw = 0;

    CursorPos cursor() const { return frame % 2 ? CursorPos{sw - 10, 20} : CursorPos{10, 700}; }
    bool down(int vk) const {
        const double f = static_cast<double>(frame);
        if (vk == VK_LBUTTON) return std::fmod(f, 7.5) < 2.0;  // every 7.5 frames, held 2
        if (vk == 'A') return frame % 3 != 2;                   // every 3 frames, held 2
        return false;
    }
};

// Polls the real display (the same round trip) and answers from the script.
InputServices storm_input(InputServices& real, std::shared_ptr<StormScript> script) {
    InputServices p;
    p.refresh = [&real, script] {
        real.refresh();
        ++script->frame;
    };
    p.get_cursor_pos = [script] { return script->cursor(); };
    p.is_key_down = [script](int vk) { return script->down(vk); };
    return p;
}

// ---- Tk ----

struct Tk {
    Tcl_Interp* interp = nullptr;
    Display* display = nullptr;

    bool start(const char* argv0) {
        Tcl_FindExecutable(argv0);
        interp = Tcl_CreateInterp();
        if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
            std::fprintf(stderr, "frame_bench: Tk did not start: %s\n", Tcl_GetStringResult(interp));
            return false;
        }
        Tcl_DeleteCommand(interp, "send");
        display = Tk_Display(Tk_MainWindow(interp));
        eval("wm overrideredirect . 1");
        return true;
    }

    std::string eval(const std::string& script) {
        if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
            std::fprintf(stderr, "frame_bench: %s: %s\n", script.c_str(), Tcl_GetStringResult(interp));
        return Tcl_GetStringResult(interp);
    }

    // The stage's canvas ".c", `sw` px wide, where the program puts it.
    void make_stage(int sw) {
        const int top = SCREEN_H - TASKBAR_HEIGHT - STRIP_HEIGHT;
        eval("wm geometry . " + std::to_string(sw) + "x" + std::to_string(STRIP_HEIGHT) + "+0+" +
             std::to_string(top));
        eval("canvas .c -width " + std::to_string(sw) + " -height " + std::to_string(STRIP_HEIGHT) +
             " -background " + BG_KEY.c_str() + " -highlightthickness 0");
        eval("pack .c");
        eval("update");
    }

    void drop_stage() { eval("destroy .c; update"); }

    // Runs every pending event and idle callback (the canvas redraw among them).
    void settle() {
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
        }
    }
};

// ---- The measured frame loop ----

struct Series {
    std::vector<double> poll, update, draw, update_draw, present, redisplay, sync, total, items;
    std::vector<double> poll_cpu, present_cpu, redisplay_cpu, same;  // CPU time; items as in the frame before
    std::vector<double> created, deleted, moved, reconfigured;       // what present() did to the canvas
    double e_sum = 0;
    std::size_t max_particles = 0;
    std::size_t max_items = 0, max_coords = 0, max_chars = 0;  // display list buffers at their fullest
    int frames = 0;
};

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

bool same_style(const Style& a, const Style& b) {
    return a.fill == b.fill && a.outline == b.outline && a.width == b.width && a.dash == b.dash &&
           a.smooth == b.smooth && a.anchor == b.anchor && a.font_size == b.font_size;
}

// Items of `now` equal (kind, coordinates, options, text) to the item at the same place in `before`.
int same_items(const Canvas& before, const Canvas& now) {
    int n = 0;
    for (std::size_t i = 0; i < std::min(before.items.size(), now.items.size()); ++i) {
        const Item& a = before.items[i];
        const Item& b = now.items[i];
        const auto pa = before.coords_of(a), pb = now.coords_of(b);
        if (a.kind == b.kind && same_style(a.style, b.style) && std::equal(pa.begin(), pa.end(), pb.begin(), pb.end()) &&
            before.text_of(a) == now.text_of(b) && before.tag_of(a) == now.tag_of(b))
            ++n;
    }
    return n;
}

struct Rig {
    Tk& tk;
    Show& show;
    Canvas& cv;
    TkCanvas& tkc;
    double now = 0;  // s, simulated clock
    Canvas before;   // the previous frame's list

    // One whole frame, timed piece by piece when `out` is given.
    void frame(Series* out) {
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
        XSync(tk.display, False);
        const auto t6 = Clock::now();
        if (out == nullptr) return;
        out->poll_cpu.push_back(c1 - c0);
        out->present_cpu.push_back(c4 - c3);
        out->redisplay_cpu.push_back(c5 - c4);
        out->same.push_back(same_items(before, cv));
        before = cv;
        out->max_particles = std::max(out->max_particles, show.particles.ps.size());
        out->max_items = std::max(out->max_items, cv.items.size());
        out->max_coords = std::max(out->max_coords, cv.coords.size());
        out->max_chars = std::max(out->max_chars, cv.strings.size());
        out->poll.push_back(us_since(t0, t1));
        out->update.push_back(us_since(t1, t2));
        out->draw.push_back(us_since(t2, t3));
        out->update_draw.push_back(us_since(t1, t3));
        out->present.push_back(us_since(t3, t4));
        out->redisplay.push_back(us_since(t4, t5));
        out->sync.push_back(us_since(t5, t6));
        out->total.push_back(us_since(t0, t5));
        out->items.push_back(static_cast<double>(cv.items.size()));
        out->created.push_back(tkc.created);
        out->deleted.push_back(tkc.deleted);
        out->moved.push_back(tkc.moved);
        out->reconfigured.push_back(tkc.reconfigured);
        out->e_sum += show.energy.e();
        ++out->frames;
    }

    Series run(int frames) {
        Series s;
        for (int i = 0; i < frames; ++i) frame(&s);
        return s;
    }

    // Heap allocations (operator new) during `frames` frames: [0] poll, [1] update + draw,
    // [2] present.
    std::array<long, 3> count_allocations(int frames) {
        std::array<long, 3> n{};
        for (int i = 0; i < frames; ++i) {
            now += FRAME_DT;
            auto counted = [&](long& into, auto&& step) {
                g_news = 0;
                g_counting = true;
                step();
                g_counting = false;
                into += g_news.load();
            };
            double dt = 0;
            counted(n[0], [&] { dt = show._sample(now); });
            counted(n[1], [&] {
                show._advance(dt);
                show._draw(cv);
            });
            counted(n[2], [&] { tkc.present(cv); });
            tk.settle();
            XSync(tk.display, False);
        }
        return n;
    }
};

struct WidthResult {
    int sw = 0;
    Series idle, storm;
    Series idle_unheld, storm_unheld;  // TkCanvas::hold_resources off: fonts and colours let go
    std::array<long, 3> idle_news{}, storm_news{};
    int alloc_frames = 0;
};

void print_row(const char* name, const std::vector<double>& a, const std::vector<double>& b, const char* fmt) {
    char ca[64], cb[64];
    auto cell = [&](char* out, const std::vector<double>& v) {
        if (v.empty()) {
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
    std::printf("  goals: poll median %.0f us <= 100 %s (see Poll alone); update+draw median %.0f us idle, %.0f us storm <= 150 %s;"
                " no allocation in steady idle update+draw %s\n",
                poll, met(poll <= 100), upd, upd_storm, met(upd <= 150 && upd_storm <= 150), met(r.idle_news[1] == 0));
}

// ---- Dump: one frame as Tcl canvas commands, with the options TkCanvas passes ----

std::string tcl_word(std::string_view s) {
    if (s.empty()) return "{}";
    bool plain = true, braceable = true;
    int depth = 0;  // braces must balance inside a braced word
    for (char c : s) {
        if (std::strchr(" \t\n;$[]{}\"\\", c)) plain = false;
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) braceable = false;
        if (c == '\\') braceable = false;
    }
    if (depth != 0) braceable = false;
    if (plain) return std::string(s);
    if (braceable) return "{" + std::string(s) + "}";
    std::string out;
    for (char c : s) {
        if (std::strchr(" \t\n;$[]{}\"\\", c)) out += '\\';
        out += c;
    }
    return out;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The font option value TkCanvas uses for `size`: the list {family size bold} as a string.
std::string font_face(const std::string& family, int size) {
    Tcl_Obj* parts[3] = {Tcl_NewStringObj(family.c_str(), -1), Tcl_NewIntObj(size), Tcl_NewStringObj("bold", -1)};
    Tcl_Obj* list = Tcl_NewListObj(3, parts);
    Tcl_IncrRefCount(list);
    std::string s = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return s;
}

void dump(const Canvas& cv, const std::string& family, const std::string& path) {
    static const char* KIND[] = {"line", "oval", "rectangle", "polygon", "text"};
    const Colour black = "#000000";
    std::ofstream out(path);
    for (const Item& item : cv.items) {
        const auto pts = cv.coords_of(item);
        if (!std::all_of(pts.begin(), pts.end(), [](double v) { return std::isfinite(v); })) continue;
        std::string line = std::string(".c create ") + KIND[static_cast<int>(item.kind)];
        for (double v : pts) {
            line += ' ';
            line += number(v);
        }
        auto option = [&](const char* name, std::string_view value) {
            line += ' ';
            line += name;
            line += ' ';
            line += tcl_word(value);
        };
        auto width = [&] {
            if (item.style.width != 1.0) option("-width", number(item.style.width));
        };
        const Colour fill = item.fill();
        const Colour outline = item.outline();
        switch (item.kind) {
            case ItemKind::line:
                if (!(fill == black)) option("-fill", fill.view());
                width();
                if (item.style.dash) option("-dash", "4 3");
                if (item.style.smooth) option("-smooth", "true");
                break;
            case ItemKind::oval:
            case ItemKind::rectangle:
                if (!fill.empty()) option("-fill", fill.view());
                if (!(outline == black)) option("-outline", outline.view());
                width();
                break;
            case ItemKind::polygon:
                if (!(fill == black)) option("-fill", fill.view());
                if (!outline.empty()) option("-outline", outline.view());
                width();
                break;
            case ItemKind::text:
                option("-text", cv.text_of(item));
                if (!(fill == black)) option("-fill", fill.view());
                option("-font", font_face(family, item.style.font_size));
                if (item.style.anchor == Anchor::e) option("-anchor", "e");
                break;
        }
        if (!cv.tag_of(item).empty()) option("-tags", cv.tag_of(item));
        out << line << "\n";
    }
}

// ---- The whole measurement at one width ----

WidthResult measure(Tk& tk, InputServices& x11, int sw, int frames, const std::string& dump_dir) {
    WidthResult r;
    r.sw = sw;
    tk.make_stage(sw);
    const bool dumping = !dump_dir.empty();

    // The presenter's lever turned off, for comparison: nothing held, while no other presenter
    // holds the fonts and colours.
    auto compare = [&](bool hold, Series& idle, Series& storm) {
        auto tkc = std::make_unique<TkCanvas>(tk.interp, ".c");
        tkc->hold_resources = hold;
        {
            Canvas cv;
            Show show(x11, sw, 0.0);
            Rig rig{tk, show, cv, *tkc};
            rig.run(WARM_FRAMES);
            idle = rig.run(frames);
        }
        {
            auto script = std::make_shared<StormScript>();
            script->sw = sw;
            InputServices input = storm_input(x11, script);
            Canvas cv;
            Show show(input, sw, 0.0);
            Rig rig{tk, show, cv, *tkc};
            rig.run(WARM_FRAMES);
            storm = rig.run(frames);
        }
        tkc.reset();
    };
    if (!dumping) {
        compare(false, r.idle_unheld, r.storm_unheld);
    }

    TkCanvas tkc(tk.interp, ".c");
    {
        Canvas cv;
        Show show(x11, sw, 0.0);
        Rig rig{tk, show, cv, tkc};
        rig.run(WARM_FRAMES);
        if (dumping) {
            rig.frame(nullptr);
            dump(cv, tkc.font_family, dump_dir + "/idle-" + std::to_string(sw) + ".tcl");
            std::printf("idle-%d.tcl: %zu items\n", sw, cv.items.size());
        } else {
            r.idle = rig.run(frames);
            r.alloc_frames = ALLOC_FRAMES;
            r.idle_news = rig.count_allocations(ALLOC_FRAMES);
        }
    }
    {
        auto script = std::make_shared<StormScript>();
        script->sw = sw;
        InputServices storm = storm_input(x11, script);
        Canvas cv;
        Show show(storm, sw, 0.0);
        Rig rig{tk, show, cv, tkc};
        rig.run(WARM_FRAMES);
        if (dumping) {
            // The frame whose item count is the median of 300 storm frames.
            std::vector<Canvas> kept;
            for (int i = 0; i < 300; ++i) {
                rig.frame(nullptr);
                kept.push_back(cv);
            }
            std::vector<std::size_t> order(kept.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return kept[a].items.size() < kept[b].items.size(); });
            const Canvas& pick = kept[order[order.size() / 2]];
            dump(pick, tkc.font_family, dump_dir + "/storm-" + std::to_string(sw) + ".tcl");
            std::printf("storm-%d.tcl: %zu items\n", sw, pick.items.size());
        } else {
            r.storm = rig.run(frames);
            r.storm_news = rig.count_allocations(ALLOC_FRAMES);
        }
    }
    tkc.release();
    tk.drop_stage();
    return r;
}

// ---- Poll alone, with the X server on the same core and on the other one ----

// Two round trips cost very different time depending on whether the server runs on the caller's
// core: a wake-up on another core is far dearer on some (virtual) machines.
void poll_placement(InputServices& x11, pid_t server) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores < 2) return;
    cpu_set_t all, first, second;
    CPU_ZERO(&all);
    CPU_ZERO(&first);
    CPU_ZERO(&second);
    for (long c = 0; c < cores; ++c) CPU_SET(static_cast<int>(c), &all);
    CPU_SET(0, &first);
    CPU_SET(1, &second);
    Energy energy(x11);
    std::printf("\nPoll alone (Energy::poll, 1000 polls; microseconds, median / p99)\n");
    for (int other = 0; other < 2; ++other) {
        sched_setaffinity(server, sizeof first, &first);
        sched_setaffinity(0, sizeof first, other ? &second : &first);
        std::vector<double> wall, cpu;
        for (int i = 0; i < 1000; ++i) {
            const double c0 = thread_cpu_us();
            const auto t0 = Clock::now();
            energy.poll(FRAME_DT);
            const auto t1 = Clock::now();
            cpu.push_back(thread_cpu_us() - c0);
            wall.push_back(us_since(t0, t1));
        }
        std::printf("  %-30s %9.1f / %-9.1f CPU %5.1f / %.1f\n",
                    other ? "server on the other core" : "server on the same core", percentile(wall, 0.5),
                    percentile(wall, 0.99), percentile(cpu, 0.5), percentile(cpu, 0.99));
    }
    sched_setaffinity(server, sizeof all, &all);
    sched_setaffinity(0, sizeof all, &all);
}

// ---- Start to first drawn frame, watched from outside ----

int first_frame(const char* program, int runs) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "frame_bench: cannot open $DISPLAY\n");
        return 1;
    }
    const int sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int px = 20;                                                  // left of the wind-up key
    const int py = sh - TASKBAR_HEIGHT - STRIP_HEIGHT + STRIP_HEIGHT - 4;  // inside the ground band
    const unsigned long ground = 0x5C3A1E;
    auto pixel = [&] {
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), px, py, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr) return 0ul;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    };
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        // Wait for the previous run's stage to be gone.
        for (int i = 0; i < 200 && pixel() == ground; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program), nullptr};
        pid_t pid = -1;
        const auto t0 = Clock::now();
        if (posix_spawn(&pid, program, &fa, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "frame_bench: cannot start %s\n", program);
            return 1;
        }
        posix_spawn_file_actions_destroy(&fa);
        double took = -1;
        while (us_since(t0, Clock::now()) < 10e6) {
            if (pixel() == ground) {
                took = us_since(t0, Clock::now()) / 1000;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        ms.push_back(took);
        std::printf("first_frame_ms %.1f\n", took);
    }
    std::printf("first_frame_median_ms %.1f\n", percentile(ms, 0.5));
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    std::string dump_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else if (a == "--dump" && i + 1 < argc) {
            dump_dir = argv[++i];
        } else if (a == "--first-frame" && i + 1 < argc) {
            const char* program = argv[++i];
            const int runs = i + 1 < argc ? std::max(1, std::atoi(argv[++i])) : 5;
            return first_frame(program, runs);
        } else {
            std::fprintf(stderr, "usage: frame_bench [--frames N] [--dump DIR] [--first-frame PROGRAM [RUNS]]\n");
            return 2;
        }
    }

    int status = 0;
    {
        testsupport::Xvfb xvfb(SCREEN_W, SCREEN_H);
        if (!xvfb.ok()) {
            std::fprintf(stderr, "frame_bench: Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        Tk tk;
        auto x11 = make_x11_platform(xvfb.display().c_str());
        if (!x11 || !tk.start(argv[0])) {
            std::fprintf(stderr, "frame_bench: cannot open the display %s\n", xvfb.display().c_str());
            status = 1;
        } else {
            if (dump_dir.empty())
                std::printf("frame_bench: Xvfb %dx%d, Tk %s, %u cores\n", SCREEN_W, SCREEN_H,
                            tk.eval("info patchlevel").c_str(), std::thread::hardware_concurrency());
            for (int sw : WIDTHS) {
                WidthResult r = measure(tk, x11->input, sw, frames, dump_dir);
                if (dump_dir.empty()) print_result(r);
                std::fflush(stdout);
            }
            if (dump_dir.empty()) poll_placement(x11->input, xvfb.pid());
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    // Tk keeps its display connection to the end: leave without running its exit work against a
    // server that is gone.
    std::_Exit(status);
}
