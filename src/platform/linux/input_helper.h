#pragma once
// The input helper: a small program of its own (hoplarkette-input, installed setgid `input`)
// that reads the kernel's event devices for a user who may not read them, and hands the program
// only what the show needs. It answers each ask with how many of the counted keys went down, the
// two buttons, the pointer's travel and whether the quit shortcut is held: the same answer
// whatever keys were typed, so no key's identity leaves it.
//
// The program writes one HelperAsk per poll to the helper's standard input and reads one
// HelperAnswer from its standard output. The helper ends at the end of its input.

#if defined(__linux__)

#include <sys/types.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/linux/evdev.h"

// What the program tells the helper at every poll.
struct HelperAsk {
    std::int32_t quit_key = 16;                  // kernel code of the key labelled Q
    std::int32_t screen_w = 0, screen_h = 0;     // px, the scale of absolute travel; 0: unknown
};

// The helper's whole answer.
struct HelperAnswer {
    std::uint32_t new_keys = 0;  // counted keys that went down since the previous answer
    std::uint8_t buttons = 0;    // held now: bit 0 the left button, bit 1 the right one
    std::uint8_t quit = 0;       // 1 while Ctrl, Shift and the key labelled Q are held together
    std::uint16_t zero = 0;      // always 0
    std::int32_t dx = 0, dy = 0; // pointer travel since the previous answer, px
};
static_assert(sizeof(HelperAsk) == 12 && sizeof(HelperAnswer) == 16);

// The helper's side: answers from a reader, remembering what the previous answer saw.
class HelperReport {
public:
    // Reads what is queued now: keys held at the start never count as new.
    explicit HelperReport(EvdevInput& input);
    // Applies the ask (a quit key that is no keyboard key leaves the US place; a screen size
    // outside 1..65535 px is ignored), reads the devices and answers.
    HelperAnswer next(const HelperAsk& ask);

private:
    std::bitset<256> _counted_down() const;

    EvdevInput* input_;
    std::bitset<256> prev_;  // counted keys down at the previous answer, by Windows code
    CursorPos last_;         // the reader's cursor at the previous answer
};

// Serves asks read from `in` with answers written to `out` until `in` ends (status 0), a
// request arrives cut short (1) or `out` is closed (0).
int serve_input_helper(EvdevInput& input, int in, int out);

// The program's side: one running helper on two pipes.
class HelperClient {
public:
    // How long the first answer may take (the helper looks through sysfs first), and every one after.
    static constexpr std::chrono::milliseconds FIRST_PATIENCE{3000};
    static constexpr std::chrono::milliseconds PATIENCE{500};

    // Starts the executable at `path` with no arguments and an empty environment and asks once;
    // null when it cannot be started or gives no answer (it reads no device).
    static std::unique_ptr<HelperClient> start(const std::string& path, const HelperAsk& ask);
    // Over pipe ends already connected to a helper (`pid` 0: not a child of this process).
    HelperClient(int to_helper, int from_helper, pid_t pid);
    ~HelperClient();  // the helper ends with its input
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    // One round trip. False once the helper is gone: from then on nothing is held or moves.
    bool poll(std::chrono::milliseconds patience = PATIENCE);
    bool gone() const { return to_ < 0; }

    HelperAsk ask;              // sent with every poll
    CursorPos cursor;           // the sum of all travel, px
    bool left = false, right = false, quit = false;
    int pending_keys = 0;       // new keys answered and not yet taken

private:
    void _end();

    int to_ = -1, from_ = -1;
    pid_t pid_ = 0;
};

// The input operations served by `helper`: the buttons, the travel, the count of new keys
// (take_new_keys), and Ctrl, Shift and Q answering down together while the shortcut is held.
void add_helper_input(InputServices& into, std::shared_ptr<HelperClient> helper);

#endif
