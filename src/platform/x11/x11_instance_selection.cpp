/*
 * Holds a selection as a lock on the display. claim() takes it through a window that is never
 * mapped, and refuse() turns down clients that ask for its contents.
 */
#include "platform/x11/x11_instance_selection.h"

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_trap.h"

namespace x11 {

InstanceSelection::InstanceSelection(Connection& c) : c_(c) {
    selection_ = c_.atoms<1>({"_HOPLARKETTE_RUNNING"})[0];  // owned by the running circus of a display
}

bool InstanceSelection::claim() {
    // Created once, so a repeated claim() finds its own window as the owner and succeeds again.
    if (owner_ == None)
        owner_ = XCreateWindow(c_.display, c_.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                               nullptr);
    XGrabServer(c_.display);
    const Window current = XGetSelectionOwner(c_.display, selection_);
    if (current == None) XSetSelectionOwner(c_.display, selection_, owner_, CurrentTime);
    XUngrabServer(c_.display);
    // Asking again confirms that the server accepted the new owner.
    return (current == None || current == owner_) && XGetSelectionOwner(c_.display, selection_) == owner_;
}

void InstanceSelection::refuse(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    // A property of None tells the requestor that the conversion was refused.
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    // The requestor may be gone by now.
    trapped(c_.display, [&] { XSendEvent(c_.display, request.requestor, False, NoEventMask, &reply); });
}

}  // namespace x11

#endif
