#include "wayland/keymap.h"

#ifdef HOP_HAVE_WAYLAND

#include <sys/mman.h>
#include <sys/stat.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

constexpr int XKB_TO_LINUX = 8;                  // XKB key codes are the kernel's plus 8
constexpr std::uint32_t MAX_KEYMAP = 16u << 20;  // bytes; a keymap is some 60 KiB

struct Search {
    xkb_keymap* keymap;
    xkb_layout_index_t layout;
    std::optional<xkb_keycode_t> found;
};

void look_at(xkb_keymap* keymap, xkb_keycode_t key, void* data) {
    Search& s = *static_cast<Search*>(data);
    if (s.found || s.layout >= xkb_keymap_num_layouts_for_key(keymap, key)) return;
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, s.layout, 0, &syms);
    for (int i = 0; i < n; ++i)
        if (syms[i] == XKB_KEY_q) s.found = key;
}

}  // namespace

std::optional<int> quit_key_of(xkb_keymap* keymap) {
    if (!keymap) return std::nullopt;
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        Search s{keymap, layout, std::nullopt};
        xkb_keymap_key_for_each(keymap, look_at, &s);  // in ascending order of key codes
        if (s.found) return static_cast<int>(*s.found) - XKB_TO_LINUX;
    }
    return std::nullopt;
}

std::optional<int> quit_key_of(std::string_view text) {
    text = text.substr(0, text.find('\0'));  // the library takes no final NUL
    // A keymap's text is complete: no include path and no names from the environment are needed.
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                       XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
        xkb_context_unref);
    if (!context) return std::nullopt;
    xkb_context_set_log_fn(context.get(), [](xkb_context*, xkb_log_level, const char*, va_list) {});
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    return quit_key_of(keymap.get());
}

std::optional<int> quit_key_of_fd(int fd, std::uint32_t size) {
    struct stat st {};
    // Mapping past the file's end would fault on the first read there.
    if (size == 0 || size > MAX_KEYMAP || fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size))
        return std::nullopt;
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return std::nullopt;
    const std::optional<int> code = quit_key_of(std::string_view(static_cast<const char*>(at), size));
    munmap(at, size);
    return code;
}

#endif
