#pragma once
#include <QString>

namespace attachmentName {

// The name an attachment row shows: the file name, less everything up to
// and including the first "-a-" when the name is longer than 19 characters
// (received attachments are saved as a 16-character digest, "-a-" and the
// name they had in the mail).
inline QString displayName(const QString& fileName)
{
    const int mark = fileName.indexOf(QLatin1String("-a-"));
    if (fileName.size() > 19 && mark >= 0)
        return fileName.mid(mark + 3);
    return fileName;
}

} // namespace attachmentName
