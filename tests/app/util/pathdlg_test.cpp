// SPDX-License-Identifier: MIT
// The folder chooser driven as a user would: preselection, selection changes, the status line,
// OK disabled and enabled by the owner, OK and Cancel.
#include "util/exception.h"
#include "util/message_boxes.h"
#include "util/pathdlg.h"
#include "util/xfunc1.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <stdexcept>

// Drives TPathDialog through its real widgets and its events. Execute blocks until the dialog
// closes, so a test puts its steps into the OnShow handler, which runs while the dialog is open,
// and has to end them by closing it with OK, Cancel, Escape or reject. What outlasts the dialog,
// such as Directory(), is checked after Execute returns. The tests share one small folder tree
// made by initTestCase, and SetRoots makes it the root of the dialog's tree in place of the
// mounted volumes.
class PathDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir temp_;
    // Holds no separator at its end, so the tests add "/name" to it. With a bare "/" added it is
    // the form the dialog reports for a root.
    QString root_;
    // An owner that is a widget: with a plain QObject as owner, Execute returns false at once.
    QWidget owner_;

    // These helpers find the widgets by object name, so the names must match those set in the
    // dialog. DialogHandle() is null before and after Execute, so they may be called only while
    // the dialog is open.
    static QTreeWidget *Tree(TPathDialog &dialog) {
        return dialog.DialogHandle()->findChild<QTreeWidget *>("tvFolders");
    }
    static QPushButton *Ok(TPathDialog &dialog) {
        return dialog.DialogHandle()->findChild<QPushButton *>("btnOK");
    }
    static QLabel *Status(TPathDialog &dialog) {
        return dialog.DialogHandle()->findChild<QLabel *>("lblStatus");
    }
    static void Click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Runs the dialog. A check that fails inside OnShow returns from it early and leaves the
    // dialog open, which would hold exec() and the test forever: it is closed then, so that the
    // failure is reported.
    static bool Execute(TPathDialog &dialog) {
        // The handler is copied first because OnShow itself is replaced by the wrapper, which then
        // calls the copy. The wrapper stays in OnShow after the return, so a test that runs the
        // dialog again with other steps assigns a new handler.
        if (const TPathDialog::TNotifyEvent shown = dialog.OnShow)
            dialog.OnShow = [&dialog, shown](QObject *sender) {
                // A scope guard runs however the handler ends: at its last line, by an early
                // return from a failed check, or by an exception, which one test throws on
                // purpose.
                const auto closeOnFailure = qScopeGuard([&dialog] {
                    if (QTest::currentTestFailed() && dialog.DialogHandle()) dialog.DialogHandle()->reject();
                });
                shown(sender);
            };
        return dialog.Execute();
    }

    // Selects the folder `name` among the children of the current item, by keyboard.
    static void Walk(TPathDialog &dialog, const QString &name) {
        QTreeWidget *tree = Tree(dialog);
        QTest::keyClick(tree, Qt::Key_Right); // expand
        QTest::keyClick(tree, Qt::Key_Down);  // first child
        // The limit of 20 ends the search when the name is not there, and the comparison below
        // then reports it. From "music", Right opens the folder, Down reaches "albums" and one
        // more Down "singles"; each folder passed on the way is selected too and reported to
        // OnSelect.
        for (int i = 0; i < 20 && tree->currentItem()->text(0) != name; ++i)
            QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem()->text(0), name);
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        root_ = temp_.path();
        for (const char *folder : {"music/albums/old", "music/singles", "texts", "wav"})
            QVERIFY(QDir(root_).mkpath(folder));
        // Two of the three count as text files: B.TXT does because case does not matter, c.doc
        // does not. statusLineCountsTextFiles expects exactly 2.
        for (const char *file : {"texts/a.txt", "texts/B.TXT", "texts/c.doc"}) {
            QFile f(root_ + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void withoutAnOpenDialog() {
        TPathDialog dialog(&owner_);
        // With no dialog open there is no button to change, and the result says so.
        QVERIFY(!dialog.EnableOK(false));
        QVERIFY(!dialog.DialogHandle());
        QCOMPARE(dialog.Title(), QString());
        QVERIFY(!dialog.ShowStatus());
        QVERIFY(!dialog.ShowSumFiles());
        QCOMPARE(dialog.Tag(), 0);

        // One separator at the end is dropped, so both spellings give the same directory. The bare
        // "/" below is kept, since dropping it would leave an empty path.
        dialog.SetDirectory("/srv/wav/");
        QCOMPARE(dialog.Directory(), QString("/srv/wav"));
        dialog.SetDirectory("/srv/wav");
        QCOMPARE(dialog.Directory(), QString("/srv/wav"));
        dialog.SetDirectory("/");
        QCOMPARE(dialog.Directory(), QString("/"));
        dialog.SetStatusText("text");
        QCOMPARE(dialog.StatusText(), QString("text"));

        // An owner that is no window shows nothing.
        QObject plain;
        TPathDialog orphan(&plain);
        bool shown = false;
        orphan.OnShow = [&](QObject *) { shown = true; };
        QVERIFY(!orphan.Execute());
        QVERIFY(!shown);
    }

    void preselectsReportsAndReturnsTheChoice() {
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetTitle(QStringLiteral("請選取欲存放 WAV 的資料匣!"));
        dialog.SetShowStatus(true);
        dialog.SetStatusText("ready");
        dialog.SetDirectory(root_ + "/music/albums/");
        QStringList selections;
        dialog.OnSelect = [&](QObject *sender, const QString &path) {
            QCOMPARE(sender, &dialog);
            selections << path;
        };
        // The checks inside OnShow would be skipped without notice if the handler did not run; the
        // flag proves that it did.
        bool shown = false;
        dialog.OnShow = [&](QObject *sender) {
            shown = true;
            QCOMPARE(sender, &dialog);
            QCOMPARE(dialog.DialogHandle()->findChild<QLabel *>("lblTitle")->text(), dialog.Title());
            QCOMPARE(Tree(dialog)->currentItem()->text(0), QString("albums"));
            QCOMPARE(dialog.SelectedPath(), root_ + "/music/albums");
            QVERIFY(Status(dialog)->isVisibleTo(dialog.DialogHandle()));
            QCOMPARE(Status(dialog)->text(), QString("ready"));
            QVERIFY(Ok(dialog)->isEnabled());
            Walk(dialog, "old");
            Click(Ok(dialog));
        };
        QVERIFY(Execute(dialog));
        QVERIFY(shown);
        QVERIFY(!dialog.DialogHandle());
        QCOMPARE(dialog.Directory(), root_ + "/music/albums/old");
        // The preselected folder is reported once, like a choice made by the user, and the step to
        // "old" once. Opening the branch with the Right key adds no report.
        QCOMPARE(selections, QStringList({root_ + "/music/albums", root_ + "/music/albums/old"}));
    }

    void ownerDisablesAndEnablesOk() {
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetShowStatus(true);
        dialog.SetDirectory(root_ + "/music");
        // As the settings page does: show the path, refuse folders a WAV file cannot go to.
        dialog.OnSelect = [&](QObject *, const QString &path) {
            dialog.SetStatusText(path);
            // Refusing holds for this selection alone: when the selection moves on to "albums"
            // below, OK is enabled again without a call from the owner.
            if (path.endsWith("singles")) QVERIFY(dialog.EnableOK(false));
        };
        dialog.OnShow = [&](QObject *) {
            QCOMPARE(Status(dialog)->text(), root_ + "/music");
            Walk(dialog, "singles");
            QCOMPARE(Status(dialog)->text(), root_ + "/music/singles");
            QVERIFY(!Ok(dialog)->isEnabled());
            // A click on the disabled OK does nothing; Enter neither.
            Click(Ok(dialog));
            // Return in the tree would confirm the dialog; with OK disabled it has to stay open,
            // which the next line checks.
            QTest::keyClick(Tree(dialog), Qt::Key_Return);
            QVERIFY(dialog.DialogHandle()->isVisible());
            QTest::keyClick(Tree(dialog), Qt::Key_Up);
            QCOMPARE(Tree(dialog)->currentItem()->text(0), QString("albums"));
            QVERIFY(Ok(dialog)->isEnabled());
            QVERIFY(dialog.EnableOK(false));
            QVERIFY(!Ok(dialog)->isEnabled());
            QVERIFY(dialog.EnableOK(true));
            // The owner moves the selection while the dialog is open.
            dialog.SetDirectory(root_ + "/wav/");
            QCOMPARE(Tree(dialog)->currentItem()->text(0), QString("wav"));
            Click(Ok(dialog));
        };
        QVERIFY(Execute(dialog));
        QCOMPARE(dialog.Directory(), root_ + "/wav");
        // The dialog has closed, so even a call that would enable OK reports that there is nothing
        // to act on.
        QVERIFY(!dialog.EnableOK(true));
    }

    void cancelKeepsTheDirectory() {
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetDirectory(root_ + "/texts/");
        dialog.OnShow = [&](QObject *) {
            // The status line was not asked for here, so its label is hidden. isVisibleTo asks
            // about the label relative to the dialog.
            QVERIFY(!Status(dialog)->isVisibleTo(dialog.DialogHandle()));
            // "texts" has no subfolders, so Right has nothing to open and Down goes on to its next
            // sibling, "wav".
            Walk(dialog, "wav");
            QTest::keyClick(dialog.DialogHandle(), Qt::Key_Escape);
        };
        QVERIFY(!Execute(dialog));
        // "wav" was selected when Escape closed the dialog, yet the directory is still the one set
        // before, without its last separator.
        QCOMPARE(dialog.Directory(), root_ + "/texts");

        // The same object is run a second time: a cancelled dialog must be able to open again, and
        // its Cancel button must act as Escape does.
        dialog.OnShow = [&](QObject *) {
            Click(dialog.DialogHandle()->findChild<QPushButton *>("btnCancel"));
        };
        QVERIFY(!Execute(dialog));
        QCOMPARE(dialog.Directory(), root_ + "/texts");
    }

    void aVolumeRootKeepsItsSeparator() {
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        QString selected;
        dialog.OnSelect = [&](QObject *, const QString &path) { selected = path; };
        dialog.OnShow = [&](QObject *) {
            // Nothing is preselected, so there is nothing to confirm yet.
            QVERIFY(!Tree(dialog)->currentItem());
            QVERIFY(!Ok(dialog)->isEnabled());
            Tree(dialog)->setFocus();
            // The one top-level item is root_, because SetRoots was given a single folder.
            Tree(dialog)->setCurrentItem(Tree(dialog)->topLevelItem(0));
            QVERIFY(Ok(dialog)->isEnabled());
            Click(Ok(dialog));
        };
        QVERIFY(Execute(dialog));
        // The root is reported with a separator at its end, although SetRoots got it without one.
        // Folders below a root are reported without.
        QCOMPARE(selected, root_ + "/");
        QCOMPARE(dialog.Directory(), root_ + "/");
    }

    void statusLineCountsTextFiles() {
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetShowStatus(true);
        dialog.SetShowSumFiles(true);
        dialog.SetDirectory(root_ + "/texts");
        dialog.OnShow = [&](QObject *) {
            // A status text that is the path of a folder gets the count of its text files added: 2
            // for "texts", and a wording of its own for none in "wav".
            dialog.SetStatusText(root_ + "/texts");
            QCOMPARE(Status(dialog)->text(), root_ + QStringLiteral("/texts , 發現 2 個 .TXT 檔！"));
            dialog.SetStatusText(root_ + "/wav");
            QCOMPARE(Status(dialog)->text(), root_ + QStringLiteral("/wav , 沒有發現 .TXT 檔！"));
            // This text names no folder. The line then reports on "texts", which is still
            // selected, and not on "wav" from the text before.
            dialog.SetStatusText(QStringLiteral("看這裡！"));
            QCOMPARE(dialog.StatusText(), root_ + QStringLiteral("/texts , 發現 2 個 .TXT 檔！"));
            // An empty text clears the line; no count is added to it.
            dialog.SetStatusText(QString());
            QCOMPARE(Status(dialog)->text(), QString());
            dialog.DialogHandle()->reject();
        };
        QVERIFY(!Execute(dialog));
    }

    void handlerErrorsNeverEndTheDialog() {
        // Records the message boxes in place of showing them, since a real one would wait for a
        // user. It must be declared before the object that installs it.
        ScriptedMessageBoxes boxes;
        ScopedMessageBoxes installed(&boxes);
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetDirectory(root_ + "/music");
        dialog.OnSelect = [&](QObject *, const QString &path) {
            // The two kinds of error are treated differently: an Exception is shown in a message
            // box, another std::exception is dropped. Neither may close the dialog or stop the
            // selection.
            if (path.endsWith("music")) throw Exception("no music here");
            throw std::runtime_error("dropped");
        };
        dialog.OnShow = [&](QObject *) {
            Walk(dialog, "singles");
            QVERIFY(dialog.DialogHandle()->isVisible());
            Click(Ok(dialog));
            // OK has been clicked by now; the error must not turn the accepted choice into a
            // cancelled one.
            throw Exception("after OK");
        };
        QVERIFY(Execute(dialog));
        QCOMPARE(dialog.Directory(), root_ + "/music/singles");
        // Preselecting "music" gives the first box and the error after OK the second. The walk
        // passes "albums" and "singles", and both throw the kind that is dropped.
        QCOMPARE(boxes.Shown.size(), 2);
        QCOMPARE(boxes.Shown[0].text, QString("no music here"));
        QCOMPARE(boxes.Shown[0].caption, QString(kApplicationTitle));
        QCOMPARE(boxes.Shown[1].text, QString("after OK"));
    }

    void hiddenFoldersCanBePreselected() {
        // Added to the shared tree here, after the tests that walk through it, and left in place.
        QVERIFY(QDir(root_).mkpath(".hidden/inner"));
        TPathDialog dialog(&owner_);
        dialog.SetRoots({root_});
        dialog.SetDirectory(root_ + "/.hidden/inner");
        dialog.OnShow = [&](QObject *) {
            // Names that start with a dot are hidden, but the folder has to be found in the tree
            // when it is the one preset.
            QCOMPARE(dialog.SelectedPath(), root_ + "/.hidden/inner");
            Click(Ok(dialog));
        };
        QVERIFY(Execute(dialog));
        QCOMPARE(dialog.Directory(), root_ + "/.hidden/inner");
    }

    void theTreeStartsAtTheVolumes() {
        // Tests running beside this one mount and unmount file systems: the tree is compared with
        // the volumes only when they were the same before the dialog was built and once it shows.
        for (int attempt = 0;; ++attempt) {
            // No SetRoots in this test, so the tree starts at the mounted volumes. The list is
            // taken before the dialog is made and once more in OnShow.
            const QStringList before = MountedVolumes();
            QStringList top, after;
            TPathDialog dialog(&owner_);
            dialog.SetDirectory(root_ + "/wav");
            dialog.OnShow = [&](QObject *) {
                after = MountedVolumes();
                QTreeWidget *tree = Tree(dialog);
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    top << tree->topLevelItem(i)->text(0);
                QCOMPARE(dialog.SelectedPath(), root_ + "/wav");
                Click(Ok(dialog));
            };
            QVERIFY(Execute(dialog));
            QCOMPARE(dialog.Directory(), root_ + "/wav");
            // Attempts 0 to 49 are repeated when the volumes changed in between. Attempt 50, the
            // 51st run, goes on to the comparison and fails there if they changed once more.
            if (before != after && attempt < 50) continue;
            QCOMPARE(before, after);
            QCOMPARE(top, before);
            break;
        }
    }
};

// The dialog is made of widgets, so this test needs the full application object, unlike the tests
// of the file layer.
QTEST_MAIN(PathDialogTest)
#include "pathdlg_test.moc"
