// Text goes through cairo's toy font faces over fontconfig, which keep process-wide caches. They
// are released when the process exits, so that leak checkers see a clean end.
#pragma once

namespace trv {

// Registers the release once per process; call before the first text is drawn.
void EnsureFontCleanupAtExit();

}  // namespace trv
