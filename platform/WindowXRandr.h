#pragma once
// Rotation of the primary output of an X11 display with XRandR, for the SDL window system.
// Kept apart so that the X11 headers (and their macros) stay in one source file.

#include "platform/Window.h"

// Rotates the primary output of the display named by $DISPLAY (the first connected output
// with a mode when none is marked primary) to 0, 90, 180 or 270 degrees anticlockwise,
// resizing the screen to fit. Other outputs keep their place. pnError (may be null) gets the
// X error code or the RandR status with PLATFORM_ROTATE_FAILED.
PLATFORM_ROTATE_RESULT Platform_RotateX11PrimaryOutput(int32_t nDegrees, int32_t* pnError);
