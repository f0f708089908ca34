// SPDX-License-Identifier: MIT
// The settings page for keyboard and screen reader users: the keys go through its fields in the
// order they are shown, the fields are named after their labels (not after their group, nor after
// a combo box's current item), and the language choice is stored for the next start.
#include "cd_settings_group.h"
#include "loudness_settings_box.h"
#include "main_form.h"
#include "window_test_scene.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace kestrel;

class SettingsPageAccessTest : public QObject {
    Q_OBJECT
    test::WindowTestScene scene;

private slots:
    void init() { scene.Begin(); }
    void cleanup() { scene.End(); }

    void focusFollowsTheLayout() {
        TMainForm form({test::EngineFolder()});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.pc1->setCurrentIndex(1);
        QStringList chain;
        QWidget *widget = form.edWavDir;
        do {
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
                form.tabsOptions->isAncestorOf(widget) && !widget->objectName().startsWith(u"qt_"))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != form.edWavDir);
        QCOMPARE(chain, QStringList({"edWavDir", "btnWavDirOk", "rbtnDefWavName1", "rbtnDefWavName2",
                                     "seConcurrent", "cbCdFormat", "seDiscGap", "cbDiscCapacity",
                                     "edBurnCommand", "cbLoudness", "cbLanguage", "btnOpOk", "btnOpCancel"}));
    }

    void fieldsNamedAfterTheirLabels() {
        TMainForm form({test::EngineFolder()});
        const std::pair<QWidget *, const char *> fields[] = {
            {form.edWavDir, "存放 WAV 檔的路徑"},
            {form.edDefFileName, "自定檔名"},
            {form.seConcurrent, "同時轉檔數"},
            {form.cbLanguage, "介面語言"},
            {form.GroupBoxCd->cbDiscCapacity, "光碟容量"},
            {form.gbLoudness->cbLoudness, "音量一致"},
            {form.GroupBoxCd->edBurnCommand, "燒錄程式"},
        };
        for (const auto &[field, name] : fields)
            QCOMPARE(field->accessibleName(), QString::fromUtf8(name));
    }

    // "介面語言" is stored as the settings page's OK stores the rest; following the locale leaves
    // the key out.
    void languageChoiceStored() {
        TMainForm form({test::EngineFolder()});
        form.pc1->setCurrentIndex(1);
        QCOMPARE(form.cbLanguage->currentIndex(), 0);
        form.cbLanguage->setCurrentIndex(form.cbLanguage->findData(QStringLiteral("en")));
        form.btnOpOkClick();
        QCOMPARE(KestrelSettings().InterfaceLanguage, QStringLiteral("en"));
        QCOMPARE(ReadInterfaceLanguage(TIniFile(KestrelSettings().SettingsFile)), QStringLiteral("en"));
        form.pc1->setCurrentIndex(0);
        form.pc1->setCurrentIndex(1);
        QCOMPARE(form.cbLanguage->currentData().toString(), QStringLiteral("en"));
        form.cbLanguage->setCurrentIndex(0);
        form.btnOpOkClick();
        QCOMPARE(ReadInterfaceLanguage(TIniFile(KestrelSettings().SettingsFile)), QString());
    }
};

QTEST_MAIN(SettingsPageAccessTest)
#include "settings_page_access_test.moc"
