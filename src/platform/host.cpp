#include "platform/platform.h"

Platform& host_platform() {
    static Platform chosen = make_constant_platform();
    return chosen;
}
