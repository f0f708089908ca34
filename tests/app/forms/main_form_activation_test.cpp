// SPDX-License-Identifier: MIT
// The main window where window activation matters: the page it shows after message boxes, the
// folder chooser, file dialogs, its own secondary windows and a return from another program; its
// keys right after start and after a tool-bar command; the playlist summary in the status line.
// Run twice: on the offscreen platform, and on a real X server with a window manager, where every
// dialog takes the activation and hands it back when it closes, as on a user's desktop.
#include "Tagedfrm.h"
#include "about_form.h"
#include "file_dialogs.h"
#include "kestrel_fixture.h"
#include "m3u_type_option.h"
#include "main_form.h"
#include "song_list_view.h"
#include "util/message_boxes.h"
#include "util/pathdlg.h"
#include "util/settings.h"
#include "util/widget_message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kestrel;

namespace {

bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Waits until `window` is the active window. A window manager gives the activation back to the
// main window when a dialog closes; the offscreen platform has none, so there the test does
// what the window manager would.
bool WaitUntilActive(QWidget *window) {
    if (Offscreen() && !window->isActiveWindow()) QApplication::setActiveWindow(window);
    // A window manager under load may hand the activation to no window when a dialog closes;
    // the user then clicks the window, which asks for the activation again.
    if (!QTest::qWaitForWindowActive(window, 1000)) {
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 10000)) return false;
    }
    QTest::qWait(50); // the activation's own events
    return true;
}

// Acts on the next modal window once it is shown and active, as a user answers a dialog only
// after it has come to the front. Gives up (and records it) after five seconds.
class ModalAnswer : public QObject {
public:
    ModalAnswer(std::function<void(QWidget *)> act) : act_(std::move(act)), deadline_(5000) {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswer::Poll);
        timer_.start(20);
    }
    bool answered = false;
    QString shownText; // the text of a message box, or the title of another window

private:
    void Poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (!modal->isActiveWindow() && !Offscreen() && !deadline_.hasExpired()) return;
        if (Offscreen() && !modal->isActiveWindow()) QApplication::setActiveWindow(modal);
        timer_.stop();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            shownText = box->text();
        else
            shownText = modal->windowTitle();
        answered = modal->isActiveWindow();
        act_(modal);
    }

    std::function<void(QWidget *)> act_;
    QDeadlineTimer deadline_;
    QTimer timer_;
};

// Presses the default button of a message box as a user does, with the mouse.
void ClickDefaultButton(QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    QVERIFY(box);
    QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class MainFormActivationTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void folderChosenWithTheChooserStays();
    void noWavFolderMessageKeepsTheSettingsPage();
    void missingFolderKeepsTheTypedPathAndFocus();
    void unwritableSettingsFileKeepsThePage();
    void fileDialogKeepsThePage();
    void returnFromAnotherProgramKeepsEdits();
    void ownWindowsTurnToTheFirstPage();
    void windowKeysWorkFromTheStart();
    void playlistSummaryStaysUntilTheUserActs();
    void songDeletedMeanwhileIsMarkedOnReturn();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // Opens the settings page by its tab, as the user does.
    void ClickSettingsTab(TMainForm &form);
    QString Path(const QString &name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScopedMessageBoxes> boxes_;
};

void MainFormActivationTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    for (const char *folder : {"prog", "start", "wav", "chosen", "music"})
        QDir(dir_->path()).mkpath(folder);
    KestrelSettings() = TKestrelSettings();
    KestrelSettings().ProgramFile = Path("prog/kestrel");
    KestrelSettings().CurrentFolder = Path("start");
    // Real message boxes: each is a window of its own that takes the activation.
    boxes_ = std::make_unique<ScopedMessageBoxes>(&TheWidgetMessageBoxes());
}

void MainFormActivationTest::cleanup() {
    boxes_.reset();
    dir_.reset();
}

std::unique_ptr<TMainForm> MainFormActivationTest::MakeForm() {
    std::unique_ptr<TMainForm> form;
    {
        // None of these cases needs the engine: a box about a missing one is answered here.
        ScriptedMessageBoxes startBoxes;
        ScopedMessageBoxes scoped(&startBoxes);
        form = std::make_unique<TMainForm>(TMainFormOptions{test::EngineFolder()});
    }
    form->show();
    if (!WaitUntilActive(form.get())) qWarning("the main window did not become active");
    return form;
}

