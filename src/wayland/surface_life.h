#pragma once
// When the layer stage makes its surface again. A compositor closes a layer surface when the
// output beneath it goes (unplugged, switched off, disabled); the stage then makes a new one at
// once and the compositor picks its output, as at start. With no output announced, or when the
// new surface too is closed before its first configure (its output was going as it was made),
// the stage waits without a surface, and so draws nothing, until an output comes or goes.

#ifdef HOP_HAVE_WAYLAND

#include <cstdint>

class SurfaceLife {
public:
    // A surface was made while the outputs' changes stood at `changes`
    // (WaylandConnection::output_changes()).
    void made(std::uint32_t changes);
    // The compositor configured the surface: it stands on an output.
    void configured() { configured_ = true; }
    // The compositor closed the surface.
    void closed() { alive_ = false; }

    // Whether a surface is there: made and not closed.
    bool alive() const { return alive_; }
    // Whether to make a surface now, with an output announced or not (`outputs`) and the outputs'
    // changes at `changes`.
    bool due(bool outputs, std::uint32_t changes) const;

private:
    bool alive_ = false;
    bool configured_ = false;       // the surface at hand, or the one closed last, was configured
    std::uint32_t made_at_ = 0;     // the outputs' changes when it was made
};

#endif
