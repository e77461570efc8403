#pragma once
// The stages the program can run on, in the order they are tried: the first that can run here
// is chosen. With the Wayland stage built: a compositor with a layer shell gets the layer
// surface; any other desktop gets the Tk stage, which always answers.

#include <memory>
#include <span>

#include "main/run_show.h"

// Answers the stage when it can run here, having printed nothing; nothing otherwise.
using StageChoice = std::unique_ptr<StageStart> (*)();

// The ordered list.
std::span<const StageChoice> stage_choices();
