// SPDX-License-Identifier: MIT
// What a drop or the command line adds (real files, folders and links), the natural order, and
// the hand-over of a later start's paths over a real local socket, against sockets and folders of
// another user (a child process that becomes "nobody"). Qt Core only, no display.
#include "intake/instance_channel.h"
#include "intake/song_intake.h"
#include "other_user.h"
#include "util/native_path.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrel::intake;
using kestrel::test::AddressOf;
using kestrel::test::ListenLikeAWindow;
using kestrel::test::OtherUser;
using kestrel::test::Report;

class SongIntakeTest : public QObject {
    Q_OBJECT
private slots:
    void kindsByExtension_data();
    void kindsByExtension();
    void naturalOrder();
    void collectFilesFoldersAndPlaylists();
    void folderLinkedIntoItselfIsSearchedOnce();
    void localPathsOfDroppedUrls();
    void namesNotInUtf8KeepTheirBytes();
    void handOverMessage();
    void handOverToTheListeningChannel();
    void deadSocketIsReplaced();
    void secondListenerIsRefused();
    void socketLiesInAFolderOfTheUsersOwn();
    void anotherUsersListenerIsToldNothing();
    void anotherUsersPathsAreRefused();

private:
    // Makes the parent folders first, since opening a file does not create them: "album/CD 10/1
    // z.mp3" needs two. The content is a single byte, so these tests depend on names alone.
    void Touch(const QString &path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
};

void SongIntakeTest::kindsByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("song");
    QTest::addColumn<bool>("playlist");
    QTest::newRow("mp3") << "a.mp3" << true << false;
    QTest::newRow("MP2") << "a.MP2" << true << false;
    QTest::newRow("Mp1") << "a b.Mp1" << true << false;
    // The dot in the folder name must not be taken for the start of the extension.
    QTest::newRow("mpa") << "/x/y.z/a.mpa" << true << false;
    QTest::newRow("m3u") << "list.M3U" << false << true;
    QTest::newRow("m3u8") << "list.m3u8" << false << true;
    QTest::newRow("wav") << "a.wav" << false << false;
    // Only the last extension counts, and in the next row a bare "mp3" without a dot has none.
    QTest::newRow("mp3 inside the name") << "a.mp3.txt" << false << false;
    QTest::newRow("no extension") << "mp3" << false << false;
}

void SongIntakeTest::kindsByExtension() {
    QFETCH(QString, name);
    QFETCH(bool, song);
    QFETCH(bool, playlist);
    QCOMPARE(IsMpegAudioFile(name), song);
    QCOMPARE(IsPlaylistFile(name), playlist);
}

void SongIntakeTest::naturalOrder() {
    // Digits compare as whole numbers and case is ignored: 2 comes before 10, and Track9 before
    // track10. A plain character sort would put "10 Ten" before "2 Two" and "Track9" before "b".
    QStringList names{"10 Ten.mp3", "2 Two.mp3", "1 One.mp3", "track10.mp3", "Track9.mp3", "b.mp3", "A.mp3"};
    SortNaturally(names);
    QCOMPARE(names, QStringList({"1 One.mp3", "2 Two.mp3", "10 Ten.mp3", "A.mp3", "b.mp3", "Track9.mp3",
                                 "track10.mp3"}));
}

void SongIntakeTest::collectFilesFoldersAndPlaylists() {
    QTemporaryDir dir;
    const QString album = dir.filePath("album");
    // Created out of order on purpose, so the expected order can't come from the order of
    // creation. The picture, the playlist and the hidden song must not turn up in the result.
    for (const char *name : {"10 ten.mp3", "2 two.MP3", "1 one.mp2", "cover.jpg", "album.m3u",
                             "CD 10/1 z.mp3", "CD 2/2 y.mpa", "CD 2/1 x.mp1", ".hidden.mp3"})
        Touch(album + "/" + name);
    Touch(dir.filePath("single.mp3"));
    Touch(dir.filePath("list.m3u8"));
    Touch(dir.filePath("notes.txt"));

    // Relative paths are taken against the working folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Six arguments give nine items: one song, six from the album, the playlist and the first song
    // again, while the missing file and the text file drop out silently. Arguments keep their
    // given order; inside the album its own songs come before those of its subfolders.
    const QList<Item> items =
        Collect({"single.mp3", dir.filePath("missing.mp3"), album + "/", dir.filePath("notes.txt"),
                 dir.filePath("list.m3u8"), dir.filePath("single.mp3")});
    QStringList seen;
    for (const Item &item : items)
        seen << QStringLiteral("%1 %2").arg(item.kind == Item::Song ? "song" : "list",
                                            QDir(dir.path()).relativeFilePath(item.path));
    // In an album folder only the songs count (its playlist would add them twice), in disc order;
    // a song given twice is added twice.
    QCOMPARE(seen, QStringList({"song single.mp3", "song album/1 one.mp2", "song album/2 two.MP3",
                                "song album/10 ten.mp3", "song album/CD 2/1 x.mp1", "song album/CD 2/2 y.mpa",
                                "song album/CD 10/1 z.mp3", "list list.m3u8", "song single.mp3"}));
    // The relative argument and the album's trailing slash must leave no trace: every path comes
    // out absolute and without doubled separators.
    for (const Item &item : items)
        QVERIFY2(QDir::isAbsolutePath(item.path) && item.path == QDir::cleanPath(item.path),
                 qPrintable(item.path));
}

