#pragma once
// Helpers shared by the unit tests: scripted random draws and checks on the items a painter made.

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <vector>

#include "painters/flea.h"
#include "stage/canvas.h"
#include "stage/random.h"

// Replaces the random source while it lives: each unit() draw takes the next entry of the script,
// then the fallback once the script is used up. Keep one as a member of a test fixture (or a local
// in a test) and set the script just before the draws it is meant for.
class ScriptedRandom {
public:
    // LOOSE: draws past the script are the fallback. EXACT: the script must be exactly the draws
    // taken: a draw past it fails the test at once, and entries still unused at the end fail it too
    // (with an empty script, any draw at all fails the test).
    enum Mode { LOOSE, EXACT };

    std::deque<double> script;  // draws still to hand out, in order
    double fallback = 0.5;      // the draw once the script is used up
    std::size_t drawn = 0;      // draws taken so far, scripted or not
    Mode mode;

    explicit ScriptedRandom(Mode m = LOOSE) : mode(m) {
        rnd::set_source([this] { return _next(); });
    }
    ~ScriptedRandom() {
        if (mode == EXACT) {
            EXPECT_TRUE(script.empty()) << script.size() << " scripted draws left unused";
        }
        rnd::set_source({});
    }
    ScriptedRandom(const ScriptedRandom&) = delete;  // the source refers to this object
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

private:
    double _next() {
        ++drawn;
        if (script.empty()) {
            if (mode == EXACT) ADD_FAILURE() << "unscripted random draw";
            return fallback;
        }
        const double u = script.front();
        script.pop_front();
        return u;
    }
};

// The coordinates of item k as a vector.
inline std::vector<double> coords(const Canvas& cv, std::size_t k) {
    auto s = cv.coords_of(cv.items.at(k));
    return {s.begin(), s.end()};
}

// The item's coordinates are want, each within tol.
inline void expect_coords(const Canvas& cv, const Item& item, const std::vector<double>& want, double tol = 1e-9) {
    const auto got = cv.coords_of(item);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "coord " << k;
}

// Item k's coordinates are want, each within tol.
inline void expect_coords(const Canvas& cv, std::size_t k, const std::vector<double>& want, double tol = 1e-9) {
    ASSERT_LT(k, cv.items.size());
    SCOPED_TRACE(testing::Message() << "item " << k);
    expect_coords(cv, cv.items[k], want, tol);
}

// The items from index at are exactly the flea draw_flea paints with these arguments (kinds and
// coordinates); more items may follow it.
inline void expect_flea(const Canvas& cv, std::size_t at, double x, double y, int face, double phase, double sc,
                        bool hat = false) {
    Canvas ref;
    draw_flea(ref, x, y, face, phase, sc, hat);
    ASSERT_LE(at + ref.items.size(), cv.items.size());
    for (std::size_t i = 0; i < ref.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "flea item " << i);
        EXPECT_EQ(cv.items[at + i].kind, ref.items[i].kind);
        expect_coords(cv, cv.items[at + i], coords(ref, i));
    }
}
