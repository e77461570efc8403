// A file of the show that reaches for the toolkit. Compiled with the include path of the show's
// libraries, and Tk's headers on the path too, it must stop the build with the layering's message
// (the "layering" test).

#include <tk.h>

#include "stage/canvas.h"
