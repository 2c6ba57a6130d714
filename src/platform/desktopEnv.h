#pragma once
// platform/: small stand-ins for the Windows services the design relies on
// (single-instance guard, crash dumps, device id, file attributes, desktop
// calls). May use Qt and the system only, no other folder of src/.
#include <QString>

namespace platform {

// Hidden and system attributes: folders whose names do not start with a dot
// have no such attribute here, so there is nothing to do.
inline bool setHiddenSystemAttributes(const QString& /*path*/) { return true; }

// The process DPI-awareness call has no counterpart; Qt's high-DPI
// attribute does the work.
inline void setProcessDpiUnaware() {}

// Identifier of this machine for the account-server sign-in: the serial
// number of the first disk where the system exposes it, else the machine id.
QString deviceIdentifier();

} // namespace platform
