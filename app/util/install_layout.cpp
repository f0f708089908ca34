// SPDX-License-Identifier: MIT
#include "util/install_layout.h"

#include "util/xfunc1.h"

#include <QDir>
#include <QFileInfo>

// The build passes the configured folders; these are the defaults of a /usr/local prefix.
#ifndef KESTREL_INSTALL_BINDIR
#define KESTREL_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef KESTREL_RELATIVE_LIBEXECDIR
// Taken from the program's own folder, so a tree moved as a whole still finds its worker.
#define KESTREL_RELATIVE_LIBEXECDIR "../libexec"
#endif

// cleanPath folds the ".." by text: with the defaults, "/usr/local/bin" gives
// "/usr/local/libexec/kestrel/kestrel-worker".
QString InstalledWorkerProgram(const QString &programFolder) {
    return QDir::cleanPath(JoinPath(programFolder, QStringLiteral(KESTREL_RELATIVE_LIBEXECDIR)) + u'/' +
                           QLatin1String(kProgramFolderName) + QStringLiteral("/kestrel-worker"));
}

bool RunsInstalled(const QString &programFolder) {
    const QString folder = QDir::cleanPath(programFolder);
    // Both sides are cleaned, so a trailing or doubled separator makes no difference; links are
    // not followed.
    if (folder == QDir::cleanPath(QStringLiteral(KESTREL_INSTALL_BINDIR))) return true;
    return QFileInfo(InstalledWorkerProgram(folder)).isExecutable();
}

// No separator is added between the two names, so this relies on WindowsFolder ending with "/".
QString UserSettingsFolder() {
    return WindowsFolder() + QLatin1String(kProgramFolderName) + u'/';
}

QString UserScratchFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable gives an empty string, which is not absolute, so the cache folder is used.
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) return JoinPath(runtime, QString());
    // The base-directory rules ignore a relative value.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    cache = JoinPath(cache, QLatin1String(kProgramFolderName));
    QDir().mkpath(cache);
    return cache + u'/';
}
