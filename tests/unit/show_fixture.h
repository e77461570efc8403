#pragma once
// A fixture for tests that drive a whole show headless: a fake platform and the picture.

#include <gtest/gtest.h>

#include "app/show.h"
#include "fake_platform.h"
#include "stage/canvas.h"

class ShowFixture : public ::testing::Test {
protected:
    FakeInput input;
    InputServices services = input.services();
    Canvas cv;

    // Fills the sampler so that e reads `e` until the next poll moves it.
    static void set_energy(Show& show, double e) {
        show.energy.val = e * show.energy.max_v;
        show.energy._smooth = e * show.energy.max_v;
    }
};
