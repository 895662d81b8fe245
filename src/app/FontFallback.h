#pragma once

// The windows are drawn for Tahoma, the Windows dialog font. Where it is not installed (Wine, most Linux
// desktops) the system's stand-in may be a serif face: Tahoma and the default font are pointed at the
// first sans-serif face at hand instead. Call once, after the application object exists.
void useSansSerifWhereTahomaIsMissing();
