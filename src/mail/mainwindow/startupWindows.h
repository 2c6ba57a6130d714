#pragma once
// The windows of start-up, after the signed-in accounts are known: with
// none, the sign-in wizard first; then the main window and the event loop.
// main() calls it; the first-run test calls it in-process.

#include <QStringList>

struct StartupWindowsOptions
{
    // Nobody can fill the wizard in (no screen): it counts as cancelled.
    bool wizardCountsAsCancelled = false;
};

// Returns the program's exit code: 0 when the wizard ended without an
// account, else the event loop's code. The main window and its workers
// have ended when it returns.
int runStartupWindows(const QStringList& signedInAccounts, const StartupWindowsOptions& options = {});
