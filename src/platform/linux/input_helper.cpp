#include "platform/linux/input_helper.h"

#if defined(__linux__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>
#include <utility>

#include "platform/linux/linux_keys.h"

namespace {

constexpr std::uint32_t MAX_PENDING_KEYS = 1u << 16;  // new keys kept for the energy while nobody takes them

// Whether a Windows code is one of the keys the energy counts (not a modifier, not a button).
bool counted(int vk) {
    return vk != 0 && vk != VK_CONTROL && vk != VK_SHIFT && vk != VK_LWIN && vk != VK_RWIN && vk != VK_LBUTTON &&
           vk != VK_RBUTTON;
}

// Reads exactly `size` bytes: 1, 0 at an end before the first byte, -1 at an end or error within.
int read_whole(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, at + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got == 0 && n == 0 ? 0 : -1;
        got += static_cast<std::size_t>(n);
    }
    return 1;
}

bool write_whole(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void HelperReport::restart() {
    input_->refresh();
    prev_ = _counted_down();
    last_ = input_->cursor();
    held_over_buttons_ = _buttons();
    held_over_quit_ = _quit();
    buttons_ = quit_ = 0;
}

std::optional<HelperAnswer> HelperReport::next() {
    HelperAnswer a;
    const std::bitset<256> down = _counted_down();
    a.new_keys = static_cast<std::uint32_t>((down & ~prev_).count());
    prev_ = down;
    // What was held at the restart is not told until it is let go and pressed again.
    const std::uint8_t buttons = _buttons(), quit = _quit();
    held_over_buttons_ &= buttons;
    held_over_quit_ &= quit;
    a.buttons = buttons & static_cast<std::uint8_t>(~held_over_buttons_);
    a.quit = quit & static_cast<std::uint8_t>(~held_over_quit_);
    // The cursor wraps around past the range of int: differences taken modulo 2^32.
    const CursorPos now = input_->cursor();
    a.dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.x) - static_cast<std::uint32_t>(last_.x));
    a.dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.y) - static_cast<std::uint32_t>(last_.y));
    last_ = now;
    const bool news = a.new_keys != 0 || a.buttons != buttons_ || a.quit != quit_ || a.dx != 0 || a.dy != 0;
    buttons_ = a.buttons;
    quit_ = a.quit;
    if (!news) return std::nullopt;
    return a;
}

std::uint8_t HelperReport::_buttons() const {
    return static_cast<std::uint8_t>((input_->is_key_down(VK_LBUTTON) ? 1 : 0) | (input_->is_key_down(VK_RBUTTON) ? 2 : 0));
}

std::uint8_t HelperReport::_quit() const {
    return input_->is_key_down(VK_CONTROL) && input_->is_key_down(VK_SHIFT) && input_->is_key_down('Q') ? 1 : 0;
}

std::bitset<256> HelperReport::_counted_down() const {
    std::bitset<256> down;
    for (int code : linux_keys_mapped()) {
        const int vk = linux_key_to_vk(code);
        if (counted(vk) && input_->is_key_down(vk)) down.set(static_cast<std::size_t>(vk));
    }
    return down;
}

