/*
 * Lays all images end to end in one anonymous memory file, which cairo draws into and the
 * compositor reads through its own mapping. make() replaces the whole set at once. The caller sets
 * busy when it commits a buffer; released() or release_all() clears it.
 */
#include "wayland/shm_buffers.h"

#ifdef HOP_HAVE_WAYLAND

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

const wl_buffer_listener ShmBuffers::LISTENER = {.release = released};

void ShmBuffers::released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

// The images go before the mapping that holds their pixels. A second call finds nothing left, so
// make() and the destructor can both call it.
void ShmBuffers::drop() {
    for (Buffer& b : buffers_) {
        if (b.image) cairo_surface_destroy(b.image);
        if (b.buffer) wl_buffer_destroy(b.buffer);
    }
    buffers_.clear();
    if (mapping_) munmap(mapping_, mapping_size_);
    mapping_ = nullptr;
    mapping_size_ = 0;
}

void ShmBuffers::make(wl_shm* shm, int width, int height, int count, const PixelBox& whole) {
    drop();
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // At 1000 x 100 px and 4 bytes per pixel the stride is 4000 and an image 400000 bytes; the
    // second of two starts at byte 400000 of 800000.
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const std::size_t all_size = size * static_cast<std::size_t>(count);
    const int fd = memfd_create("hoplarkette-stage", MFD_CLOEXEC);
    // On failure buffers_ stays empty, which callers can see through empty().
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(all_size)) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    // One mapping for all buffers: offsets into a mapping need no page alignment.
    void* all = mmap(nullptr, all_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (all == MAP_FAILED) {
        ::close(fd);
        return;
    }
    mapping_ = all;
    mapping_size_ = all_size;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(all_size));
    buffers_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Buffer& b = buffers_[static_cast<std::size_t>(i)];
        auto* data = static_cast<unsigned char*>(all) + size * static_cast<std::size_t>(i);
        b.buffer =
            wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size) * i, width, height, stride, WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(b.buffer, &LISTENER, &b);
        b.image = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
        b.pending.add(whole);
    }
    // The buffers keep the pool's memory alive at the compositor, and the local mapping outlasts
    // the descriptor, so both can go now.
    wl_shm_pool_destroy(pool);
    ::close(fd);
}

// The pointer is good until the next make() or drop().
ShmBuffers::Buffer* ShmBuffers::free_buffer() {
    for (Buffer& b : buffers_)
        if (!b.busy) return &b;
    return nullptr;
}

void ShmBuffers::changed(const BoxList& changed) {
    for (Buffer& b : buffers_) b.pending.add(changed);
}

void ShmBuffers::release_all() {
    for (Buffer& b : buffers_) b.busy = false;
}

#endif
