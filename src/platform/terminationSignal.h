#pragma once

class QObject;

namespace platform {

// SIGTERM and SIGINT become QCoreApplication::quit() on the GUI thread, so
// they leave through the same way as any other exit (settings saved, workers
// ended, "tmp" emptied). The handler only writes one byte into a self-pipe;
// a socket notifier owned by parent does the rest.
bool installTerminationQuit(QObject* parent);

} // namespace platform
