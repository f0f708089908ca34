// SPDX-License-Identifier: MIT
// The library's own translation unit. Loading and unloading the library do nothing of the
// engine's own: the context exists from MPEG_Init to MPEG_Deinit.
#include "quiver2.h"
