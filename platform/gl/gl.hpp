// The OpenGL ES 3.0 entry points the renderer uses. The same header serves the desktop (Mesa's
// libGLESv2) and the browser (Emscripten's WebGL 2 bindings), so only calls WebGL 2 also has may
// be used, and nothing is looked up at run time.
#pragma once

#include <GLES3/gl3.h>
