// SPDX-License-Identifier: MIT
#include "songlist/worker_location.h"

#include "util/install_layout.h"

#include <QFileInfo>

namespace kestrel {

// Picks the worker program, the one beside the program before the installed one, and builds its
// arguments.
QString FindWorkerProgram(const QString &programFolder) {
    for (const QString &worker :
         {programFolder + QStringLiteral("/kestrel-worker"), InstalledWorkerProgram(programFolder)})
        if (QFileInfo(worker).isExecutable()) return worker;
    return QString();
}

QStringList WorkerArguments(const QString &languageCode, const QString &engineFolder) {
    QStringList arguments{QStringLiteral("--language"), languageCode};
    // Without an engine folder the option is left out too, so "--engine" is not passed with an
    // empty value.
    if (!engineFolder.isEmpty()) arguments << QStringLiteral("--engine") << engineFolder;
    return arguments;
}

} // namespace kestrel
