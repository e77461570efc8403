#include "render/font_face.h"

namespace {

// As Tcl quotes a list element: braces around one that is empty, starts with '#' or holds white
// space or a character special to Tcl.
bool needs_braces(std::string_view s) {
    if (s.empty() || s.front() == '#') return true;
    return s.find_first_of(" \t\n\r\f\v;\"$[]{}\\") != std::string_view::npos;
}

}  // namespace

std::string tk_font_name(std::string_view family, int points) {
    std::string out;
    if (needs_braces(family)) {
        out.append("{").append(family).append("}");
    } else {
        out.append(family);
    }
    out.append(" ").append(std::to_string(points)).append(" bold");
    return out;
}
