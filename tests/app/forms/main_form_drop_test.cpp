// SPDX-License-Identifier: MIT
// Songs into the main window from outside: real files, folders and playlists dropped onto the song
// list (drag events as a file manager sends them), and the program's command line with a second
// start of the real program handing its paths to the first.
#include "binding/quiver2_component.h"
#include "intake/instance_channel.h"
#include "kestrel_fixture.h"
#include "main_form.h"
#include "main_form_scene.h"
#include "other_user.h"
#include "song_list_view.h"
#include "util/message_boxes.h"
#include "util/native_path.h"
#include "util/settings.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace kestrel;

namespace {

// How long a start of the program may take to listen or to hand over and end: a sanitizer build
// on two busy cores needs many times what a quiet machine does.
constexpr int kStartMs = 60000;

// Whether a window listens on `socketPath` (a socket file a killed program left refuses).
bool Listening(const QString &socketPath) {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(1000);
}

} // namespace

class MainFormDropTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dropFolderFilesAndPlaylistAtTheMouse();
    void dropOfNothingUsableIsRefused();
    void commandLineAndSecondStart();
    void laterStartAddsToTheWindow();
    void anotherUsersSocketDoesNotTakeTheStart();
    void laterStartHandsOverANameNotInUtf8();

private:
    std::unique_ptr<TMainForm> MakeForm() { return scene_->MakeForm(); }
    QString Path(const QString &name) const { return scene_->Path(name); }
    // A later start in the folder "work", with the runtime folder "run".
    void StartInWork(QProcess &later, const QString &program, const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", Path("run"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        later.setProcessEnvironment(environment);
        later.setWorkingDirectory(Path("work"));
        later.start(program, arguments);
    }
    // The runtime folder of the starts: only its user may enter it, as the system makes it.
    QString RuntimeFolder() {
        QDir().mkpath(Path("run"));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path("run");
    }
    void Touch(const QString &name) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QVERIFY(test::WriteFile(Path(name), "not audio, only listed"));
    }
    // Sends a drag over the song list at `pos` (viewport coordinates) and, when it is taken,
    // the drop; returns whether the drag was accepted.
    bool Drop(TMainForm &form, const QStringList &paths, QPoint pos, bool urlsOnly = true);
    QStringList Relative(const QStringList &songs) const {
        QStringList names;
        for (const QString &song : songs)
            names << QDir(scene_->Folder()).relativeFilePath(song);
        return names;
    }

    std::unique_ptr<test::MainFormScene> scene_;
};

void MainFormDropTest::init() {
    scene_ = std::make_unique<test::MainFormScene>();
}

void MainFormDropTest::cleanup() {
    scene_.reset();
}

bool MainFormDropTest::Drop(TMainForm &form, const QStringList &paths, QPoint pos, bool urlsOnly) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << (path.contains(u':') ? QUrl(path) : QUrl::fromLocalFile(path));
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!urlsOnly) data.setText(paths.join(u'\n'));
    QWidget *target = form.lsbSource->viewport();
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

