#pragma once
// A Tk application on a test screen with one canvas ".c", 400 x 150 px in the key colour, at the
// screen's top-left corner: the surface the display tests of the presenter and the mask draw on.

#include <tcl.h>
#include <tk.h>

#include <cstdlib>
#include <string>

#include "support/xvfb.h"

namespace testsupport {

// Answers the started interpreter, or null with `error` saying why it could not start.
inline Tcl_Interp* start_tk_canvas(Xvfb& xvfb, std::string& error) {
    error.clear();
    if (!xvfb.ok()) {
        error = "Xvfb did not start";
        return nullptr;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        error = Tcl_GetStringResult(interp);
        Tcl_DeleteInterp(interp);
        return nullptr;
    }
    const char* build =
        "wm geometry . +0+0\n"
        "canvas .c -width 400 -height 150 -background #FF00FF -highlightthickness 0 -borderwidth 0\n"
        "pack .c\n"
        "update";
    if (Tcl_EvalEx(interp, build, -1, TCL_EVAL_GLOBAL) != TCL_OK) error = Tcl_GetStringResult(interp);
    return interp;
}

}  // namespace testsupport