void MainFormActivationTest::ClickSettingsTab(TMainForm &form) {
    QTabBar *tabs = form.pc1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(form.pc1->currentIndex(), 1);
}

// ---------------------------------------------------------------------------------------------

void MainFormActivationTest::folderChosenWithTheChooserStays() {
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    auto form = MakeForm();
    QCOMPARE(form->pc1->currentIndex(), 0);
    ClickSettingsTab(*form);
    QCOMPARE(form->edWavDir->text(), Path("wav") + "/");
    form->FolderDialog->SetRoots({dir_->path()});
    ModalAnswer answer([&](QWidget *) {
        form->FolderDialog->SetDirectory(Path("chosen"));
        QTest::mouseClick(form->FolderDialog->DialogHandle()->findChild<QPushButton *>("btnOK"),
                          Qt::LeftButton);
    });
    QTest::mouseClick(form->btnWavDirOk, Qt::LeftButton);
    QVERIFY(answer.answered);
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QCOMPARE(form->edWavDir->text(), Path("chosen"));
    // Confirming stores the chosen folder.
    QTest::mouseClick(form->btnOpOk, Qt::LeftButton);
    QCOMPARE(KestrelSettings().WAVTargetPath, Path("chosen") + "/");
    QCOMPARE(form->pc1->currentIndex(), 0);
}

void MainFormActivationTest::noWavFolderMessageKeepsTheSettingsPage() {
    auto form = MakeForm();
    form->AppendSongs({Path("music/a.mp3")});
    ModalAnswer answer(ClickDefaultButton);
    form->popAllGo->trigger();
    QVERIFY(answer.answered);
    QCOMPARE(answer.shownText, QStringLiteral("請先設定 WAV 檔的存放路徑！"));
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
}

void MainFormActivationTest::missingFolderKeepsTheTypedPathAndFocus() {
    auto form = MakeForm();
    ClickSettingsTab(*form);
    form->edWavDir->setFocus();
    QTest::keyClicks(form->edWavDir, Path("missing"));
    ModalAnswer answer(ClickDefaultButton);
    QTest::mouseClick(form->btnOpOk, Qt::LeftButton);
    QVERIFY(answer.answered);
    QCOMPARE(answer.shownText,
             QStringLiteral("路徑: ") + Path("missing") + QStringLiteral(" 不存在, 請重新設定！"));
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QCOMPARE(form->edWavDir->text(), Path("missing"));
    QTRY_COMPARE(QApplication::focusWidget(), form->edWavDir);
    QVERIFY(KestrelSettings().WAVTargetPath.isEmpty());
}

void MainFormActivationTest::unwritableSettingsFileKeepsThePage() {
    auto form = MakeForm();
    // A settings file inside a regular file can never be created, whoever runs the test.
    QVERIFY(test::WriteFile(Path("blocker"), "x"));
    const auto restore = qScopeGuard([writable = KestrelSettings().SettingsFile] {
        KestrelSettings().SettingsFile = writable; // so that closing the window writes quietly
    });
    KestrelSettings().SettingsFile = Path("blocker/kestrel.INI");
    ClickSettingsTab(*form);
    form->edWavDir->setFocus();
    QTest::keyClicks(form->edWavDir, Path("wav"));
    ModalAnswer answer(ClickDefaultButton);
    QTest::mouseClick(form->btnOpOk, Qt::LeftButton);
    QVERIFY(answer.answered);
    QVERIFY2(answer.shownText.contains("blocker/kestrel.INI"), qPrintable(answer.shownText));
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QCOMPARE(KestrelSettings().WAVTargetPath, Path("wav") + "/"); // held in memory all the same
}

void MainFormActivationTest::fileDialogKeepsThePage() {
    auto form = MakeForm();
    ClickSettingsTab(*form);
    form->edWavDir->setFocus();
    QTest::keyClicks(form->edWavDir, Path("wav"));
    // The user opens a playlist from the tool bar and cancels the file dialog.
    ModalAnswer answer([](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY2(dialog, qPrintable(modal->metaObject()->className()));
        dialog->reject();
    });
    QTest::mouseClick(form->btnOpenM3u, Qt::LeftButton);
    QVERIFY(answer.answered);
    QCOMPARE(answer.shownText, QStringLiteral("取歌曲清單"));
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QCOMPARE(form->edWavDir->text(), Path("wav"));
}

