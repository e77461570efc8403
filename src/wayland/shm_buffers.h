#pragma once
// The shared-memory buffers the compositor reads the stage's pixels from: a few ARGB8888 images
// of one size in one mapping. A buffer the compositor holds (from the commit that attached it to
// its release event) is busy and never drawn into; each buffer keeps the boxes changed since it
// was last drawn, which the next drawing into it must cover.

#ifdef HOP_HAVE_WAYLAND

#include <cstddef>
#include <vector>

#include "render/box_list.h"

struct wl_shm;
struct wl_buffer;
struct wl_buffer_listener;
typedef struct _cairo_surface cairo_surface_t;

class ShmBuffers {
public:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        cairo_surface_t* image = nullptr;  // its pixels, for drawing
        bool busy = false;                 // held by the compositor until its release event
        BoxList pending;                   // image px changed since it was last drawn
    };

    ShmBuffers() = default;
    ~ShmBuffers() { drop(); }
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // Makes `count` buffers of `width` x `height` image px in place of the old ones, each with
    // `whole` (image px) still to draw; none when the shared memory cannot be had.
    void make(wl_shm* shm, int width, int height, int count, const PixelBox& whole);
    void drop();
    bool empty() const { return buffers_.empty(); }

    // A buffer the compositor does not hold; null when it holds them all.
    Buffer* free_buffer();
    // Every buffer has `changed` (image px) still to draw.
    void changed(const BoxList& changed);
    // The compositor holds none of them any more (the surface was unmapped).
    void release_all();

private:
    static void released(void* data, wl_buffer* buffer);
    static const wl_buffer_listener LISTENER;

    std::vector<Buffer> buffers_;  // never resized while they exist: the listeners hold their addresses
    void* mapping_ = nullptr;      // the shared memory of all buffers
    std::size_t mapping_size_ = 0;
};

#endif
