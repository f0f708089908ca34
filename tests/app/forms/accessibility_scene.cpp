// SPDX-License-Identifier: MIT
// Not a test by itself: shows Kestrel's windows one after another in one interface language, for
// check_accessible_names.py, which reads each through the accessibility bus.
//   accessibility_scene zh_TW|zh_CN|en
// Prints "shown <window>" once a window is up and shows the next at each line read from standard
// input; ends after the last or at the end of the input.
#include "Tagedfrm.h"
#include "about_form.h"
#include "charset_preview.h"
#include "disc_dialog.h"
#include "m3u_type_option.h"
#include "main_form.h"
#include "translations/interface_language.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/pathdlg.h"
#include "util/settings.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    const auto language = kestrel::LanguageOfCode(argc > 1 ? QString::fromLatin1(argv[1]) : QString());
    kestrel::InstallTranslations(application, language.value_or(kestrel::InterfaceLanguage::Traditional));
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);
    QFile(dir.filePath("01 song.mp3")).open(QIODevice::WriteOnly);

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    form.DL1->SetDirectory(dir.path());
    form.AppendSongs({dir.filePath("01 song.mp3")});
    std::unique_ptr<QWidget> dialog;
    int format = 3;
    bool extended = false;
    // Each step shows one window; the main window's two pages are one tree.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"main", [&] { form.show(); }},
        {"about", [&] { dialog = std::make_unique<TAboutForm>(&form); }},
        {"tag editor",
         [&] { dialog = std::make_unique<kestrel::TfrmID3Main>(&form, dir.filePath("01 song.mp3")); }},
        {"playlist options", [&] { dialog = std::make_unique<Tm3uTypeOption>(format, extended, &form); }},
        {"disc", [&] { dialog = std::make_unique<TDiscDialog>(&form, dir.path(), 1, QStringLiteral("…")); }},
        {"charset preview",
         [&] { dialog = std::make_unique<kestrel::TfrmCharsetPreview>(QList<kestrel::TagSample>{}, &form); }},
        {"folder chooser", [&] { QTimer::singleShot(0, &form, [&] { form.FolderDialog->Execute(); }); }},
    };
    size_t next = 0;
    const auto showNext = [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) QMetaObject::invokeMethod(modal, "reject");
        dialog.reset();
        if (next == steps.size()) {
            QApplication::quit();
            return;
        }
        steps[next].second();
        if (dialog) dialog->show();
        const char *name = steps[next++].first;
        QTimer::singleShot(500, &form, [name] {
            std::printf("shown %s\n", name);
            std::fflush(stdout);
        });
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        showNext();
    });
    showNext();
    return application.exec();
}
