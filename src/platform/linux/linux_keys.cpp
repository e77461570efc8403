#include "platform/linux/linux_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/input.h"

namespace {

// Linux code, Windows code. The Linux codes are the kernel's numbering of key places, which
// user-space programs see unchanged on every machine.
constexpr std::pair<int, int> KEYS[] = {
    {2, '1'},  {3, '2'},  {4, '3'},  {5, '4'},  {6, '5'},  {7, '6'},  {8, '7'},  {9, '8'},  {10, '9'}, {11, '0'},
    {12, VK_OEM_MINUS}, {13, VK_OEM_PLUS}, {14, VK_BACK}, {15, VK_TAB},
    {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'},
    {28, VK_RETURN}, {29, VK_CONTROL},
    {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {42, VK_SHIFT},
    {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'},
    {51, VK_OEM_COMMA}, {52, VK_OEM_PERIOD}, {53, VK_OEM_2}, {54, VK_SHIFT},  // 54: right Shift
    {57, VK_SPACE}, {97, VK_CONTROL},                                         // 97: right Ctrl
    {125, VK_LWIN}, {126, VK_RWIN},
    {0x110, VK_LBUTTON}, {0x111, VK_RBUTTON},  // BTN_LEFT, BTN_RIGHT
};

constexpr std::array<int, std::size(KEYS)> CODES = [] {
    std::array<int, std::size(KEYS)> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = KEYS[i].first;
    return codes;
}();
static_assert(std::is_sorted(CODES.begin(), CODES.end()));

}  // namespace

int linux_key_to_vk(int code) {
    const auto* it = std::lower_bound(CODES.begin(), CODES.end(), code);
    if (it == CODES.end() || *it != code) return 0;
    return KEYS[static_cast<std::size_t>(it - CODES.begin())].second;
}

bool linux_keyboard_code(int code) {
    // KEY_ESC .. KEY_MICMUTE, and the keys between the buttons and the joysticks' extra buttons.
    return (code >= 1 && code <= 248) || (code >= 0x160 && code <= 0x2bf);
}

std::span<const int> linux_keys_mapped() { return CODES; }
