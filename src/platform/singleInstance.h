#pragma once
#include <QString>

namespace platform {

// A process-wide named lock with the outcomes of a named mutex created with
// initial ownership. It lives on a file lock, so a crashed holder releases it.
class NamedMutex
{
public:
    enum Result { Created, AlreadyExists, Failed };

    // Tries once. Created: this process now holds the name until it ends
    // (or until release()). AlreadyExists: another process holds it.
    static Result tryCreate(const QString& name);

    // Gives the name back (only for tests; the program holds it until exit).
    static void release(const QString& name);

    // The lock file that stands for the name.
    static QString lockFilePath(const QString& name);
};

} // namespace platform
