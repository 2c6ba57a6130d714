/*
 * Keeps two atomic flags, one for a clean-up that has run and one for a ban, and lets
 * cleanupOnce() call libcurl only when neither is set.
 */
#include "public/curlGlobal.h"

#include <curl/curl.h>

#include <QtDebug>

#include <atomic>

namespace {
std::atomic<bool> done{false};
std::atomic<bool> refused{false};
std::function<void()>& replacement()
{
    static std::function<void()> fn;
    return fn;
}
} // namespace

namespace curlGlobal {

void cleanupOnce()
{
    if (refused.load()) {
        qDebug() << "libcurl clean-up skipped: a worker may still be in a transfer";
        return;
    }
    // exchange() sets the flag and returns its old value in one step, so of two concurrent callers
    // only one goes on.
    if (done.exchange(true))
        return;
    if (replacement())
        replacement()();
    else
        curl_global_cleanup();
}

void forbid()
{
    refused.store(true);
}

bool cleanedUp()
{
    return done.load();
}

bool forbidden()
{
    return refused.load();
}

void setCleanupForTests(std::function<void()> cleanup)
{
    replacement() = std::move(cleanup);
    done.store(false);
    refused.store(false);
}

} // namespace curlGlobal
