// SPDX-License-Identifier: MIT
// kestrel-worker: converts songs for Kestrel's batch, which starts one worker per song it
// converts at once. Jobs arrive on standard input, events leave on standard output.
//
//   kestrel-worker [--engine FOLDER] [--language CODE]
//
// FOLDER is the one the window loaded the engine from; without it the system's loader finds it.
// CODE is the window's interface language ("zh_TW", "zh_CN", "en"), in which the worker's
// messages reach it; without it they are in Traditional Chinese.
#include "binding/quiver2_component.h"
#include "songlist/convert_worker.h"
#include "songlist/leftover_files.h"
#include "songlist/pipeline_job.h"
#include "translations/interface_language.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    // Before any thread: a window killed mid-batch must not leave this worker's files behind.
    kestrel::WatchForParentsEnd();
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype languageOption = arguments.indexOf(QStringLiteral("--language"));
    if (languageOption > 0 && languageOption + 1 < arguments.size())
        if (const auto language = kestrel::LanguageOfCode(arguments[languageOption + 1]))
            kestrel::InstallTranslations(application, *language);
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
    const int code = kestrel::RunConversionWorker(engine, stdin, stdout, kestrel::RunPipelineJob);
    try {
        engine.UnloadEngine();
    } catch (const std::exception &) {
    }
    return code;
}
