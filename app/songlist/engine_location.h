// SPDX-License-Identifier: MIT
// Where Kestrel finds the engine library.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// The program's own folder when the engine library lies there (a build tree, or a copy of the
// program with its library beside it); otherwise the installed library folder relative to the
// program's folder, when the library lies there; otherwise empty, which leaves the search to the
// system's loader. The folder is returned with a trailing "/".
QString FindEngineFolder(const QString &programFolder);

// The two folders FindEngineFolder looks in (the program's own, then the installed library
// folder), each with a trailing "/": when the engine is left to the system's search and cannot be
// loaded, the error names them first among the folders searched.
QStringList EarlierEngineFolders(const QString &programFolder);

// The installed library folder relative to the installed program's folder ("../lib/x86_64-linux-gnu").
QString RelativeLibraryFolder();

} // namespace kestrel
