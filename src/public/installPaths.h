#pragma once
#include <QString>

// The folder the program reads its installed files from: the executable's
// own folder, never the working directory. Tests may point it elsewhere.
QString installDir();
void setInstallDir(const QString& dir);   // empty: back to the program's folder

// installDir() joined with a relative path such as "language/Language.ini".
QString installPath(const QString& relative);
