// SPDX-License-Identifier: MIT
#include "songlist/burner_handover.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kestrel {

// Choosing a burner and starting it are separate steps that share only the BurnerLaunch record,
// whose empty program marks that nothing was chosen. A non-blank command settles the choice alone,
// without falling back to the installed programs.
BurnerLaunch BurnerFor(const QString &burnCommand, const QString &tocFile, const QStringList &trackFiles) {
    BurnerLaunch launch;
    const QString command = burnCommand.trimmed();
    if (!command.isEmpty()) {
        QStringList words = QProcess::splitCommand(command);
        // takeFirst() needs at least one word; the launch returned here has no program, so
        // StartBurner refuses it.
        if (words.isEmpty()) return launch;
        launch.program = words.takeFirst();
        launch.name = QFileInfo(launch.program).fileName();
        bool tocGiven = false;
        for (QString &word : words)
            if (word.contains(QLatin1String("%f"))) {
                // Replacing after the split keeps a path with spaces in one argument: "--toc=%f"
                // with "/a b/x.toc" gives "--toc=/a b/x.toc".
                word.replace(QLatin1String("%f"), tocFile);
                tocGiven = true;
            }
        if (!tocGiven) words << tocFile;
        launch.arguments = words;
        return launch;
    }
    struct Known {
        const char *program;
        const char *name;
        const char *option;
    };
    for (const Known &known : {Known{"k3b", "K3b", "--audiocd"}, Known{"brasero", "Brasero", "-a"}}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(known.program));
        if (found.isEmpty()) continue;
        launch.program = found;
        launch.name = QString::fromLatin1(known.name);
        launch.arguments = QStringList{QString::fromLatin1(known.option)} + trackFiles;
        return launch;
    }
    return launch;
}

bool StartBurner(const BurnerLaunch &launch) {
    return launch.Valid() && QProcess::startDetached(launch.program, launch.arguments);
}

} // namespace kestrel
