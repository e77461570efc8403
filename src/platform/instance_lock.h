#pragma once
// The one running circus, for the composition root: a claim that this process is it.

#include <functional>

struct InstanceLock {
    // Makes this process the one running circus of its display (X11) or session (Windows);
    // false when another process already is. The claim ends with the process. Left as it is:
    // always true.
    std::function<bool()> claim = [] { return true; };
};
