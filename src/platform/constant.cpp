/*
 * Returns a Platform left at its defaults, with nothing bound to it.
 */
#include "platform/platform.h"

Platform make_constant_platform() { return Platform{}; }