void SongIntakeTest::folderLinkedIntoItselfIsSearchedOnce() {
    QTemporaryDir dir;
    Touch(dir.filePath("a/1.mp3"));
    Touch(dir.filePath("a/b/2.mp3"));
    // The link a/b/loop points back to a, so a search that followed it blindly would find
    // a/b/loop/1.mp3, a/b/loop/b/2.mp3 and so on.
    QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("a/b/loop")));
    const QList<Item> items = Collect({dir.filePath("a")});
    QCOMPARE(items.size(), 2);
    // The song is reported under its direct path, not one that passes through the link.
    QCOMPARE(items[1].path, dir.filePath("a/b/2.mp3"));
}

void SongIntakeTest::localPathsOfDroppedUrls() {
    QMimeData data;
    QVERIFY(!CarriesLocalFiles(&data));
    data.setText("/music/a.mp3");
    QVERIFY(!CarriesLocalFiles(&data)); // text is not a file
    data.setUrls({QUrl("https://example.org/a.mp3")});
    QVERIFY(!CarriesLocalFiles(&data));
    // One local file among the URLs is enough to accept the drop; LocalPaths then leaves out the
    // web address.
    data.setUrls({QUrl("https://example.org/a.mp3"), QUrl::fromLocalFile("/music/歌 1.mp3")});
    QVERIFY(CarriesLocalFiles(&data));
    QCOMPARE(LocalPaths(data.urls()), QStringList({"/music/歌 1.mp3"}));
}

// A Latin-1 name dropped (its URL percent-encodes the byte) and a Big5 one handed over by a later
// start reach the song list with their bytes, and a folder search finds them.
void SongIntakeTest::namesNotInUtf8KeepTheirBytes() {
    QTemporaryDir dir;
    const QByteArray latin = QFile::encodeName(dir.path()) + "/caf\xE9.mp3";
    const QByteArray big5 = QFile::encodeName(dir.path()) + "/\xAD\xB5\xBC\xD6/\xBA\x71.mp3";
    QVERIFY(::mkdir(big5.left(big5.lastIndexOf('/')).constData(), 0700) == 0);
    for (const QByteArray &name : {latin, big5})
        QVERIFY(std::fclose(std::fopen(name.constData(), "w")) == 0);

    const QStringList dropped = LocalPaths({QUrl::fromEncoded("file://" + latin.toPercentEncoding("/"))});
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(NativePath(dropped[0]), latin);
    QByteArray message = EncodeHandOver({PathFromNative(big5)});
    QStringList handed;
    bool malformed = false;
    QVERIFY(DecodeHandOver(message, handed, malformed));
    QCOMPARE(NativePath(handed.value(0)), big5);
    QStringList found;
    for (const Item &item : Collect({dir.path()}))
        found << QString::fromLatin1(NativePath(item.path).toHex());
    QCOMPARE(found, QStringList({QString::fromLatin1(latin.toHex()), QString::fromLatin1(big5.toHex())}));
    // QTemporaryDir passes over such names too: they go by their bytes.
    for (const QByteArray &name : {latin, big5})
        ::unlink(name.constData());
    ::rmdir(big5.left(big5.lastIndexOf('/')).constData());
}

