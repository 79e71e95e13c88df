#include "graphics/font_cleanup.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

namespace trv {

namespace {

extern "C" void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace

void EnsureFontCleanupAtExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Fontconfig set up first, so that the release runs after everything that uses it.
        FcInit();
        std::atexit(ReleaseFontCaches);
    });
}

}  // namespace trv