int serve_input_helper(EvdevInput& input, int in, int out, const SeatWatch& seat) {
    using clock = std::chrono::steady_clock;
    const auto seated = [&] { return !seat.ours || seat.ours(); };
    bool ours = seated();
    HelperReport report(input);
    if (ours) report.restart();
    else input.close_all();
    const HelperAnswer nothing;  // nothing held, nothing new: the first answer, and the one at a switch away
    if (!write_whole(out, &nothing, sizeof nothing)) return 0;
    // Answers go out only on a fixed grid of ticks from the start, so that when one goes out tells
    // no more than which tick's poll would have seen the activity.
    const clock::time_point epoch = clock::now();
    const auto next_tick = [&](clock::time_point t) { return epoch + ((t - epoch) / HELPER_TICK + 1) * HELPER_TICK; };
    bool pending = false;  // an answer is due at `due`
    clock::time_point due{};
    // The quit key asked for last, taken once HELPER_QUIT_KEY_EVERY has passed since the one before.
    bool quit_asked = false;
    std::int32_t asked_quit = 0;
    clock::time_point quit_free{};  // when the next quit key may be taken
    std::vector<pollfd> wait;
    for (;;) {
        // Waiting to answer, it listens only to the program and the seat until the tick: records
        // that arrive meanwhile wait in the devices. Otherwise it sleeps until a device, the
        // program or the seat speaks, or the device list is due another look. Away from the seat
        // it holds no device and looks at none.
        wait.assign(1, pollfd{in, POLLIN, 0});
        const std::size_t seat_at = wait.size();
        if (seat.fd >= 0) wait.push_back(pollfd{seat.fd, POLLIN, 0});
        const std::size_t devices_at = wait.size();
        if (ours && !pending)
            for (int fd : input.open_fds()) wait.push_back(pollfd{fd, POLLIN, 0});
        const clock::time_point now = clock::now();
        auto until = [&](clock::time_point t) {
            return std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
        };
        std::int64_t timeout = pending ? until(due) : ours ? input.scan_every().count() : -1;
        if (quit_asked) timeout = timeout < 0 ? until(quit_free) : std::min(timeout, until(quit_free));
        if (::poll(wait.data(), wait.size(), static_cast<int>(timeout)) < 0 && errno != EINTR) return 1;

        bool spoke = false;
        if (wait[0].revents != 0) {
            HelperAsk ask;
            const int got = read_whole(in, &ask, sizeof ask);
            if (got <= 0) return got == 0 ? 0 : 1;
            input.set_screen(ask.screen_w, ask.screen_h);
            asked_quit = ask.quit_key;
            quit_asked = true;
        }
        if (quit_asked && clock::now() >= quit_free) {
            if (asked_quit != input.quit_key()) {
                input.set_quit_key(asked_quit);
                quit_free = clock::now() + HELPER_QUIT_KEY_EVERY;
                spoke = true;  // the new quit key may be held already
            }
            quit_asked = false;
        }
        if (seat_at < devices_at && wait[seat_at].revents != 0) {
            if (seat.flush) seat.flush();
            const bool now_ours = seated();
            if (ours && !now_ours) {
                input.close_all();
                pending = false;
                if (!write_whole(out, &nothing, sizeof nothing)) return 0;
            } else if (!ours && now_ours) {
                input.scan();
                report.restart();
            }
            ours = now_ours;
            continue;
        }
        if (!ours) continue;
        for (std::size_t i = devices_at; i < wait.size(); ++i) spoke = spoke || wait[i].revents != 0;
        if (!pending && spoke) {
            pending = true;
            due = next_tick(clock::now());
            continue;
        }
        if (!pending) {
            input.scan();  // the device list's look; records are read only at a tick
            continue;
        }
        if (clock::now() < due) continue;
        pending = false;
        input.refresh();
        const std::optional<HelperAnswer> answer = report.next();
        if (!answer) continue;  // keys released, a wheel turned: nothing the program counts
        if (!write_whole(out, &*answer, sizeof *answer)) return 0;  // the program went away
    }
}

