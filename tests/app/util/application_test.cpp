// SPDX-License-Identifier: MIT
// Errors that reach the event loop end only their handler: the application shows them in its
// error box and goes on.
#include "util/application.h"
#include "util/exception.h"
#include "util/message_boxes.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void errorsReachTheErrorBox() {
        ScriptedMessageBoxes boxes;
        ScopedMessageBoxes installed(&boxes);
        // Window captions stay as they are set: no application name is appended to them.
        QVERIFY(QApplication::applicationDisplayName() != QString(kApplicationTitle));

        QTimer::singleShot(0, [] { throw Exception("Stream failure!"); });
        QTimer::singleShot(0, [] { throw Exception("Unable to write to /x/kestrel.INI"); });
        QTimer::singleShot(0, [] { throw std::runtime_error("plain failure"); });
        QTimer::singleShot(0, [] { throw 42; });
        bool after = false;
        QTimer::singleShot(10, [&] { after = true; });
        QTRY_VERIFY(after);

        QCOMPARE(boxes.Shown.size(), 4);
        // The error box adds a full stop unless the message ends with punctuation of its own.
        QCOMPARE(boxes.Shown[0].text, QString("Stream failure!"));
        QCOMPARE(boxes.Shown[1].text, QString("Unable to write to /x/kestrel.INI."));
        QCOMPARE(boxes.Shown[2].text, QString("plain failure."));
        QCOMPARE(boxes.Shown[3].text, QString("Unknown Error!"));
        for (const MessageBoxRequest &request : boxes.Shown) {
            QCOMPARE(request.caption, QString(kApplicationTitle));
            QCOMPARE(request.icon, MsgIcon::Error);
            QCOMPARE(request.buttons, int(mbOK));
        }
    }

    void scriptedAnswers() {
        ScriptedMessageBoxes boxes;
        ScopedMessageBoxes installed(&boxes);
        boxes.Answers = {mbNo};
        QCOMPARE(ShowMessageBox(nullptr, "Overwrite?", QString(), MsgIcon::Question, mbYes | mbNo),
                 int(mbNo));
        QCOMPARE(ShowMessageBox(nullptr, "Overwrite?", QString(), MsgIcon::Question, mbYes | mbNo),
                 int(mbYes));
        QCOMPARE(ShowMessageBox(nullptr, "Sure?", "Own", MsgIcon::Warning, mbOK | mbCancel, mbCancel),
                 int(mbCancel));
        Beep();
        Beep();
        QCOMPARE(boxes.Beeps, 2);
        QCOMPARE(boxes.Shown[0].caption, QString(kApplicationTitle));
        QCOMPARE(boxes.Shown[2].caption, QString("Own"));
    }
};

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "application_test.moc"