void SongIntakeTest::handOverMessage() {
    // A line break inside a path and an empty path must both survive. QString treats null and
    // empty as equal, so the comparison below holds for the last entry.
    const QStringList paths{"/music/歌.mp3", "/with\nnewline.mp3", QString()};
    const QByteArray message = EncodeHandOver(paths);
    QStringList read;
    // Starts out true so that the first decode has to clear it itself.
    bool malformed = true;
    // Every proper beginning is incomplete, not malformed.
    for (int length = 0; length < message.size(); ++length) {
        QByteArray part = message.left(length);
        QVERIFY(!DecodeHandOver(part, read, malformed));
        QVERIFY(!malformed);
        // An incomplete message stays in the buffer untouched, so that a reader can append the
        // next bytes and try again.
        QCOMPARE(part.size(), length);
    }
    // Two messages back to back, as a stream may deliver them: each decode takes exactly one from
    // the front, and the buffer ends up empty.
    QByteArray two = message + EncodeHandOver({"/b.mp3"});
    QVERIFY(DecodeHandOver(two, read, malformed));
    QCOMPARE(read, paths);
    QVERIFY(DecodeHandOver(two, read, malformed));
    QCOMPARE(read, QStringList({"/b.mp3"}));
    QVERIFY(two.isEmpty());
    QByteArray foreign("GET / HTTP/1.1\r\n\r\n");
    QVERIFY(!DecodeHandOver(foreign, read, malformed));
    QVERIFY(malformed);
    // Counts and lengths that claim gigabytes are refused before anything is allocated for them.
    const QByteArray header = EncodeHandOver({}).left(8);
    // The four bytes after the header are the count of paths, highest byte first: 4294967280 here.
    QByteArray manyPaths = header + QByteArray("\xff\xff\xff\xf0", 4);
    QVERIFY(!DecodeHandOver(manyPaths, read, malformed));
    QVERIFY(malformed);
    // A count of one, then a path length of 4294967280 with only three bytes behind it. The size
    // 11 is given because the zero bytes would otherwise end the string, and the literal is split
    // because a, b and c would be read as further hex digits of the escape.
    QByteArray longPath = header + QByteArray("\0\0\0\1\xff\xff\xff\xf0"
                                              "abc",
                                              11);
    QVERIFY(!DecodeHandOver(longPath, read, malformed));
    QVERIFY(malformed);
}

