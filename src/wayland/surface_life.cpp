/*
 * Allows a new surface at once after a configured one closed, otherwise once the outputs have
 * changed.
 */
#include "wayland/surface_life.h"

#ifdef HOP_HAVE_WAYLAND

void SurfaceLife::made(std::uint32_t changes) {
    alive_ = true;
    configured_ = false;
    made_at_ = changes;
}

bool SurfaceLife::due(bool outputs, std::uint32_t changes) const {
    return !alive_ && outputs && (configured_ || changes != made_at_);
}

#endif
