// SPDX-License-Identifier: MIT
// What a window test with the real engine and workers stands in: a scratch folder holding the
// program's folder "prog", fresh settings that place the program there, and scripted message
// boxes. Begin() in the test's init(), End() in its cleanup().
#pragma once

#include "kestrel_fixture.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace kestrel::test {

struct WindowTestScene {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<ScopedMessageBoxes> scopedBoxes;

    void Begin() {
        dir = std::make_unique<QTemporaryDir>();
        QDir(dir->path()).mkpath("prog");
        KestrelSettings() = TKestrelSettings();
        KestrelSettings().ProgramFile = Path("prog/kestrel");
        KestrelSettings().CurrentFolder = dir->path();
        boxes = std::make_unique<ScriptedMessageBoxes>();
        scopedBoxes = std::make_unique<ScopedMessageBoxes>(boxes.get());
    }
    void End() {
        scopedBoxes.reset();
        boxes.reset();
        dir.reset();
    }
    QString Path(const QString &name) const { return dir->filePath(name); }
};

} // namespace kestrel::test

// Skips a test that needs the engine, lame and sox, and the worker program beside the engine.
#define REQUIRE_ENGINE()                                                                                     \
    do {                                                                                                     \
        if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");                                   \
        if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");                                  \
        if (!QFileInfo(test::EngineFolder() + "kestrel-worker").isExecutable())                              \
            QSKIP("kestrel-worker is not built");                                                            \
    } while (false)
