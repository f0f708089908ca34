// SPDX-License-Identifier: MIT
// Not a test by itself: shows Kestrel's windows one after another in one interface language, for
// check_accessible_names.py, which reads each through the accessibility bus, and for a look at
// them (screenshots in a dark palette and with songs in the list).
//   accessibility_scene zh_TW|zh_CN|en [--dark] [SONG...]
// Prints "shown <window>" once a window is up and shows the next at each line read from standard
// input; ends after the last or at the end of the input.
#include "Tagedfrm.h"
#include "about_form.h"
#include "charset_preview.h"
#include "dark_palette.h"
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
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto language = kestrel::LanguageOfCode(arguments.value(0));
    arguments = arguments.mid(1);
    if (arguments.removeAll(QStringLiteral("--dark")) > 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(kestrel::test::DarkPalette());
    }
    kestrel::InstallTranslations(application, language.value_or(kestrel::InterfaceLanguage::Traditional));
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);
    QFile(dir.filePath("01 song.mp3")).open(QIODevice::WriteOnly);

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    form.DL1->SetDirectory(dir.path());
    form.AppendSongs(arguments.isEmpty() ? QStringList{dir.filePath("01 song.mp3")} : arguments);
    std::unique_ptr<QWidget> dialog;
    int format = 3;
    bool extended = false;
    // Each step shows one window; the main window's two pages are one tree.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"main", [&] { form.showMaximized(); }},
        {"settings", [&] { form.ShowPage(1); }},
        {"about",
         [&] {
             form.ShowPage(0);
             dialog = std::make_unique<TAboutForm>(&form);
         }},
        {"about, read me",
         [&] {
             auto about = std::make_unique<TAboutForm>(&form);
             about->PageControl1->setCurrentIndex(1);
             dialog = std::move(about);
         }},
        {"tag editor",
         [&] {
             dialog = std::make_unique<kestrel::TfrmID3Main>(&form,
                                                             arguments.value(0, dir.filePath("01 song.mp3")));
         }},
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
