#pragma once
// POP3 delete (mode 13).

#include <QStringList>

#include "thread/jobs/JobContext.h"

namespace jobs {

// Deletes the mails (by UIDL) on the POP3 server in one session: "success",
// or the error of the last deletion that failed.
JobResult runPopDelete(const JobContext& context, const QStringList& mailIds);

// For each id in order, the number of the first "number uid" pair whose
// uid equals the id's UID; ids without one are skipped.
QStringList sequenceNumbersOfMails(const QStringList& mailIds, const QStringList& pairs);

} // namespace jobs
