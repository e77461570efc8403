/*
 * Starts and stops the processes a test needs: an Xvfb server, or any command with its output kept
 * in temporary files. Both go through spawn, which builds the argument list and environment and
 * answers a pid, or -1 on failure. Xvfb learns its display number from a pipe the server writes
 * to, while Child polls for the exit, collects the status once and keeps it. Waiting for a Child
 * is done by wait_until, so it ends at a deadline. The destructors stop the process first and
 * remove its files afterwards.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// The programs of the display tests draw on their own X screens, never on a Wayland session of
// whoever runs the tests (the Wayland tests give their programs a session of their own).
const bool NO_WAYLAND = [] { return unsetenv("WAYLAND_DISPLAY") == 0; }();

// The pointers lead into the strings of `args`, which must outlive the result and stay unchanged.
// The closing null marks the end of the list for posix_spawnp.
std::vector<char*> c_args(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (auto& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// The inherited environment with `changes` applied. A Wayland session of the desktop running
// the tests is left out: children see one only when a test gives it.
std::vector<std::string> merged_env(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("WAYLAND_DISPLAY=")) env.emplace_back(*e);
    for (const auto& change : changes) {
        auto eq = change.find('=');
        std::string name = change.substr(0, eq);
        // The '=' is part of the comparison, so a change to HOME leaves HOMEPATH alone. Removing
        // the old entry first keeps the name from appearing twice; an entry without '=' stops
        // there, which unsets it.
        std::erase_if(env, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
        if (eq != std::string::npos) env.push_back(change);
    }
    return env;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env_changes, const std::string& out,
            const std::string& err, int extra_fd = -1) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    (void)extra_fd;
    auto env = merged_env(env_changes);
    auto args = c_args(argv);
    auto envp = c_args(env);
    pid_t pid = -1;
    // `args` and `envp` point into `argv` and `env`, which live until this function returns, after
    // the child has been started.
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

}  // namespace

// A failed pipe or spawn, or a server that reports no number, leaves the object constructed with
// ok() false.
Xvfb::Xvfb(int width, int height, const std::string& fbdir, const std::vector<std::string>& options)
    : fbdir_(fbdir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv = {"Xvfb",  "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry,
                                     "-nolisten", "tcp", "-noreset"};
    if (!fbdir.empty()) argv.insert(argv.end(), {"-fbdir", fbdir});
    argv.insert(argv.end(), options.begin(), options.end());
    // The write end of the pipe must stay open in the child; posix_spawn keeps inherited fds.
    pid_ = spawn(argv, {}, "", "");
    // The parent's copy of the write end has to go: while it is open, read would not see the end
    // of the pipe when the server dies, and the loop would run its full 20 seconds.
    close(fds[1]);
    if (pid_ <= 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 100 ms lets the loop look at the deadline again.
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            // The end of the pipe without a newline means the server closed it before reporting a
            // full number.
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
            // The number may come in pieces, so they are gathered until the newline: "7\n" ends up
            // as display ":7".
            if (number.find('\n') != std::string::npos) break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::Xvfb(int width, int height, ScreenFile) : Xvfb(width, height, temp_folder("screen")) {
    // If no folder could be made, the server runs without a screen file and there is nothing to
    // remove later.
    own_fbdir_ = !fbdir_.empty();
}

void Xvfb::kill_now() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // With the pid forgotten, ok() turns false and the destructor does not signal a process
        // already collected.
        pid_ = -1;
    }
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Gives the server up to 100 * 20 ms = 2 s to end by itself. If the loop collected it, the
        // next waitpid fails with -1 instead of 0, so SIGKILL goes only to a server still running.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    // Comes after the server has ended, because it keeps its screen file in this folder.
    if (own_fbdir_) {
        std::error_code ignored;
        std::filesystem::remove_all(fbdir_, ignored);
    }
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    out_path_ = temp_file("out");
    err_path_ = temp_file("err");
    pid_ = spawn(argv, env, out_path_, err_path_);
}

Child::~Child() {
    kill_now();
    std::remove(out_path_.c_str());
    std::remove(err_path_.c_str());
}

bool Child::running() {
    // A collected pid may be given to another process, so it is not asked about again. A failed
    // spawn counts as not running.
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Exit code 3 stays 3; death by SIGKILL, signal 9, becomes 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Child::wait_exit(std::chrono::milliseconds limit) {
    // After a failed spawn this returns at once with the initial status_, also -1.
    if (!wait_until([&] { return !running(); }, limit)) return -1;
    return status_;
}

void Child::kill_now() {
    // running() also collects a child that has just ended, so the signal goes only to one not yet
    // collected.
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(5));
    }
}

std::string Child::out() const { return slurp(out_path_); }
std::string Child::err() const { return slurp(err_path_); }

int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* out) {
    Child child(argv, env);
    // A command still running after 60 s gives -1 and is killed when `child` goes out of scope.
    // Its output must be read before that, as the destructor deletes the files.
    int status = child.wait_exit(std::chrono::seconds(60));
    if (out) *out = child.out();
    return status;
}

std::string temp_file(const std::string& stem) {
    std::string path = "/tmp/hoptest-" + stem + "-XXXXXX";
    // mkstemp writes the chosen name over the X's in `path`. Only the name is wanted, so the
    // descriptor is closed.
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

std::string temp_folder(const std::string& stem) {
    std::string path = "/tmp/hop-" + stem + "-XXXXXX";
    return mkdtemp(path.data()) ? path : "";
}

std::string session_folder(const std::string& stem) {
    std::string path = temp_folder(stem);
    if (!path.empty()) mkdir((path + "/run").c_str(), 0700);
    return path;
}

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The condition is tested before the deadline, so a limit of zero still gives it one try,
        // and it is tested once more after the last sleep.
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testsupport
