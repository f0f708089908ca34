// SPDX-License-Identifier: MIT
// Where the window finds the batch's worker program, and what it starts each worker with.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// The worker beside the program (a build folder, an unpacked copy), else the installed one in the
// private libexec folder, where it is no command of the user's; empty when neither is an
// executable file, and every batch then converts in the window's own process.
QString FindWorkerProgram(const QString &programFolder);

// The workers' arguments: the interface language (a LanguageCode) and, when the engine was loaded
// from a folder of its own, that folder.
QStringList WorkerArguments(const QString &languageCode, const QString &engineFolder);

} // namespace kestrel