void MainFormDropTest::dropFolderFilesAndPlaylistAtTheMouse() {
    for (const char *name : {"album/10 Ten.mp3", "album/2 Two.mp3", "album/1 One.MP3", "album/cover.jpg",
                             "album/Bonus/1 Extra.mp2", "a.mpa", "b.mp3", "c.mp3", "d.mp3", "pl/x.mp3"})
        Touch(name);
    // A playlist with a relative line, a missing song and a full path, read as 取歌曲清單 reads it.
    QVERIFY(test::WriteFile(Path("pl/list.m3u"), "#EXTM3U\r\nx.mp3\r\nmissing.mp3\r\n" +
                                                     QFile::encodeName(Path("d.mp3")) + "\r\n"));
    auto form = MakeForm();
    QVERIFY(!form->btnToWav->isEnabled());

    // Onto the empty list: the folder in disc order, sub-folders after the songs they follow.
    QVERIFY(Drop(*form, {Path("album")}, QPoint(10, 10)));
    QCOMPARE(Relative(form->SongList()), QStringList({"album/1 One.MP3", "album/2 Two.mp3",
                                                      "album/10 Ten.mp3", "album/Bonus/1 Extra.mp2"}));
    QVERIFY(form->btnToWav->isEnabled() && form->btnSaveM3u->isEnabled() && form->btnSrcRandom->isEnabled());

    // Onto the upper half of the second entry: before it, in the order dropped; a text file and a
    // folder without songs add nothing.
    QDir().mkpath(Path("empty"));
    QRect second = form->lsbSource->visualItemRect(form->lsbSource->item(1));
    QVERIFY(Drop(*form,
                 {Path("b.mp3"), Path("album/cover.jpg"), Path("empty"), Path("pl/list.m3u"), Path("c.mp3")},
                 second.center() - QPoint(0, second.height() / 4)));
    QCOMPARE(Relative(form->SongList()),
             QStringList({"album/1 One.MP3", "b.mp3", "pl/x.mp3", "d.mp3", "c.mp3", "album/2 Two.mp3",
                          "album/10 Ten.mp3", "album/Bonus/1 Extra.mp2"}));
    // The playlist's summary, as after 取歌曲清單.
    QVERIFY2(form->pnlMsg->text().contains(QStringLiteral("自歌曲清單加入 2 首歌曲")),
             qPrintable(form->pnlMsg->text()));

    // Onto the lower half of the first entry: after it. Below the last entry: at the end.
    const QRect first = form->lsbSource->visualItemRect(form->lsbSource->item(0));
    QVERIFY(Drop(*form, {Path("a.mpa")}, first.center() + QPoint(0, first.height() / 4)));
    QCOMPARE(form->lsbSource->Song(1), Path("a.mpa"));
    QVERIFY(Drop(*form, {Path("c.mp3")}, QPoint(10, form->lsbSource->viewport()->height() - 2)));
    QCOMPARE(form->SongList().size(), 10);
    QCOMPARE(form->SongList().last(), Path("c.mp3"));
    QVERIFY(scene_->Boxes().Shown.isEmpty());
}

void MainFormDropTest::dropOfNothingUsableIsRefused() {
    Touch("a.mp3");
    auto form = MakeForm();
    // Text and remote addresses are not files; the drag is not taken and nothing changes.
    QVERIFY(!Drop(*form, {}, QPoint(5, 5), false));
    QVERIFY(!Drop(*form, {"https://example.org/a.mp3"}, QPoint(5, 5)));
    QCOMPARE(form->lsbSource->count(), 0);
    // A file that vanished between drag and drop is taken but adds nothing.
    QVERIFY(Drop(*form, {Path("gone.mp3")}, QPoint(5, 5)));
    QCOMPARE(form->lsbSource->count(), 0);
    QVERIFY(!form->btnToWav->isEnabled());
}

// Two real starts of the program: the first takes its arguments, the second hands its own to the
// first and ends; a socket left by a killed program does not stop the next start.
void MainFormDropTest::commandLineAndSecondStart() {
    const QString built = QStringLiteral(KESTREL_PROGRAM);
    if (!QFileInfo(built).isExecutable()) QSKIP("kestrel is not built");
    // A copy in a folder of its own keeps its settings file out of the build; the engine beside it
    // when there is one.
    const QString program = Path("prog/kestrel");
    QVERIFY(QFile::copy(built, program));
    if (test::EngineAvailable())
        QVERIFY(QFile::link(test::EngineFolder() + kEngineLibraryName, Path("prog/") + kEngineLibraryName));
    RuntimeFolder();
    Touch("music/2 b.mp3");
    Touch("music/10 a.mp3");
    Touch("one.mp3");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", Path("run"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", scene_->Folder());
    const auto start = [&](QProcess &process, const QStringList &arguments) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(scene_->Folder());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        QVERIFY(process.waitForStarted(5000));
    };
    const QString socketFile = Path(QStringLiteral("run/kestrel-%1.socket").arg(getuid()));

    QProcess first;
    start(first, {"one.mp3"});
    auto stopFirst = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketFile), kStartMs);

    // The second start ends at once, successfully, leaving the first one running.
    QProcess second;
    start(second, {"music", Path("one.mp3")});
    QVERIFY2(second.waitForFinished(kStartMs), "the second start opened a window of its own");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // Killed, the first leaves its socket file behind; the next start replaces it and is the
    // window a later start hands over to.
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFileInfo::exists(socketFile));
    QProcess third;
    start(third, {});
    auto stopThird = qScopeGuard([&] {
        third.kill();
        third.waitForFinished(5000);
    });
    // Listening, it replaced the dead socket rather than handing over to it and ending.
    QTRY_VERIFY_WITH_TIMEOUT(Listening(socketFile), kStartMs);
    QCOMPARE(third.state(), QProcess::Running);
    QProcess fourth;
    start(fourth, {"one.mp3"});
    QVERIFY2(fourth.waitForFinished(kStartMs), qPrintable(QString::fromLocal8Bit(third.readAll())));
    QCOMPARE(fourth.exitCode(), 0);
    QCOMPARE(third.state(), QProcess::Running);
}

