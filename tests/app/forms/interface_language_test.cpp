// SPDX-License-Identifier: MIT
// The interface language: chosen from the locale or the settings page's choice, stored in the
// settings file, and installed with Kestrel's translation and Qt's own, so that Kestrel's texts,
// the buttons of message boxes and the file dialogs speak it.
#include "cd_settings_group.h"
#include "file_dialogs.h"
#include "kestrel_fixture.h"
#include "translations/interface_language.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"
#include "util/widget_message_boxes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace kestrel;

// Checks which language is picked from a locale name or a stored code, how the choice is kept in
// the settings file, and what windows show once the translations are installed. Message boxes and
// file dialogs block their caller, so each test first queues a zero-delay timer whose function
// runs inside the dialog's own event loop, reads the texts and closes it. The translators belong
// to the one application object: initTestCase installs Traditional Chinese for the first dialog
// tests, and the rows of installed() replace it.
Q_DECLARE_METATYPE(kestrel::InterfaceLanguage)

class InterfaceLanguageTest : public QObject {
    Q_OBJECT
private slots:
    // The program's own Traditional Chinese: every button and label of Qt's dialogs it shows.
    void initTestCase() { QVERIFY(InstallTranslations(*qApp, InterfaceLanguage::Traditional)); }

    void messageBoxButtons() {
        QStringList texts;
        // Has to be queued before Show, which returns only when the box is closed. The function
        // runs once the box is up and ends it by clicking No, which is the answer checked below.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            box->button(QMessageBox::No)->click();
        });
        const int answer = TheWidgetMessageBoxes().Show(
            {nullptr, QStringLiteral("檔案 a.m3u 已經存在，是否要取代？"), QStringLiteral("詢問"),
             MsgIcon::Question, mbYes | mbNo | mbOK | mbCancel, mbNone});
        QCOMPARE(answer, int(mbNo));
        // Both lists are sorted, so the check covers the texts and not the order in which the box
        // returns its buttons.
        texts.sort();
        QStringList expected{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("確定"),
                             QStringLiteral("取消")};
        expected.sort();
        QCOMPARE(texts, expected);
    }

    void fileDialogs_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("acceptButton");
        QTest::newRow("open") << false << QStringLiteral("開啟(&O)");
        QTest::newRow("save") << true << QStringLiteral("儲存(&S)");
    }
    void fileDialogs() {
        QFETCH(bool, save);
        QFETCH(QString, acceptButton);
        QStringList labels, buttons;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // These are the object names inside Qt's own file dialog, so the test depends on that
            // dialog being shown and not the desktop's native one.
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                labels << dialog->findChild<QLabel *>(name)->text();
            for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>("buttonBox")->buttons())
                buttons << button->text();
            // Rejecting makes Run return an empty result, which is checked below; the texts have
            // to be read before this.
            dialog->reject();
        });
        FileDialogRequest request;
        request.save = save;
        request.title = QStringLiteral("取歌曲清單");
        // Label and pattern alternate between the bars, so this filter holds two choices.
        request.filter = QStringLiteral("歌曲清單檔 (*.M3U)|*.m3u|全部檔案|*");
        QVERIFY(CurrentFileDialogs().Run(request).isEmpty());
        QCOMPARE(labels, QStringList({QStringLiteral("尋找於："), QStringLiteral("檔名(&N)："),
                                      QStringLiteral("檔案型態：")}));
        QCOMPARE(buttons, QStringList({acceptButton, QStringLiteral("取消")}));
    }

    void languageOfLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<InterfaceLanguage>("language");
        // Traditional Chinese also covers C and POSIX, which name no language at all. English is
        // the fallback for other languages, and for "zh" alone or with an unknown region such as
        // "zh_XX", where the name does not say which script is meant.
        const auto traditional = InterfaceLanguage::Traditional;
        const auto simplified = InterfaceLanguage::Simplified;
        const auto english = InterfaceLanguage::English;
        for (const char *name :
             {"zh_TW.UTF-8", "zh_HK.UTF-8", "zh_MO", "zh_TW.Big5", "C", "C.UTF-8", "POSIX", "", "zh_Hant_HK"})
            QTest::newRow(*name ? name : "unset") << QString::fromLatin1(name) << traditional;
        // Encoding suffixes are ignored, and a script name after a hyphen counts as much as a
        // region after an underscore.
        for (const char *name : {"zh_CN.UTF-8", "zh_SG.GB2312", "zh_CN", "zh-Hans"})
            QTest::newRow(name) << QString::fromLatin1(name) << simplified;
        for (const char *name : {"en_US.UTF-8", "de_DE.UTF-8@euro", "ja_JP.eucJP", "fr", "zh", "zh_XX.UTF-8"})
            QTest::newRow(name) << QString::fromLatin1(name) << english;
    }
    void languageOfLocale() {
        QFETCH(QString, locale);
        QFETCH(InterfaceLanguage, language);
        QCOMPARE(LanguageOfLocale(locale), language);
    }

    // LC_ALL before LC_MESSAGES before LANG, as for any program's messages; nothing set is C.
    void messagesLocaleName() {
        // All three are cleared first, because the environment the test is started from may set
        // them. They are then set from the weakest to the strongest, so each new value has to win
        // over those already there. They are left unset at the end.
        const char *variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (const char *variable : variables)
            qunsetenv(variable);
        QCOMPARE(MessagesLocaleName(), QStringLiteral("C"));
        qputenv("LANG", "en_US.UTF-8");
        QCOMPARE(MessagesLocaleName(), QStringLiteral("en_US.UTF-8"));
        qputenv("LC_MESSAGES", "zh_CN.UTF-8");
        QCOMPARE(MessagesLocaleName(), QStringLiteral("zh_CN.UTF-8"));
        qputenv("LC_ALL", "zh_TW.UTF-8");
        QCOMPARE(MessagesLocaleName(), QStringLiteral("zh_TW.UTF-8"));
        for (const char *variable : variables)
            qunsetenv(variable);
    }

    // The setting, when it names a language, wins over the locale; anything else follows it.
    void settingOverridesLocale() {
        // Each pair sets the code against a locale that would give a different language, so the
        // result shows which of the two was used.
        QCOMPARE(ChosenLanguage(LanguageOfCode(QStringLiteral("en")), QStringLiteral("zh_TW.UTF-8")),
                 InterfaceLanguage::English);
        QCOMPARE(ChosenLanguage(LanguageOfCode(QStringLiteral("zh_CN")), QStringLiteral("C")),
                 InterfaceLanguage::Simplified);
        QCOMPARE(ChosenLanguage(LanguageOfCode(QStringLiteral("zh_TW")), QStringLiteral("en_GB.UTF-8")),
                 InterfaceLanguage::Traditional);
        // Codes are matched exactly. The locale "zh_SG" is chosen because it gives Simplified: if
        // "EN" or "zh-TW" were accepted after all, the result would be English or Traditional and
        // the check would fail.
        for (const char *code : {"", "fr", "EN", "zh-TW"})
            QCOMPARE(ChosenLanguage(LanguageOfCode(QString::fromLatin1(code)), QStringLiteral("zh_SG")),
                     InterfaceLanguage::Simplified);
    }

    // Stored as "InterfaceLanguage" in [Options]; following the locale writes no key at all.
    void storedInTheSettingsFile() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TKestrelSettings settings;
        settings.SettingsFile = folder.filePath(QStringLiteral("kestrel.INI"));
        // Nothing has been written yet, so a missing file has to read as no choice made.
        QCOMPARE(ReadInterfaceLanguage(TIniFile(settings.SettingsFile)), QString());
        settings.InterfaceLanguage = QStringLiteral("en");
        settings.WriteSettings(QPoint(1, 2));
        QCOMPARE(ReadInterfaceLanguage(TIniFile(settings.SettingsFile)), QStringLiteral("en"));
        // A second settings object takes the value from the file, so the check cannot pass on what
        // the first one still holds in memory.
        TKestrelSettings reread;
        reread.SettingsFile = settings.SettingsFile;
        QPoint position;
        QVERIFY(reread.ReadSettings(position));
        QCOMPARE(reread.InterfaceLanguage, QStringLiteral("en"));
        settings.InterfaceLanguage.clear();
        // The file still holds the key from the first write, so this write has to remove it, not
        // just leave it out. The raw bytes are searched because reading through the settings class
        // could not tell an absent key from an empty one.
        settings.WriteSettings(QPoint(1, 2));
        QFile file(settings.SettingsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("InterfaceLanguage"));
    }

    // The columns cover separate sources of text: the group title and the write error are
    // Kestrel's, the buttons and the dialog label Qt's. A row passes only if both translations
    // were installed.
    void installed_data() {
        QTest::addColumn<InterfaceLanguage>("language");
        QTest::addColumn<QString>("groupTitle");
        QTest::addColumn<QStringList>("boxButtons");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("unwritable");
        QTest::newRow("Traditional") << InterfaceLanguage::Traditional << QStringLiteral("音樂 CD 相關設定")
                                     << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}
                                     << QStringLiteral("尋找於：") << QStringLiteral("無法寫入 %1。");
        // The Yes and No texts are the same as in the Traditional row, so for Qt's part it is the
        // dialog label that tells the two apart.
        QTest::newRow("Simplified") << InterfaceLanguage::Simplified << QStringLiteral("音乐 CD 相关设置")
                                    << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}
                                    << QStringLiteral("查找范围：") << QStringLiteral("无法写入 %1。");
        QTest::newRow("English") << InterfaceLanguage::English << QStringLiteral("Audio CD settings")
                                 << QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}
                                 << QStringLiteral("Look in:") << QStringLiteral("Unable to write to %1.");
    }
    void installed() {
        QFETCH(InterfaceLanguage, language);
        QFETCH(QString, groupTitle);
        QFETCH(QStringList, boxButtons);
        QFETCH(QString, lookIn);
        QFETCH(QString, unwritable);
        // Takes out what initTestCase or the previous row installed, so that no text can come from
        // an older translator still in place.
        test::RemoveTranslations();
        QVERIFY(InstallTranslations(*qApp, language));
        QCOMPARE(CurrentLanguage(), language);

        // The group is created after the installation, so its title is looked up in the new
        // language.
        QCOMPARE(TCdSettingsGroup(nullptr, "hint").title(), groupTitle);

        QStringList texts;
        // Queued before the box opens, as in messageBoxButtons, since Show blocks until No is
        // clicked. Here the texts are compared unsorted, so Yes has to come before No.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            box->button(QMessageBox::No)->click();
        });
        const int answer = TheWidgetMessageBoxes().Show(
            {nullptr, QStringLiteral("?"), QString(), MsgIcon::Question, mbYes | mbNo, mbNone});
        QCOMPARE(answer, int(mbNo));
        QCOMPARE(texts, boxButtons);

        QString label;
        // The label is copied out while the dialog exists, since it is compared only after Run has
        // returned.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            label = dialog->findChild<QLabel *>("lookInLabel")->text();
            dialog->reject();
        });
        FileDialogRequest request;
        request.title = QStringLiteral("?");
        request.filter = QStringLiteral("M3U|*.m3u");
        QVERIFY(CurrentFileDialogs().Run(request).isEmpty());
        QCOMPARE(label, lookIn);

        // The settings file's failure, which the standard error box shows.
        TIniFile settings(QStringLiteral("/no such folder/kestrel.INI"));
        // The folder in the path does not exist, so the write fails and WriteString throws. The
        // expected text is the row's pattern with the file name in place of %1.
        try {
            settings.WriteString(QStringLiteral("Options"), QStringLiteral("A"), QStringLiteral("1"));
            QFAIL("no error");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.Message(), unwritable.arg(settings.FileName()));
        }
    }

    // Runs within qExec, so the translators are gone before main destroys the application they
    // were installed on.
    void cleanupTestCase() { test::RemoveTranslations(); }
};

// The application has to exist before qExec, because initTestCase installs translators on qApp.
int main(int argc, char **argv) {
    QApplication application(argc, argv);
    InterfaceLanguageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "interface_language_test.moc"