void MainFormActivationTest::returnFromAnotherProgramKeepsEdits() {
    auto form = MakeForm();
    ClickSettingsTab(*form);
    form->edWavDir->setFocus();
    QTest::keyClicks(form->edWavDir, Path("wav"));
    form->rbtnDefWavName2->click();
    // Another top-level window takes the activation and gives it back, as another program does.
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    if (Offscreen()) QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other, 5000));
    QVERIFY(!form->isActiveWindow());
    form->activateWindow();
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QCOMPARE(form->edWavDir->text(), Path("wav"));
    QVERIFY(form->rbtnDefWavName2->isChecked());
    QTest::mouseClick(form->btnOpOk, Qt::LeftButton);
    QCOMPARE(KestrelSettings().WAVTargetPath, Path("wav") + "/");
    QCOMPARE(KestrelSettings().DefWavFileName, QStringLiteral("Track"));
}

void MainFormActivationTest::ownWindowsTurnToTheFirstPage() {
    auto form = MakeForm();
    // The About window.
    ClickSettingsTab(*form);
    ModalAnswer about([](QWidget *modal) {
        QVERIFY(qobject_cast<TAboutForm *>(modal));
        QTest::mouseClick(modal->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(form->btnHelp, Qt::LeftButton);
    QVERIFY(about.answered);
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 0);

    // The tag editor.
    ClickSettingsTab(*form);
    ModalAnswer editor([](QWidget *modal) {
        QVERIFY(qobject_cast<TfrmID3Main *>(modal));
        modal->close();
    });
    QTest::mouseClick(form->btnID3Editor, Qt::LeftButton);
    QVERIFY(editor.answered);
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 0);

    // The playlist option dialog, after the save dialog (answered by script) and before writing.
    ScriptedFileDialogs files;
    ScopedFileDialogs scopedFiles(&files);
    files.Answers << Path("list.m3u");
    form->AppendSongs({Path("music/a.mp3")});
    ClickSettingsTab(*form);
    ModalAnswer option([](QWidget *modal) {
        auto *dialog = qobject_cast<Tm3uTypeOption *>(modal);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(form->btnSaveM3u, Qt::LeftButton);
    QVERIFY(option.answered);
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->pc1->currentIndex(), 0);
    QVERIFY(QFileInfo::exists(Path("list.m3u")));
}

// Ctrl+P, Ctrl+N and Ctrl+Q act wherever the focus is: right after start (no control has been
// clicked yet), and after a playlist was loaded with the tool bar's button.
void MainFormActivationTest::windowKeysWorkFromTheStart() {
    ScriptedMessageBoxes quiet; // playing songs that are no MPEG audio may say so
    ScopedMessageBoxes scopedQuiet(&quiet);
    for (const char *name : {"music/a.mp3", "music/b.mp3"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    QVERIFY(test::WriteFile(Path("list.m3u"), "music/a.mp3\nmusic/b.mp3\n"));
    ScriptedFileDialogs files;
    ScopedFileDialogs scopedFiles(&files);
    auto form = MakeForm();
    QSignalSpy play(form->popMpPlay, &QAction::triggered);
    QSignalSpy next(form->popMpNext, &QAction::triggered);
    auto press = [&](Qt::Key key) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form.get(), key, Qt::ControlModifier);
        return focus ? focus->objectName() : QStringLiteral("(none)");
    };
    QString focus = press(Qt::Key_P);
    QVERIFY2(play.count() == 1, qPrintable("focus on " + focus));
    focus = press(Qt::Key_N);
    QVERIFY2(next.count() == 1, qPrintable("focus on " + focus));

    files.Answers << Path("list.m3u");
    QTest::mouseClick(form->btnOpenM3u, Qt::LeftButton);
    QCOMPARE(form->lsbSource->count(), 2);
    focus = press(Qt::Key_P);
    QVERIFY2(play.count() == 2, qPrintable("focus on " + focus));
    focus = press(Qt::Key_Q);
    QVERIFY2(!form->isVisible(), qPrintable("focus on " + focus));
}

// The summary of a loaded playlist is not overwritten by the hint of the control that happens to
// lie under the mouse when the file dialog closes; it stays until the user clicks or types.
void MainFormActivationTest::playlistSummaryStaysUntilTheUserActs() {
    for (const char *name : {"music/a.mp3", "music/b.mp3"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    QVERIFY(test::WriteFile(Path("list.m3u"), "music/a.mp3\nmusic/gone.mp3\nmusic/b.mp3\n"));
    auto form = MakeForm();
    QTest::mouseMove(form->btnOpenM3u);
    QTRY_COMPARE(form->pnlMsg->text(), QStringLiteral(" 取出磁碟中的歌曲清單檔案(*.m3u)."));
    ModalAnswer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY2(dialog, qPrintable(modal->metaObject()->className()));
        // The user types the name and presses Enter.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        QTest::keyClicks(name, Path("list.m3u"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(form->btnOpenM3u, Qt::LeftButton);
    QVERIFY(answer.answered);
    QVERIFY(WaitUntilActive(form.get()));
    QCOMPARE(form->lsbSource->count(), 2);
    const QString summary = form->pnlMsg->text();
    QVERIFY2(summary.contains(QStringLiteral("加入 2 首")) && summary.contains(QStringLiteral("1 行")),
             qPrintable(summary));

    // The mouse back over the button, then over other controls: the summary stays.
    for (QWidget *over : {static_cast<QWidget *>(form->btnOpenM3u), static_cast<QWidget *>(form->btnSaveM3u),
                          static_cast<QWidget *>(form->lsbSource)}) {
        QTest::mouseMove(over);
        QTest::qWait(50);
        QCOMPARE(form->pnlMsg->text(), summary);
    }
    // A click somewhere: the hints follow the mouse again.
    QTest::mouseClick(form->lsbSource->viewport(), Qt::LeftButton, {},
                      QPoint(5, form->lsbSource->height() - 10));
    QTest::mouseMove(form->btnSaveM3u);
    QTRY_COMPARE(form->pnlMsg->text(), QStringLiteral(" 將歌曲清單存入磁碟中."));
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    MainFormActivationTest test;
    return QTest::qExec(&test, argc, argv);
}
// A song deleted while the user was in another program: back in the window its row turns red
// with "找不到檔案", and a double click on it says so in Chinese instead of doing nothing.
void MainFormActivationTest::songDeletedMeanwhileIsMarkedOnReturn() {
    if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");
    QVERIFY(test::MakeMp3(Path("music/stays.mp3"), 1.0));
    QVERIFY(test::MakeMp3(Path("music/gone.mp3"), 1.0));
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    form->AppendSongs({Path("music/stays.mp3"), Path("music/gone.mp3")});
    QVERIFY(test::WaitFor([&] { return list.PendingCount() == 0; }, 30000));
    QCOMPARE(list.item(1)->text(TSongListView::colLength), QStringLiteral("0:01"));
    QVERIFY(QFile::remove(Path("music/gone.mp3")));
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    if (Offscreen()) QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other, 5000));
    QCOMPARE(list.item(1)->text(TSongListView::colFormat).left(5), QStringLiteral("Layer"));
    form->activateWindow();
    QVERIFY(WaitUntilActive(form.get()));
    QTRY_COMPARE(list.item(1)->text(TSongListView::colFormat), QStringLiteral("⚠ 找不到檔案"));
    QCOMPARE(list.item(1)->data(TSongListView::colFileName, TSongListView::kMarkRole).toInt(),
             int(TSongListView::Broken));
    QCOMPARE(list.item(1)->foreground(TSongListView::colTitle).color(), QColor(0xb0, 0x00, 0x20));
    QCOMPARE(list.item(0)->data(TSongListView::colFileName, TSongListView::kMarkRole).toInt(),
             int(TSongListView::NoMark));
    // A double click plays from it: nothing can be played, and the user is told why in words he
    // reads.
    ModalAnswer answer(ClickDefaultButton);
    const QPoint gone = list.visualItemRect(list.item(1)).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, gone);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, gone);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, gone);
    QTRY_VERIFY(answer.answered);
    QCOMPARE(answer.shownText, QStringLiteral("下列歌曲無法播放:\ngone.mp3: 找不到檔案"));
    QVERIFY(WaitUntilActive(form.get()));
}

#include "main_form_activation_test.moc"