// The real program started later, from another working folder, with relative names: the window
// that listens gets them as full paths and adds them, folders in natural order.
void MainFormDropTest::laterStartAddsToTheWindow() {
    const QString program = QStringLiteral(KESTREL_PROGRAM);
    if (!QFileInfo(program).isExecutable()) QSKIP("kestrel is not built");
    Touch("work/music/10 a.mp3");
    Touch("work/music/9 b.MP2");
    Touch("work/x.mp3");
    RuntimeFolder();
    auto form = MakeForm();
    intake::InstanceChannel channel;
    const QString socketPath = Path(QStringLiteral("run/kestrel-%1.socket").arg(getuid()));
    QVERIFY(channel.Listen(socketPath));
    connect(&channel, &intake::InstanceChannel::pathsReceived, form.get(),
            [&form](const QStringList &paths) { form->AddPaths(paths); });

    QProcess later;
    StartInWork(later, program, {"x.mp3", "music", "./music/../x.mp3", "nothing.mp3"});
    QVERIFY(later.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, kStartMs);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(Relative(form->SongList()),
             QStringList({"work/x.mp3", "work/music/9 b.MP2", "work/music/10 a.mp3", "work/x.mp3"}));
    QVERIFY(form->btnToWav->isEnabled());
}

// A socket another user listens on at the name (a folder that once let others in) is not told
// the start's paths: the start opens its window and takes the name.
void MainFormDropTest::anotherUsersSocketDoesNotTakeTheStart() {
    KESTREL_REQUIRE_ROOT();
    const QString program = QStringLiteral(KESTREL_PROGRAM);
    if (!QFileInfo(program).isExecutable()) QSKIP("kestrel is not built");
    Touch("x.mp3");
    const QString socketPath = RuntimeFolder() + QStringLiteral("/kestrel-%1.socket").arg(getuid());
    // The stranger reaches the folder: the scene's folder may be passed through, "run" written.
    QVERIFY(QFile::setPermissions(scene_->Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ExeGroup | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(Path("run"), QFileDevice::Permissions(0x7777)));
    const sockaddr_un address = test::AddressOf(socketPath);
    test::OtherUser other([&](int report) { test::ListenLikeAWindow(address, report); });
    QCOMPARE(other.Next(), 0);
    RuntimeFolder(); // closed again, the stranger's socket inside

    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", Path("run"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", scene_->Folder());
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(program, {Path("x.mp3")});
    QVERIFY(start.waitForStarted(5000));
    auto stop = qScopeGuard([&] {
        start.kill();
        start.waitForFinished(5000);
    });
    // The window's own socket replaces the stranger's; nothing but the probes reached it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath).ownerId() == getuid(), kStartMs);
    QCOMPARE(start.state(), QProcess::Running);
    QCOMPARE(other.Next(), 0);
}

// A Latin-1 name on a later start's command line (as a shell passes the bytes) reaches the
// window with its bytes, so the song can be read and converted.
void MainFormDropTest::laterStartHandsOverANameNotInUtf8() {
    const QString program = QStringLiteral(KESTREL_PROGRAM);
    if (!QFileInfo(program).isExecutable()) QSKIP("kestrel is not built");
    QDir().mkpath(Path("work"));
    const QByteArray name = QFile::encodeName(Path("work")) + "/caf\xE9.mp3";
    QVERIFY(std::fclose(std::fopen(name.constData(), "w")) == 0);
    auto form = MakeForm();
    intake::InstanceChannel channel;
    QVERIFY(channel.Listen(RuntimeFolder() + QStringLiteral("/kestrel-%1.socket").arg(getuid())));
    connect(&channel, &intake::InstanceChannel::pathsReceived, form.get(),
            [&form](const QStringList &paths) { form->AddPaths(paths); });

    QProcess later;
    StartInWork(later, "/bin/sh", {"-c", "exec \"$0\" \"$(printf 'caf\\351.mp3')\"", program});
    QVERIFY(later.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, kStartMs);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(form->SongList().size(), 1);
    QCOMPARE(NativePath(form->SongList()[0]), name);
    ::unlink(name.constData()); // QTemporaryDir passes over names that are not UTF-8
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    MainFormDropTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "main_form_drop_test.moc"
