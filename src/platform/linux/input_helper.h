#pragma once
// The input helper: a small program of its own (hoplarkette-input, installed setgid `input`)
// that reads the kernel's event devices for a user who may not read them, and hands the program
// only what the show needs. It answers each ask with how many of the counted keys went down, the
// two buttons, the pointer's travel and whether the quit shortcut is held: the same answer
// whatever keys were typed, so no key's identity leaves it.
//
// The program writes a HelperAsk to the helper's standard input at the start and whenever the
// quit key or the screen changes. The helper writes HelperAnswers to its standard output: one as
// soon as it reads a device, then one at the next tick of a fixed grid (HELPER_TICK apart) after
// anything happened, when what it reports changed, each with what happened since the one before.
// An untouched helper sleeps (it wakes only to look at sysfs every two seconds), and the program
// reads whatever answers wait at each of its polls without waking it. It serves only the user at
// the seat (SeatWatch). The helper ends at the end of its input.

#if defined(__linux__)

#include <sys/types.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/input.h"
#include "platform/linux/evdev.h"

// What the program tells the helper.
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

// The grid of answers: the program's frame period, so that no answer tells of the user's typing
// more finely than the program's own polls would.
inline constexpr std::chrono::milliseconds HELPER_TICK{33};

// A new quit key is taken at most this often, so that asking again and again cannot turn the
// quit state into a probe of which keys are held with Ctrl and Shift.
inline constexpr std::chrono::milliseconds HELPER_QUIT_KEY_EVERY{1000};

// The helper's side: answers from a reader, remembering what the previous answer saw.
class HelperReport {
public:
    explicit HelperReport(EvdevInput& input) : input_(&input) {}
    // Reads what is queued now and takes it as the state before the next answer: keys and
    // buttons held at the start, or across a time away from the seat, never count as new.
    void restart();
    // What the reader holds now against the previous answer (read the devices first); nothing
    // when that tells nothing new (no new key, the same buttons and quit state, no travel).
    std::optional<HelperAnswer> next();

private:
    std::bitset<256> _counted_down() const;
    std::uint8_t _buttons() const;  // bit 0 the left button, bit 1 the right one
    std::uint8_t _quit() const;     // 1 while the quit shortcut is held

    EvdevInput* input_;
    std::bitset<256> prev_;  // counted keys down at the previous answer, by Windows code
    CursorPos last_;         // the reader's cursor at the previous answer
    std::uint8_t buttons_ = 0, quit_ = 0;  // as the previous answer gave them
    std::uint8_t held_over_buttons_ = 0, held_over_quit_ = 0;  // held since the restart, not yet let go
};

// Whether the helper's user is the one at the seat: the helper reads devices only then.
struct SeatWatch {
    int fd = -1;                  // readable when the seat's state may have changed; -1: it never does
    std::function<void()> flush;  // takes the wake-up `fd` reported; may be empty
    std::function<bool()> ours;   // whether the user is the seat's active one now; empty: always
};

// Serves the program: applies asks read from `in`, writes answers to `out`. Devices are read only
// while `seat` says the user is the active one: when that ends, every device is closed and one
// answer says nothing is held; when it comes back, the devices are opened afresh. Ends with
// status 0 at the end of `in` or when `out` is closed, 1 when an ask arrives cut short.
int serve_input_helper(EvdevInput& input, int in, int out, const SeatWatch& seat = {});

// The program's side: one running helper on two pipes.
class HelperClient {
public:
    // How long the first answer may take: the helper looks through sysfs first.
    static constexpr std::chrono::milliseconds FIRST_PATIENCE{3000};

    // Starts the executable at `path` with no arguments and an empty environment, tells it `ask`
    // and waits for its first answer; null when it cannot be started or gives none (it reads no
    // device).
    static std::unique_ptr<HelperClient> start(const std::string& path, const HelperAsk& ask);
    // Over pipe ends already connected to a helper (`pid` 0: not a child of this process).
    HelperClient(int to_helper, int from_helper, pid_t pid);
    ~HelperClient();  // the helper ends with its input
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    // Takes the answers that wait, without waiting. False once the helper is gone: from then on
    // nothing is held or moves.
    bool poll();
    // Waits up to `patience` for an answer, then takes what waits; false when none came or the
    // helper is gone.
    bool wait(std::chrono::milliseconds patience);
    // Tells the helper `a` when it differs from what it was told last.
    void tell(const HelperAsk& a);
    bool gone() const { return to_ < 0; }
    const HelperAsk& told() const { return ask_; }

    // What the answers taken so far say: the sum of all travel, px; the left and right buttons as
    // last answered, and Ctrl, Shift and Q all down while the quit shortcut is held; no other key.
    CursorPos cursor() const { return cursor_; }
    bool is_key_down(int vk) const;
    // The count of new keys answered since the last take.
    int take_keys() { return std::exchange(pending_keys_, 0); }

private:
    bool _take(const HelperAnswer& a);
    void _end();

    HelperAsk ask_;     // what the helper was told last
    CursorPos cursor_;  // px
    bool left_ = false, right_ = false, quit_ = false;
    int pending_keys_ = 0;  // new keys answered and not yet taken
    int to_ = -1, from_ = -1;
    pid_t pid_ = 0;
};

// The input operations served by `helper`: the buttons, the travel, the count of new keys
// (take_new_keys), and Ctrl, Shift and Q answering down together while the shortcut is held.
void add_helper_input(InputServices& into, std::shared_ptr<HelperClient> helper);

#endif
