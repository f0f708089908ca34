// SPDX-License-Identifier: MIT
// kestrel-worker: converts songs for Kestrel's batch, which starts one worker per song it
// converts at once. Jobs arrive on standard input, events leave on standard output.
//
//   kestrel-worker [--engine FOLDER]
//
// FOLDER is the one the window loaded the engine from; without it the system's loader finds it.
#include "binding/quiver2_component.h"
#include "songlist/convert_worker.h"
#include "songlist/loudness_worker.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    TQuiver2 engine;
    const qsizetype engineOption = arguments.indexOf(QStringLiteral("--engine"));
    if (engineOption > 0 && engineOption + 1 < arguments.size())
        engine.SetDLLPath(arguments[engineOption + 1]);
    try {
        engine.LoadEngine();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kestrel-worker: %s\n", error.what());
        return 3;
    }
    engine.SetAutoPlay(false);
    const int code = kestrel::RunConversionWorker(engine, stdin, stdout, kestrel::RunLoudnessJob);
    try {
        engine.UnloadEngine();
    } catch (const std::exception &) {
    }
    return code;
}