void SongIntakeTest::handOverToTheListeningChannel() {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath("kestrel.socket");
    // With nobody listening yet, the result is NoWindow.
    QCOMPARE(HandOver(socketPath, {"/a.mp3"}, 1000), HandOverResult::NoWindow);
    InstanceChannel channel;
    QVERIFY2(channel.Listen(socketPath), qPrintable(channel.Error()));
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    // The later start waits for the answer; the window answers from its event loop.
    auto later = std::async(std::launch::async, [&] { return HandOver(socketPath, {"/a.mp3", "/b"}, 5000); });
    // Must come before later.get(): blocking this thread first would stop the channel from
    // answering the HandOver that is being waited for.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received[0][0].toStringList(), QStringList({"/a.mp3", "/b"}));
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(later.get(), HandOverResult::Delivered);
    // A stranger's bytes are refused without a signal, and the channel still serves.
    {
        QLocalSocket stranger;
        stranger.connectToServer(socketPath);
        QVERIFY(stranger.waitForConnected(1000));
        stranger.write(QByteArray(64, 'z'));
        // The channel closes the connection itself; this side only writes and waits.
        QTRY_VERIFY(stranger.state() == QLocalSocket::UnconnectedState);
    }
    // An empty list is still delivered and signalled. The count of two also proves that the
    // stranger's bytes raised no signal.
    auto again = std::async(std::launch::async, [&] { return HandOver(socketPath, {}, 5000); });
    QTRY_COMPARE(received.count(), 2);
    QTRY_VERIFY(again.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(again.get(), HandOverResult::Delivered);
}

void SongIntakeTest::deadSocketIsReplaced() {
    QTemporaryDir dir;
    const QByteArray socketPath = QFile::encodeName(dir.filePath("kestrel.socket"));
    // What a program killed while it listened leaves: a socket file nothing accepts on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
    // Binding creates the socket file, but without a listen call connections to it are refused.
    // Closing the descriptor does not remove the file.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(QFile::decodeName(socketPath)));

    // A leftover file counts as no window, just like a missing one.
    QCOMPARE(HandOver(QFile::decodeName(socketPath), {"/a.mp3"}, 1000), HandOverResult::NoWindow);
    InstanceChannel channel;
    QVERIFY2(channel.Listen(QFile::decodeName(socketPath)), qPrintable(channel.Error()));
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    auto later =
        std::async(std::launch::async, [&] { return HandOver(QFile::decodeName(socketPath), {"/a"}, 5000); });
    QTRY_COMPARE(received.count(), 1);
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(later.get(), HandOverResult::Delivered);
}

void SongIntakeTest::secondListenerIsRefused() {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath("kestrel.socket");
    InstanceChannel first;
    QVERIFY(first.Listen(socketPath));
    InstanceChannel second;
    // Unlike the dead socket above, this one has a live listener, so it must not be replaced.
    QVERIFY(!second.Listen(socketPath));
    // The first one still owns the name.
    QSignalSpy received(&first, &InstanceChannel::pathsReceived);
    auto later = std::async(std::launch::async, [&] { return HandOver(socketPath, {"/x"}, 5000); });
    QTRY_COMPARE(received.count(), 1);
    // Waits for the thread while the event loop still runs, because the future's destructor blocks
    // until HandOver returns.
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
}

namespace {

// A folder everyone may write in, as the temporary folder is.
bool OpenToAll(const QString &folder) {
    return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
}

mode_t ModeOf(const QString &path) {
    struct stat facts {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode : 0;
}

} // namespace

void SongIntakeTest::socketLiesInAFolderOfTheUsersOwn() {
    KESTREL_REQUIRE_ROOT();
    QTemporaryDir shared;
    QVERIFY(OpenToAll(shared.path()));
    const QByteArray oldTemporary = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    // A runtime folder open to others is passed over for the temporary folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    const QString own = shared.filePath(QStringLiteral("kestrel-0"));
    QCOMPARE(InstanceSocketPath(), own + "/kestrel.socket");
    QCOMPARE(ModeOf(own) & 07777, mode_t(0700));
    QVERIFY(QDir(own).removeRecursively());
    // The folder made first by another user, or a link put at its name, is not used.
    {
        const QByteArray name = QFile::encodeName(own);
        OtherUser other([&](int report) { Report(report, ::mkdir(name.constData(), 0777)); });
        QCOMPARE(other.Next(), 0);
    }
    QCOMPARE(InstanceSocketPath(), QString());
    QVERIFY(QDir(own).removeRecursively());
    QTemporaryDir mine;
    QVERIFY(QFile::link(mine.path(), own));
    QCOMPARE(InstanceSocketPath(), QString());
    // A private runtime folder is used as it is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mine.path()));
    QCOMPARE(InstanceSocketPath(), mine.filePath(QStringLiteral("kestrel-0.socket")));
    qputenv("TMPDIR", oldTemporary);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// Another user listening at the name (put there before the folder was private, or where the
// folder is shared) receives no path, not even the count, and the window takes the name over.
void SongIntakeTest::anotherUsersListenerIsToldNothing() {
    KESTREL_REQUIRE_ROOT();
    QTemporaryDir dir;
    QVERIFY(OpenToAll(dir.path()));
    const QString socketPath = dir.filePath("kestrel.socket");
    const sockaddr_un address = AddressOf(socketPath);
    OtherUser other([&](int report) { ListenLikeAWindow(address, report); });
    QCOMPARE(other.Next(), 0);
    QCOMPARE(HandOver(socketPath, {"/home/user/secret.mp3"}, 2000), HandOverResult::Foreign);
    QCOMPARE(other.Next(), 0);
    InstanceChannel channel;
    QVERIFY2(channel.Listen(socketPath), qPrintable(channel.Error()));
    QCOMPARE(other.Next(), 0); // the probe
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    auto later = std::async(std::launch::async, [&] { return HandOver(socketPath, {"/a.mp3"}, 5000); });
    QTRY_COMPARE(received.count(), 1);
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(later.get(), HandOverResult::Delivered);
}

// Were the socket file open to all, another user's paths would still not reach the window: the
// connection is closed unread and unanswered.
void SongIntakeTest::anotherUsersPathsAreRefused() {
    KESTREL_REQUIRE_ROOT();
    QTemporaryDir dir;
    QVERIFY(OpenToAll(dir.path()));
    const QString socketPath = dir.filePath("kestrel.socket");
    InstanceChannel channel;
    QVERIFY2(channel.Listen(socketPath), qPrintable(channel.Error()));
    QVERIFY(::chmod(QFile::encodeName(socketPath).constData(), 0777) == 0);
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    const sockaddr_un address = AddressOf(socketPath);
    const QByteArray message = EncodeHandOver({"/tmp/planted.mp3"});
    OtherUser other([&](int report) {
        const int caller = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(caller, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            Report(report, -2);
            return;
        }
        (void)!::write(caller, message.constData(), size_t(message.size()));
        char answer = 0;
        Report(report, ::read(caller, &answer, 1) == 1 ? answer : 0);
    });
    QCOMPARE(other.Next(), 0);
    QCOMPARE(received.count(), 0);
}

// Creates a QCoreApplication, whose event loop the sockets and QTRY macros rely on.
QTEST_GUILESS_MAIN(SongIntakeTest)
#include "song_intake_test.moc"
