// SPDX-License-Identifier: MIT
// Handing a disc folder over to a burning program: the command set on the settings page, else
// the first installed of K3b and Brasero, each given the disc the way it takes one. The program
// is started directly, never through a shell, so no name in the folder is ever read as a command.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

struct BurnerLaunch {
    QString name; // shown to the user
    QString program;
    QStringList arguments;
    bool Valid() const { return !program.isEmpty(); }
};

// `burnCommand` (split like a command line; each "%f" becomes the TOC's path, which is added
// at the end when no argument holds "%f"); when empty, `k3b --audiocd TRACKS…` or
// `brasero -a TRACKS…` for the first of them found on PATH; nothing when none is.
BurnerLaunch BurnerFor(const QString &burnCommand, const QString &tocFile, const QStringList &trackFiles);

// Starts the program detached from Kestrel; false when it could not be started.
bool StartBurner(const BurnerLaunch &launch);

} // namespace kestrel
