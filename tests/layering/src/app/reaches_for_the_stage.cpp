// A file of the policy that reaches for a stage of its own. Checked as src/app is (the
// "layering_includes" test), it must stop the build with the layering's message: the policy
// knows stages only through app/stage_window.h, and the composition root (src/main) picks one.

#include "app/stage_window.h"
#include "tk/tk_stage.h"
