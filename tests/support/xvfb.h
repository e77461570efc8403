#pragma once
// Test support: a private Xvfb screen per test, child processes with captured output, and
// polling with a deadline (never a fixed sleep).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Asks an Xvfb to keep its screen in a file of a private folder made for it (see screen_file()).
struct ScreenFile {};
inline constexpr ScreenFile SCREEN_FILE{};

// Starts `Xvfb -displayfd` on a free display with one screen of the given size; stops it when
// destroyed. display() answers ":N". With `fbdir`, the server keeps its screen in the file
// fbdir/Xvfb_screen0 (XWD), which shows what a compositor made of the windows.
class Xvfb {
public:
    // `options` go to the server after the screen's, e.g. {"-dpi", "192"}.
    Xvfb(int width, int height, const std::string& fbdir = "", const std::vector<std::string>& options = {});
    // With the screen in a file of a folder /tmp/hop-screen-XXXXXX, removed with the server.
    Xvfb(int width, int height, ScreenFile);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    pid_t pid() const { return pid_; }
    // The file (XWD) the server keeps its screen in; "" without an fbdir.
    std::string screen_file() const { return fbdir_.empty() ? "" : fbdir_ + "/Xvfb_screen0"; }
    // Kills the server now (tests of a dying X server).
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string fbdir_;
    bool own_fbdir_ = false;  // made for this server: removed with it
};

// A child process with standard output and error captured into files.
class Child {
public:
    // env entries "NAME=value" are set on top of the inherited environment; "NAME" alone unsets.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits up to `limit` for the exit; answers the exit status, 128 + signal when killed by
    // one, or -1 on timeout.
    int wait_exit(std::chrono::milliseconds limit);
    void kill_now();
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string out_path_, err_path_;
};

// Runs a command to its end and answers its exit status (output discarded unless `out` given).
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        std::string* out = nullptr);

// Makes an empty file /tmp/hoptest-<stem>-XXXXXX; answers its path.
std::string temp_file(const std::string& stem);

// Makes a private folder /tmp/hop-<stem>-XXXXXX; answers it, empty on failure.
std::string temp_folder(const std::string& stem);

// Makes a private folder /tmp/hop-<stem>-XXXXXX for a headless desktop's session, with its
// runtime directory "run" (mode 0700) in it; answers the folder, empty on failure.
std::string session_folder(const std::string& stem);

// Polls `cond` every 20 ms until it holds or `limit` passes; answers whether it held.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit);

}  // namespace testsupport
