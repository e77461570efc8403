#pragma once
// Test support: the program under test. The build names its own (HOP_PROGRAM, and the input
// helper HOP_INPUT_HELPER beside it); the environment variable HOP_TEST_PROGRAM names another
// instead, an installed one such as /usr/games/hoplarkette from the package, whose helper is where
// an installed tree keeps it. Only the tests read it; the program reads no such variable.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// The installed program that HOP_TEST_PROGRAM names; empty when it is unset.
inline std::string installed_program() {
    const char* path = std::getenv("HOP_TEST_PROGRAM");
    return path ? path : "";
}

inline std::string program_under_test() {
    const std::string installed = installed_program();
    return installed.empty() ? HOP_PROGRAM : installed;
}

#ifdef HOP_INPUT_HELPER
inline std::string input_helper_under_test() {
    const std::string installed = installed_program();
    if (installed.empty()) return HOP_INPUT_HELPER;
    return (std::filesystem::path(installed).parent_path() / "../libexec/hoplarkette/hoplarkette-input")
        .lexically_normal()
        .string();
}
#endif

}  // namespace testsupport
