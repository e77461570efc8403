#pragma once
// Test support: a stand-in for logind's records of the first seat. A folder stands at
// /run/systemd in a private mount namespace (fake-input-namespace --run-systemd); its
// seats/seat0 is written whole to a temporary name and renamed into place, as logind writes it,
// which is what wakes a reader watching the folder.
#if defined(__linux__)

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class FakeSeat {
public:
    std::string dir;  // stands at /run/systemd

    // Makes `run_systemd`/seats, readable by everyone, with no record of seat0 yet.
    explicit FakeSeat(std::string run_systemd) : dir(std::move(run_systemd)) {
        std::filesystem::create_directories(dir + "/seats");
        chmod(dir.c_str(), 0755);
        chmod((dir + "/seats").c_str(), 0755);
    }

    // `uid`'s session is the active one on seat0.
    void active(uid_t uid) {
        const std::string id = std::to_string(uid);
        write("IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\nACTIVE=c" + id +
              "\nACTIVE_UID=" + id + "\nSESSIONS=c" + id + "\nUIDS=" + id + "\n");
    }
    // seat0 is there, with no session active on it.
    void nobody_active() { write("IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\n"); }
    // No record of seat0: no logind.
    void gone() { std::filesystem::remove(dir + "/seats/seat0"); }

private:
    void write(const std::string& text) {
        const std::string path = dir + "/seats/seat0", temporary = dir + "/seats/.#seat0";
        {
            std::ofstream out(temporary);
            out << "# This is private data. Do not parse.\n" << text;
        }
        chmod(temporary.c_str(), 0644);
        std::rename(temporary.c_str(), path.c_str());
    }
};

}  // namespace testsupport

#endif
