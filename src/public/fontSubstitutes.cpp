/*
 * Picks the first installed font family from a fixed preference list and registers it as Qt's
 * substitute for the two names of the dialog font. Call it once a QGuiApplication exists, since
 * QFontDatabase needs one.
 */
#include "public/fontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QtDebug>

const char* const dialogFontFamily = "Microsoft Yahei";

QString installDialogFontSubstitutes()
{
    static const char* const candidates[] = {
        "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Droid Sans Fallback",
    };
    const QStringList families = QFontDatabase().families();
    QString found;
    for (const char* c : candidates) {
        const QString name = QString::fromLatin1(c);
        // Compared without case, but the returned name is spelled as in the list above.
        if (families.contains(name, Qt::CaseInsensitive)) {
            found = name;
            break;
        }
    }
    if (found.isEmpty()) {
        qDebug() << "no CJK font installed; Chinese text may not render";
        return found;
    }
    for (const QString& alias : {QString::fromLatin1(dialogFontFamily), QStringLiteral("微软雅黑")})
        QFont::insertSubstitutions(alias, {found});
    return found;
}
