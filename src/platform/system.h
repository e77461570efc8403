#pragma once
// Which system the program was built for.

#if defined(_WIN32)
inline constexpr bool IS_WINDOWS = true;
inline constexpr bool IS_MAC = false;
#elif defined(__APPLE__)
inline constexpr bool IS_WINDOWS = false;
inline constexpr bool IS_MAC = true;
#else
inline constexpr bool IS_WINDOWS = false;
inline constexpr bool IS_MAC = false;
#endif
