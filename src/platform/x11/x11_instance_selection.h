#pragma once
// The instance lock on X11: the one running circus as the owner of a selection
// (_HOPLARKETTE_RUNNING): it ends with the process's connection, so a crash leaves nothing behind.
// The selection only says that the circus runs; it converts to nothing.

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_connection.h"

namespace x11 {

class InstanceSelection {
public:
    explicit InstanceSelection(Connection& c);

    // The server is grabbed between asking for the owner and taking the selection, so of two
    // starts at the same moment only one wins.
    bool claim();

    // Answers `request` for the selection with nothing.
    void refuse(const XSelectionRequestEvent& request);

private:
    Connection& c_;
    Atom selection_ = None;
    Window owner_ = None;  // holds the selection while this process runs
};

}  // namespace x11

#endif