std::unique_ptr<HelperClient> HelperClient::start(const std::string& path, const HelperAsk& ask) {
    if (access(path.c_str(), X_OK) != 0) return nullptr;
    int to[2], from[2];
    if (pipe2(to, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(from, O_CLOEXEC) != 0) {
        ::close(to[0]);
        ::close(to[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, to[0], 0);
    posix_spawn_file_actions_adddup2(&files, from[1], 1);
    // A program that ignores SIGPIPE would hand that on: the helper dies with a closed output.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char name[] = "hoplarkette-input";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path.c_str(), &files, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    ::close(to[0]);
    ::close(from[1]);
    if (failed != 0) {
        ::close(to[1]);
        ::close(from[0]);
        return nullptr;
    }
    // A helper that dies must not take the program with it when the program writes to it.
    signal(SIGPIPE, SIG_IGN);
    auto helper = std::make_unique<HelperClient>(to[1], from[0], pid);
    helper->ask_ = ask;
    if (!write_whole(helper->to_, &ask, sizeof ask) || !helper->wait(FIRST_PATIENCE)) return nullptr;
    return helper;
}

HelperClient::HelperClient(int to_helper, int from_helper, pid_t pid)
    : to_(to_helper), from_(from_helper), pid_(pid) {
    // Answers are taken as they wait, never waited for in a frame.
    fcntl(from_, F_SETFL, fcntl(from_, F_GETFL) | O_NONBLOCK);
}

HelperClient::~HelperClient() { _end(); }

bool HelperClient::poll() {
    if (gone()) return false;
    HelperAnswer batch[16];
    for (;;) {
        ssize_t n = ::read(from_, batch, sizeof batch);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) break;  // the helper ended
        // Each answer is one write of 16 bytes, below PIPE_BUF: it enters the pipe whole, so the
        // pipe holds whole answers only and a read asking for whole answers ends on one. A read
        // that does not is no helper of ours.
        const auto got = static_cast<std::size_t>(n);
        if (got % sizeof(HelperAnswer) != 0) break;
        for (std::size_t i = 0; i < got / sizeof(HelperAnswer); ++i)
            if (!_take(batch[i])) {
                _end();
                return false;
            }
        if (got < sizeof batch) return true;
    }
    _end();
    return false;
}

bool HelperClient::wait(std::chrono::milliseconds patience) {
    if (gone()) return false;
    pollfd ready{from_, POLLIN, 0};
    int n = 0;
    do n = ::poll(&ready, 1, static_cast<int>(patience.count()));
    while (n < 0 && errno == EINTR);
    return n > 0 && poll();
}

void HelperClient::tell(const HelperAsk& a) {
    if (gone() || (a.quit_key == ask_.quit_key && a.screen_w == ask_.screen_w && a.screen_h == ask_.screen_h))
        return;
    ask_ = a;
    if (!write_whole(to_, &ask_, sizeof ask_)) _end();
}

bool HelperClient::_take(const HelperAnswer& a) {
    if (a.zero != 0 || a.buttons > 3 || a.quit > 1) return false;
    left_ = (a.buttons & 1) != 0;
    right_ = (a.buttons & 2) != 0;
    quit_ = a.quit != 0;
    // Travel is summed modulo 2^32, as the cursor it stands for wraps.
    cursor_.x = static_cast<int>(static_cast<std::uint32_t>(cursor_.x) + static_cast<std::uint32_t>(a.dx));
    cursor_.y = static_cast<int>(static_cast<std::uint32_t>(cursor_.y) + static_cast<std::uint32_t>(a.dy));
    pending_keys_ = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(pending_keys_) + a.new_keys,
                                                             MAX_PENDING_KEYS));
    return true;
}

void HelperClient::_end() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    to_ = from_ = -1;
    left_ = right_ = quit_ = false;
    pending_keys_ = 0;
    if (pid_ > 0) {
        // The helper ends with its input; one that does not within a second is stopped.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10'000);
        if (kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
}

bool HelperClient::is_key_down(int vk) const {
    switch (vk) {
        case VK_LBUTTON: return left_;
        case VK_RBUTTON: return right_;
        case VK_CONTROL:
        case VK_SHIFT:
        case 'Q': return quit_;
        default: return false;
    }
}

void add_helper_input(InputServices& into, std::shared_ptr<HelperClient> helper) {
    into.refresh = [helper] { helper->poll(); };
    into.get_cursor_pos = [helper] { return helper->cursor(); };
    into.is_key_down = [helper](int vk) { return helper->is_key_down(vk); };
    into.take_new_keys = [helper] { return helper->take_keys(); };
    into.set_quit_key = [helper](int code) {
        HelperAsk ask = helper->told();
        ask.quit_key = code;
        helper->tell(ask);
    };
}

#endif
