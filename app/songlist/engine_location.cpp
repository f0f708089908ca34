// SPDX-License-Identifier: MIT
#include "songlist/engine_location.h"

#include "binding/quiver2_component.h"

#include <QDir>
#include <QFileInfo>

#ifndef KESTREL_RELATIVE_LIBDIR
// Used only when the build defines no folder of its own.
#define KESTREL_RELATIVE_LIBDIR "../lib"
#endif

namespace kestrel {

// Tests for the engine library by file name alone, without loading it; FindEngineFolder tries the
// program's folder first, then the installed one.
static bool HoldsEngine(const QString &folder) {
    return QFileInfo(QDir(folder).filePath(QString::fromLatin1(kEngineLibraryName))).isFile();
}

QString RelativeLibraryFolder() {
    return QStringLiteral(KESTREL_RELATIVE_LIBDIR);
}

QString FindEngineFolder(const QString &programFolder) {
    if (HoldsEngine(programFolder)) return QDir(programFolder).absolutePath() + u'/';
    // The ".." is resolved in the text of the path: "/usr/bin" with "../lib" becomes "/usr/lib".
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(RelativeLibraryFolder()));
    if (HoldsEngine(installed)) return installed + u'/';
    return QString();
}

QStringList EarlierEngineFolders(const QString &programFolder) {
    return {programFolder + u'/',
            QDir::cleanPath(QDir(programFolder).filePath(RelativeLibraryFolder())) + u'/'};
}

} // namespace kestrel
