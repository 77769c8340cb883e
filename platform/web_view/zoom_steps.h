// The page zoom steps of the zoom keys (Ctrl+plus, Ctrl+minus, Ctrl+0) and of Ctrl+wheel: the
// same ladder from 25 % to 500 % that the system web view on Windows climbs.
#pragma once

namespace tarmel::platform {

// The zoom of a window's page before any zoom key, and after Ctrl+0.
inline constexpr double DEFAULT_ZOOM = 1.0;

// The next step above `current`; the largest step stays where it is.
double zoom_in(double current);

// The next step below `current`; the smallest step stays where it is.
double zoom_out(double current);

}  // namespace tarmel::platform
