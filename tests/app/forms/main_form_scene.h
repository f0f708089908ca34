// SPDX-License-Identifier: MIT
// A main window for one test case: a temporary folder with the program folder "prog" (where the
// settings file goes), message boxes that are recorded instead of shown, and the window itself
// with the built engine, shown at 900 x 600.
#pragma once

#include "kestrel_fixture.h"
#include "main_form.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kestrel::test {

class MainFormScene {
public:
    MainFormScene() {
        QDir(dir_.path()).mkpath("prog");
        KestrelSettings() = TKestrelSettings();
        KestrelSettings().ProgramFile = Path("prog/kestrel");
        KestrelSettings().CurrentFolder = dir_.path();
    }
    MainFormScene(const MainFormScene &) = delete;
    MainFormScene &operator=(const MainFormScene &) = delete;

    QString Folder() const { return dir_.path(); }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    ScriptedMessageBoxes &Boxes() { return boxes_; }

    // Without a built engine the window still opens; its error box is recorded and forgotten.
    std::unique_ptr<TMainForm> MakeForm() {
        auto form = std::make_unique<TMainForm>(TMainFormOptions{EngineFolder()});
        form->resize(900, 600);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get(), 1000);
        boxes_.Shown.clear();
        return form;
    }

private:
    QTemporaryDir dir_;
    ScriptedMessageBoxes boxes_;
    ScopedMessageBoxes scoped_{&boxes_};
};

} // namespace kestrel::test
