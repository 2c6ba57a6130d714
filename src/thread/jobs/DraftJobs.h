#pragma once
// Draft upload (mode 9) and single-message fetch (mode 14).

#include <QString>

#include "thread/jobs/JobContext.h"

namespace jobs {

// Appends the draft messageFilePath(mailId) to the server's Drafts folder
// (once more over TLS when a plain attempt fails); ok when the server took
// it, and the local row then carries the server mail's id, which is the
// text ("success" when the server's id could not be learned).
JobResult runDraftUpload(const JobContext& context, const QString& mailId);

// The local row of a draft file: an encrypted draft's file carries the
// ending of its flags ("_f", "_X"), its row the id without it.
QString draftRowIdOfFile(const QString& fileId);

// Fetches the whole message of "<box>-uid-<n>" and parses it into the
// store: "success", else "error".
JobResult runMessageFetch(const JobContext& context, const QString& mailId);

} // namespace jobs
