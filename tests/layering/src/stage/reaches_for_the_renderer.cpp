// A file of the show that reaches for a renderer's rules. Checked as src/stage is (the
// "layering_includes" test), it must stop the build with the layering's message: the show makes
// the display list, and only the stages below it draw one.

#include "render/raster.h"
#include "stage/canvas.h"
