// SPDX-License-Identifier: MIT
// Qt's own dialogs in the program's language: the buttons of the program's message boxes and the
// labels and buttons of its file dialogs, once Qt's Traditional Chinese translations are in.
#include "file_dialogs.h"
#include "qt_translations.h"
#include "util/message_boxes.h"
#include "util/widget_message_boxes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kestrel;

// Opens the program's message box and file dialogs and reads the texts off their live widgets.
// Each dialog call blocks until the dialog closes, so a zero-length timer is queued first and
// fires inside the dialog's own event loop. Its callback copies the texts into locals of the test
// and closes the dialog, and the comparisons run once the call has returned. Qt Test runs
// initTestCase before the other slots, so the translations are in by then.
class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(InstallQtTranslations(*qApp)); }

    void messageBoxButtons() {
        QStringList texts;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            // The click ends the modal loop and also decides the answer compared below; without it
            // Show would not return.
            box->button(QMessageBox::No)->click();
        });
        const int answer = TheWidgetMessageBoxes().Show(
            {nullptr, QStringLiteral("檔案 a.m3u 已經存在，是否要取代？"), QStringLiteral("詢問"),
             MsgIcon::Question, mbYes | mbNo | mbOK | mbCancel, mbNone});
        QCOMPARE(answer, int(mbNo));
        // The order of buttons depends on the platform's style, so both lists are sorted and only
        // the texts count.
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
            // These are the object names inside Qt's own widget dialog, which is why the labels
            // can be found at all.
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                labels << dialog->findChild<QLabel *>(name)->text();
            for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>("buttonBox")->buttons())
                buttons << button->text();
            // Rejecting makes Run return an empty result, which is checked below.
            dialog->reject();
        });
        FileDialogRequest request;
        request.save = save;
        request.title = QStringLiteral("取歌曲清單");
        request.filter = QStringLiteral("歌曲清單檔 (*.M3U)|*.m3u|全部檔案|*");
        QVERIFY(CurrentFileDialogs().Run(request).isEmpty());
        QCOMPARE(labels, QStringList({QStringLiteral("尋找於："), QStringLiteral("檔名(&N)："),
                                      QStringLiteral("檔案型態：")}));
        QCOMPARE(buttons, QStringList({acceptButton, QStringLiteral("取消")}));
    }
};

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QtTranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "qt_translations_test.moc"
