#pragma once
// libcurl's process-wide clean-up, run at most once and only when no worker
// can still be inside a transfer. The mail page's teardown runs it after its
// workers have ended, or forbids it when one outlived the wait; start-up's
// own ways out (no main window) run it too, and then it is a no-op if it
// already ran or was forbidden.

#include <functional>

namespace curlGlobal {

// curl_global_cleanup, the first time only; nothing after forbid().
void cleanupOnce();
// A worker may still use libcurl: the clean-up must never run.
void forbid();
bool cleanedUp();
bool forbidden();

// Tests: replaces the real clean-up call and resets the once-state; an
// empty function restores curl_global_cleanup.
void setCleanupForTests(std::function<void()> cleanup);

} // namespace curlGlobal
