// SPDX-License-Identifier: MIT
// Where Kestrel finds the engine library.
#pragma once

#include <QString>

namespace kestrel {

// The program's own folder when the engine library lies there (a build tree, or a copy of the
// program with its library beside it); otherwise the installed library folder relative to the
// program's folder, when the library lies there; otherwise empty, which leaves the search to the
// system's loader. The folder is returned with a trailing "/".
QString FindEngineFolder(const QString &programFolder);

// The installed library folder relative to the installed program's folder ("../lib/x86_64-linux-gnu").
QString RelativeLibraryFolder();

} // namespace kestrel
