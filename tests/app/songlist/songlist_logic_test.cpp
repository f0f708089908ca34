// SPDX-License-Identifier: MIT
// The plain logic behind the main window: song names and WAV names, the enabling rules, shuffling,
// and the playlist line formats, reading rules and encodings.
#include "kestrel_fixture.h"
#include "songlist/control_rules.h"
#include "songlist/engine_location.h"
#include "songlist/m3u_playlist.h"
#include "songlist/song_paths.h"
#include "songlist/song_shuffle.h"
#include "songlist/wav_failure.h"
#include "util/native_path.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;

// Feeds small inputs to the functions for song paths, WAV names, control states and playlists, and
// compares the results with fixed expectations. Qt Test runs a slot that has a `_data` partner
// once per table row, while the others build their input themselves. The class holds no fields,
// and slots that need files make their own temporary folder, so they do not depend on the order in
// which they run. The playlist tests go the whole way round: LineFor or ComposeLines makes the
// lines, Save writes them, and Load resolves them against real files. Checks that need chattr or a
// mounted tmpfs skip when these cannot be had.
class SongListLogicTest : public QObject {
    Q_OBJECT
private slots:
    void songPaths_data();
    void songPaths();
    void wavNames_data();
    void wavNames();
    void batchNamesStayDistinct();
    void enablingRules();
    void shuffleKeepsEverySong();
    void lineFormats_data();
    void lineFormats();
    void resolveLines_data();
    void resolveLines();
    void mp3Extension_data();
    void mp3Extension();
    void splitLines();
    void decodings();
    void loadTableOfLines();
    void loadSkipsCountedLines();
    void loadUnreadable();
    void eachFormatReadsBack_data();
    void eachFormatReadsBack();
    void saveWritesCrLfUtf8();
    void namesNotInUtf8ReadBack_data();
    void namesNotInUtf8ReadBack();
    void failedSaveKeepsEarlierPlaylist();
    void engineFromOwnFolderFirst();
    void wavFailureReasons();
    void unfinishedWavFilesOfThisProcess();
};

void SongListLogicTest::songPaths_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("entry");
    QTest::newRow("folder") << "/home/u/Music"
                            << "a.mp3"
                            << "/home/u/Music/a.mp3";
    // The folder already ends in a slash, so joining must add none: "/" and "a.mp3" give "/a.mp3",
    // not "//a.mp3". The next row holds the same rule for a longer folder.
    QTest::newRow("volume root: one slash") << "/"
                                            << "a.mp3"
                                            << "/a.mp3";
    QTest::newRow("trailing slash") << "/media/cd/"
                                    << "b.mp3"
                                    << "/media/cd/b.mp3";
}

void SongListLogicTest::songPaths() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QCOMPARE(JoinSongPath(folder, name), entry);
    // The name is taken from the table's entry and not from the joined result, so both functions
    // are held against the table rather than against each other.
    QCOMPARE(SongFileName(entry), name);
}

void SongListLogicTest::wavNames_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("song");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("wav");
    QTest::newRow("name of the song") << ""
                                      << "/m/Song A.MP3" << 1 << "/w/Song A.wav";
    // With an empty prefix the number plays no part: song 4 becomes "a.b.wav" with no 4 in it.
    QTest::newRow("only the last extension") << ""
                                             << "/m/a.b.mp3" << 4 << "/w/a.b.wav";
    QTest::newRow("no extension") << ""
                                  << "/m/noext" << 1 << "/w/noext.wav";
    // With a prefix the song's own name is dropped and its number is padded to two digits, so 1
    // gives "Track01" and 12 gives "Track12".
    QTest::newRow("prefix, first") << "Track"
                                   << "/m/x.mp3" << 1 << "/w/Track01.wav";
    QTest::newRow("prefix, 12th") << "Track"
                                  << "/m/x.mp3" << 12 << "/w/Track12.wav";
    QTest::newRow("prefix, 100th keeps its digits") << "Track"
                                                    << "/m/x.mp3" << 100 << "/w/Track100.wav";
}

void SongListLogicTest::wavNames() {
    QFETCH(QString, prefix);
    QFETCH(QString, song);
    QFETCH(int, number);
    QFETCH(QString, wav);
    QCOMPARE(WavFileName(QStringLiteral("/w/"), prefix, song, number), wav);
}

void SongListLogicTest::batchNamesStayDistinct() {
    const QStringList songs{"/x/a.mp3", "/y/a.mp3", "/z/a (2).mp3", "/q/a.mp3", "/x/b.mp3"};
    const BatchWavNames batch = AssignWavNames(songs, QStringLiteral("/w/"), QString());
    // "a (2).wav" is where the first song goes on after a change of sampling rate, so the third
    // song may not have it; the copies of "a" are numbered in brackets, never as the engine's parts.
    QCOMPARE(batch.names,
             QStringList({"/w/a.wav", "/w/a [2].wav", "/w/a (2) [2].wav", "/w/a [3].wav", "/w/b.wav"}));
    // The first "a" and "b" keep their own names. The second, third and fourth songs do not, and
    // each leaves an entry that tells the song and its new file.
    QCOMPARE(batch.renamed.size(), 3);
    QVERIFY(batch.renamed[0].contains("/y/a.mp3") && batch.renamed[0].contains("a [2].wav"));
    // Tries every part number up to kMostWavParts on every name, so that a song that goes on in
    // further parts cannot write over another song of the batch.
    for (const QString &name : batch.names)
        for (int part = 2; part <= kMostWavParts; ++part)
            QVERIFY2(!batch.names.contains(NumberedWavPart(name, part)), qPrintable(name));
    // A later song's own name is not given to an earlier copy: "a [2].wav" is asked for below.
    const BatchWavNames asked =
        AssignWavNames({"/x/a.mp3", "/y/a.mp3", "/z/a [2].mp3"}, QStringLiteral("/w/"), QString());
    // The second song would be "a [2].wav", but that is the third song's own name, so it moves on
    // to [3]. The names of the whole list must therefore be known before a copy is numbered.
    QCOMPARE(asked.names, QStringList({"/w/a.wav", "/w/a [3].wav", "/w/a [2].wav"}));

    const BatchWavNames numbered = AssignWavNames(songs, QStringLiteral("/w/"), QStringLiteral("T"));
    // With a prefix the names come from the position in the list, so the three songs called
    // "a.mp3" no longer clash and nothing counts as renamed.
    QCOMPARE(numbered.names.first(), QStringLiteral("/w/T01.wav"));
    QVERIFY(numbered.renamed.isEmpty());
}

void SongListLogicTest::enablingRules() {
    ControlStates c;
    // The braces hold the number of songs, how many are selected, and the selected row, with -1
    // for none. The rules change the same ControlStates in turn, so later checks build on what
    // earlier calls left.
    rules::SongsAdded(c, {2, 0, -1});
    QVERIFY(c.btnMpPlay && c.popAllGo && c.btnToWav && c.btnSrcAllSelect && c.btnSaveM3u);
    QVERIFY(!c.btnSrcRandom); // two songs: no shuffle
    rules::SongsAdded(c, {3, 0, -1});
    QVERIFY(c.btnSrcRandom);

    // Row 0 has nothing above it and row 2 of three has nothing below it, so one move button goes
    // off at either end.
    rules::SongListClicked(c, {3, 1, 0});
    QVERIFY(c.btnSrcDelete && c.popSelGo && !c.btnMoveUp && c.btnMoveDown);
    rules::SongListClicked(c, {3, 1, 2});
    QVERIFY(c.btnMoveUp && !c.btnMoveDown);
    // Selecting everything turns off both move buttons, including btnMoveUp, which the click on
    // row 2 had just turned on.
    rules::SongsAllSelected(c);
    QVERIFY(!c.btnMoveUp && !c.btnMoveDown && c.btnSrcNoSelect);

    ControlStates one;
    rules::SongsAdded(one, {1, 0, -1});
    rules::SongsAllSelected(one);
    QVERIFY(!one.btnMoveUp && !one.btnMoveDown);
    // Deleting the last song must take back what adding it had enabled.
    rules::SongsDeleted(one, {0, 0, -1});
    QVERIFY(!one.btnMpPlay && !one.btnToWav && !one.btnSaveM3u && !one.btnSrcAllSelect && !one.popSelGo);

    // A copy of c, which still has popSelGo on from the clicks above. That makes the next checks
    // telling: converting has to turn it off.
    ControlStates run = c;
    rules::SongConverting(run);
    QVERIFY(run.popStopGo && !run.btnMpPlay && !run.popAllGo && !run.popSelGo);
    // Stopping goes by the selection, here none, so popSelGo stays off. QueueFinished below turns
    // it on without being told of any selection.
    rules::RunnerStopped(run, {3, 0, -1});
    QVERIFY(!run.popSelGo && run.popAllGo && run.btnMpPlay && !run.popStopGo);
    rules::SongConverting(run);
    rules::QueueFinished(run);
    QVERIFY(run.popSelGo); // finishing enables it whatever is selected
    rules::SongPlaying(run);
    QVERIFY(run.btnMpStop && !run.btnMpPlay);
    rules::QueueFinished(run);
    QVERIFY(!run.btnMpStop && run.btnMpPlay);

    ControlStates files;
    // None of five files is selected: selecting all is possible, but there is nothing to add or to
    // deselect. With no files at all, selecting all goes off too.
    rules::FileListChanged(files, 0, 5);
    QVERIFY(!files.btnFileToSrc && !files.btnFileNoSelect && files.btnFileAllSelect);
    rules::FileListChanged(files, 0, 0);
    QVERIFY(!files.btnFileAllSelect);
}

void SongListLogicTest::shuffleKeepsEverySong() {
    QStringList songs;
    for (int i = 0; i < 30; ++i)
        songs << QStringLiteral("/m/%1.mp3").arg(i);
    // A fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 generator(7);
    QStringList shuffled = songs;
    ShuffleSongs(shuffled, generator);
    // With 30 songs a fair shuffle leaves the order unchanged once in 30! cases, so equality here
    // means that nothing was shuffled.
    QVERIFY(shuffled != songs);
    QStringList sorted = shuffled;
    // Sorting both lists takes the order out of the comparison, so a lost or doubled song shows
    // up. The sort is by text, with "10" before "2", which does no harm as both sides are sorted
    // alike.
    std::sort(sorted.begin(), sorted.end());
    QStringList expected = songs;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sorted, expected);

    // Every song reaches the first place now and then (the first position is swapped like the rest).
    QSet<QString> firsts;
    // The generator runs on without a new seed, so the rounds differ. For a fair shuffle the
    // chance that one of three songs is not first in 400 rounds is about 3 × (2/3)^400,
    // practically zero.
    for (int round = 0; round < 400; ++round) {
        QStringList three{"a", "b", "c"};
        ShuffleSongs(three, generator);
        firsts.insert(three.first());
    }
    QCOMPARE(firsts.size(), 3);
}

void SongListLogicTest::lineFormats_data() {
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("line");
    const QString song = "/media/e/Music/Album/Song.mp3";
    QTest::newRow("0: name") << song << "/media/e" << 0 << "Song.mp3";
    QTest::newRow("1: one folder") << song << "/media/e" << 1 << "Album/Song.mp3";
    QTest::newRow("2: below the volume's root") << song << "/media/e" << 2 << "Music/Album/Song.mp3";
    QTest::newRow("3: full path") << song << "/media/e" << 3 << song;
    // A song directly in the volume's root gets no folder in front: "e" is the name of the mount
    // point and not a folder on the volume, so "e/Song.mp3" would lead nowhere from there.
    QTest::newRow("1: song in a volume's root") << "/media/e/Song.mp3"
                                                << "/media/e" << 1 << "Song.mp3";
    QTest::newRow("1: song in /") << "/Song.mp3"
                                  << "/" << 1 << "Song.mp3";
    // Here the root is a single slash, so just that slash is cut and the line begins with "home".
    QTest::newRow("2: on the root volume") << "/home/u/歌曲.mp3"
                                           << "/" << 2 << "home/u/歌曲.mp3";
}

void SongListLogicTest::lineFormats() {
    QFETCH(QString, song);
    QFETCH(QString, root);
    QFETCH(int, format);
    QFETCH(QString, line);
    QCOMPARE(m3u::LineFor(song, format, root), line);
}

void SongListLogicTest::resolveLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("resolved");
    // A leading slash marks a full path, which is taken as it is. The other lines that name a song
    // are put below the folder given to ResolveLine.
    QTest::newRow("full path") << "/abs/a.mp3"
                               << "/abs/a.mp3";
    QTest::newRow("relative") << "a.mp3"
                              << "/lists/a.mp3";
    QTest::newRow("relative folder") << "Album/b.mp3"
                                     << "/lists/Album/b.mp3";
    QTest::newRow("backslashes") << "Album\\b.mp3"
                                 << "/lists/Album/b.mp3";
    // The drive has no counterpart here, so "E:\" is cut, the backslashes become slashes, and the
    // rest is looked for below the playlist's folder: "/lists/" and "Music/Song.mp3".
    QTest::newRow("drive letter") << "E:\\Music\\Song.mp3"
                                  << "/lists/Music/Song.mp3";
    QTest::newRow("drive letter, forward") << "e:/Song.mp3"
                                           << "/lists/Song.mp3";
    // Unlike a leading slash, a leading backslash does not make a full path. It is cut like the
    // drive letter.
    QTest::newRow("backslash at the start") << "\\Song.mp3"
                                            << "/lists/Song.mp3";
    // Blanks may belong to a file name, so trimming the line would make such a song impossible to
    // find.
    QTest::newRow("blanks kept") << " a.mp3 "
                                 << "/lists/ a.mp3 ";
    // An empty result means that the line names no song. Blank lines and lines beginning with #
    // share it.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("header") << "#EXTM3U"
                            << "";
    QTest::newRow("extended info") << "#EXTINF:123,Artist - Title"
                                   << "";
}

void SongListLogicTest::resolveLines() {
    QFETCH(QString, line);
    QFETCH(QString, resolved);
    QCOMPARE(m3u::ResolveLine(line, QStringLiteral("/lists/")), resolved);
}

void SongListLogicTest::mp3Extension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mp3");
    QTest::newRow("lower") << "/a/song.mp3" << true;
    QTest::newRow("upper") << "/a/song.MP3" << true;
    QTest::newRow("mixed") << "/a/song.Mp3" << true;
    QTest::newRow("layer 2") << "/a/song.mp2" << false;
    QTest::newRow("wav") << "/a/song.wav" << false;
    // The extension is looked for in the last part of the path, so ".mp3" in a folder's name does
    // not count.
    QTest::newRow("dot in a folder") << "/a.mp3/song" << false;
    // Since blanks are kept as part of the name, this extension is ".mp3 " and does not match.
    QTest::newRow("trailing blank") << "/a/song.mp3 " << false;
}

void SongListLogicTest::mp3Extension() {
    QFETCH(QString, name);
    QFETCH(bool, mp3);
    QCOMPARE(m3u::HasMp3Extension(name), mp3);
}

void SongListLogicTest::splitLines() {
    // A carriage return with a line feed is one line end, and either of them alone is one too.
    // Counting the pair twice would put an empty line between "a" and "b".
    QCOMPARE(m3u::SplitLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the line end after "b" closes that line and does
    // not open a fourth one.
    QCOMPARE(m3u::SplitLines("a\r\n\r\nb\r\n"), QStringList({"a", "", "b"}));
    QCOMPARE(m3u::SplitLines(""), QStringList());
}

void SongListLogicTest::decodings() {
    const QString song = QStringLiteral("歌曲.mp3");
    // Bytes that are valid UTF-8 are read as UTF-8 although the code page given is Big5. A byte
    // order mark, as in the next check, is taken off.
    QCOMPARE(m3u::DecodePlaylist(song.toUtf8(), "BIG5"), song);
    QCOMPARE(m3u::DecodePlaylist("\xEF\xBB\xBF" + song.toUtf8(), "BIG5"), song);
    // The byte BA cannot start a UTF-8 character, so the code page decides: BA 71 is 歌 and A6 B1
    // is 曲.
    QCOMPARE(m3u::DecodePlaylist("\xBA\x71\xA6\xB1.mp3", "BIG5"), song);
    // A byte that the code page cannot decode is shown, not dropped.
    QCOMPARE(m3u::DecodePlaylist("\xBA\x71\xFF.mp3", "BIG5"), QStringLiteral("歌\uFFFD.mp3"));
}

void SongListLogicTest::loadTableOfLines() {
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    QDir(base).mkpath("Album");
    for (const char *name : {"a.mp3", "Album/b.MP3", "歌曲.mp3", " c.mp3", "x.mp2", "d.Mp3"})
        QVERIFY(test::WriteFile(base + QString::fromUtf8(name), "not audio, only a name"));
    // Twelve lines with all three kinds of line end. The two # lines and the blank one give
    // nothing and are not counted, seven give songs and two are skipped. Both spellings of
    // Album/b.MP3 lead to the same file, and repeated songs stay in the list in playlist order.
    const QString lines = QStringLiteral("#EXTM3U\r\n"
                                         "#EXTINF:1,first\r\n"
                                         "a.mp3\r\n"
                                         "\r\n"
                                         "Album\\b.MP3\n"
                                         "E:\\Album\\b.MP3\r"
                                         "%1/歌曲.mp3\r\n"
                                         " c.mp3\r\n"
                                         "x.mp2\r\n"
                                         "missing.mp3\r\n"
                                         "d.Mp3\r\n"
                                         "a.mp3\r\n")
                              .arg(dir.path());
    QVERIFY(test::WriteFile(base + "list.m3u", lines.toUtf8()));
    // The relative lines are found beside the playlist, although "/nowhere" is passed as well.
    const m3u::LoadResult result = m3u::Load(base + "list.m3u", "/nowhere", "BIG5");
    QVERIFY(result.readable);
    QCOMPARE(result.songs, QStringList({base + "a.mp3", base + "Album/b.MP3", base + "Album/b.MP3",
                                        base + "歌曲.mp3", base + " c.mp3", base + "d.Mp3", base + "a.mp3"}));
    QCOMPARE(result.skipped, 2); // x.mp2 and missing.mp3
}

void SongListLogicTest::loadSkipsCountedLines() {
    QTemporaryDir dir;
    QVERIFY(test::WriteFile(dir.filePath("song.wav"), "x"));
    QVERIFY(test::WriteFile(dir.filePath("list.m3u8"), "song.wav\nnone.mp3\n/no/where.mp3\n\n"));
    const m3u::LoadResult result = m3u::Load(dir.filePath("list.m3u8"), QString(), "BIG5");
    QVERIFY(result.songs.isEmpty());
    // One line for each reason: a file that exists but is no .mp3, a missing relative name and a
    // missing full path. The blank line at the end is not counted.
    QCOMPARE(result.skipped, 3);

    // Big5 playlist with a Big5 file name in the locale's encoding on disk.
    QVERIFY(test::WriteFile(dir.filePath("歌曲.mp3"), "x"));
    QVERIFY(test::WriteFile(dir.filePath("big5.m3u"), "\xBA\x71\xA6\xB1.mp3\r\n"));
    // The line is decoded to text first, and that text matches the name on disk, which is in
    // UTF-8. namesNotInUtf8ReadBack has the other case, where the name on disk is the Big5 bytes
    // themselves.
    QCOMPARE(m3u::Load(dir.filePath("big5.m3u"), QString(), "BIG5").songs,
             QStringList({dir.filePath("歌曲.mp3")}));
}

void SongListLogicTest::loadUnreadable() {
    const m3u::LoadResult result = m3u::Load("/no/such/folder/list.m3u", QString(), "BIG5");
    // An empty song list alone does not tell a failure, because a playlist whose lines were all
    // skipped gives one too. The readable flag and the error text do.
    QVERIFY(!result.readable);
    QVERIFY(!result.error.isEmpty());
}

void SongListLogicTest::eachFormatReadsBack_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("fromOwnFolder"); // else one folder above
    QTest::addColumn<bool>("restored");
    // Songs lie in <tmp>/CD/Album/; the playlist in <tmp>/CD/Album/ or in <tmp>/CD/.
    QTest::newRow("0 beside the songs") << 0 << true << true;
    // The line is just "one.mp3", which is looked for in CD/ while the song lies in CD/Album/.
    QTest::newRow("0 one folder above") << 0 << false << false;
    // The line "Album/one.mp3" read from inside CD/Album/ leads to CD/Album/Album/one.mp3, which
    // does not exist. Format 2 beside the songs fails in the same way.
    QTest::newRow("1 beside the songs") << 1 << true << false;
    QTest::newRow("1 one folder above") << 1 << false << true;
    // Format 2 with <tmp>/CD standing for the root of the disc that holds the songs.
    QTest::newRow("2 at the volume's root") << 2 << false << true;
    QTest::newRow("2 beside the songs") << 2 << true << false;
    // A full path does not depend on where the playlist lies.
    QTest::newRow("3 beside the songs") << 3 << true << true;
    QTest::newRow("3 one folder above") << 3 << false << true;
}

void SongListLogicTest::eachFormatReadsBack() {
    QFETCH(int, format);
    QFETCH(bool, fromOwnFolder);
    QFETCH(bool, restored);
    QTemporaryDir dir;
    const QString album = dir.path() + "/CD/Album/";
    QVERIFY(QDir().mkpath(album));
    const QStringList songs{album + "one.mp3", album + "二.mp3"};
    for (const QString &song : songs)
        QVERIFY(test::WriteFile(song, "x"));
    QStringList lines;
    for (const QString &song : songs)
        lines << m3u::LineFor(song, format, dir.path() + "/CD");
    const QString playlist = (fromOwnFolder ? album : dir.path() + "/CD/") + "list.m3u";
    QCOMPARE(m3u::Save(playlist, lines), QString());
    const m3u::LoadResult result = m3u::Load(playlist, QString(), "BIG5");
    // Rows that are not restored must fail completely: no song is found and both lines count as
    // skipped, so a half-read list fails the test as well.
    QCOMPARE(result.songs == songs, restored);
    QCOMPARE(result.skipped, restored ? 0 : 2);
}

void SongListLogicTest::saveWritesCrLfUtf8() {
    QTemporaryDir dir;
    const QString playlist = dir.filePath("list.m3u");
    // The earlier file is longer than the new one, so old bytes left behind the new lines would
    // show in the comparison.
    QVERIFY(test::WriteFile(playlist, "old contents that are longer than the new ones\r\n"));
    // Save returns an empty string on success and the error text on failure.
    QCOMPARE(m3u::Save(playlist, {"/a/歌.mp3", "b.mp3"}), QString());
    QCOMPARE(test::ReadFile(playlist), QStringLiteral("/a/歌.mp3\r\nb.mp3\r\n").toUtf8());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"list.m3u"})); // no temporary left
}

// A file by the bytes of its name (QFile would pass a name that is not UTF-8 through text).
static bool WriteNative(const QByteArray &path, const QByteArray &bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The file is closed first, so the descriptor is released even after a short write. A failed
    // close counts as a failure, since some write errors are reported only there.
    return ::close(fd) == 0 && written;
}

static QByteArray ReadNative(const QByteArray &path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives the same empty result as an empty file. The caller looks
    // for names in the bytes, so its checks fail in either case.
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

void SongListLogicTest::namesNotInUtf8ReadBack_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("inSubFolder"); // one song more, in a folder named in Big5 ("歌")
    // No song in the subfolder here: its name is also "caf\xE9.mp3", so a line without a folder
    // would lead to the song beside the playlist instead.
    QTest::newRow("file name") << int(m3u::FileNameOnly) << false << false;
    QTest::newRow("full path, extended") << int(m3u::FullPath) << true << true;
    QTest::newRow("relative to the playlist") << int(m3u::RelativeToPlaylist) << false << true;
}

// Songs named in Big5 ("音樂") and Latin-1 ("café") bytes: a playlist line holds each name's own
// bytes and reads back to the same file; an extended line's title is text, the bytes shown as
// replacement characters.
void SongListLogicTest::namesNotInUtf8ReadBack() {
    QFETCH(int, format);
    QFETCH(bool, extended);
    QFETCH(bool, inSubFolder);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The folder's name is not valid UTF-8, so it is made from its bytes with mkdir and not
    // through QDir.
    QCOMPARE(::mkdir((folder + "/\xBA\x71").constData(), 0700), 0);
    QList<QByteArray> names{"\xAD\xB5\xBC\xD6.mp3", "caf\xE9.mp3", "plain.mp3"};
    if (inSubFolder) names << "\xBA\x71/caf\xE9.mp3";
    QStringList songs;
    for (const QByteArray &name : names) {
        QVERIFY(WriteNative(folder + "/" + name, "x"));
        songs << PathFromNative(folder + "/" + name);
    }
    const QString playlist = dir.filePath("list.m3u");
    m3u::SaveOptions options;
    options.lineFormat = format;
    options.extended = extended;
    const m3u::PlaylistLines composed = m3u::ComposeLines(
        songs, options, playlist, [](const QString &song) { return m3u::InspectSong(song, "BIG5"); });
    // Names that are not UTF-8 must not cause a song to be left out of the playlist.
    QVERIFY(composed.leftOut.isEmpty());
    QCOMPARE(m3u::Save(playlist, composed.lines), QString());
    const QByteArray bytes = ReadNative(QFile::encodeName(playlist));
    // The name is looked for together with its line end, which fits both a bare name and a full
    // path ending in that name.
    for (const QByteArray &name : names)
        QVERIFY2(bytes.contains(name + "\r\n"), bytes.constData());
    // The first name has four bytes before ".mp3", none of them valid UTF-8, hence four
    // replacement characters. The length is -1 because the file holds a single "x" and no audio.
    if (extended)
        QVERIFY2(bytes.contains(QStringLiteral("#EXTINF:-1,\uFFFD\uFFFD\uFFFD\uFFFD\r\n").toUtf8()),
                 bytes.constData());
    const m3u::LoadResult loaded = m3u::Load(playlist, QString(), "BIG5");
    QCOMPARE(loaded.songs, songs);
    QCOMPARE(loaded.skipped, 0);

    // A playlist of an older program, in Big5 text, naming a file whose name on disk is those
    // Big5 bytes ("歌曲"): found by its bytes.
    QVERIFY(WriteNative(folder + "/\xBA\x71\xA6\xB1.mp3", "x"));
    QVERIFY(WriteNative(folder + "/old.m3u", "\xBA\x71\xA6\xB1.mp3\r\n"));
    QCOMPARE(m3u::Load(dir.filePath("old.m3u"), QString(), "BIG5").songs,
             QStringList({PathFromNative(folder + "/\xBA\x71\xA6\xB1.mp3")}));
    // QTemporaryDir passes over names that are not UTF-8: they go by their bytes.
    for (const QByteArray &name : names + QList<QByteArray>{"\xBA\x71\xA6\xB1.mp3"})
        ::unlink((folder + "/" + name).constData());
    ::rmdir((folder + "/\xBA\x71").constData());
}

void SongListLogicTest::failedSaveKeepsEarlierPlaylist() {
    if (QStandardPaths::findExecutable("chattr").isEmpty()) QSKIP("chattr is not installed");
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString playlist = folder + "/list.m3u";
    QVERIFY(test::WriteFile(playlist, "keep.mp3\r\n"));
    // An immutable folder refuses new files even to the superuser.
    if (QProcess::execute("chattr", {"+i", folder}) != 0)
        QSKIP("the file system cannot make a folder immutable");
    // Writing into the existing list.m3u would still work in an immutable folder, so the error
    // expected here shows that Save needs to make a new file. The result is kept and checked
    // later, after the folder is unlocked.
    const QString error = m3u::Save(playlist, {"new.mp3"});
    // This must come before the checks: a failing QVERIFY leaves the function at once, and the
    // temporary folder could not be removed while the flag is set.
    QProcess::execute("chattr", {"-i", folder});
    QVERIFY(!error.isEmpty());
    QCOMPARE(test::ReadFile(playlist), QByteArray("keep.mp3\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"list.m3u"}));
}

void SongListLogicTest::engineFromOwnFolderFirst() {
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString lib = QDir::cleanPath(bin + "/" + RelativeLibraryFolder());
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(lib));
    QCOMPARE(FindEngineFolder(bin), QString()); // nowhere: the system's loader searches
    // The file holds just an "x", so what counts is that it exists under this name, not that it
    // can be loaded.
    QVERIFY(test::WriteFile(lib + "/libquiver2.so.1", "x"));
    QCOMPARE(FindEngineFolder(bin), lib + "/");
    QVERIFY(test::WriteFile(bin + "/libquiver2.so.1", "x"));
    // The copy in lib is still there, so this shows that the program's own folder wins and not
    // merely that it is searched.
    QCOMPARE(FindEngineFolder(bin), bin + "/");
}

// The reason read from real folders and file systems after a WAV file could not be written.
void SongListLogicTest::wavFailureReasons() {
    QTemporaryDir dir;
    const qint64 song = WavBytesNeeded(3000, 44100, 2);
    // 3000 ms at 44100 Hz are 132300 frames of 4 bytes (two channels of 16 bits), and with the 44
    // bytes of the WAV header that makes 529244.
    QCOMPARE(song, 3 * 44100 * 4 + 44);
    QCOMPARE(DiagnoseWavFailure(dir.filePath("a.wav"), song), 0); // room enough: no reason found
    QCOMPARE(DiagnoseWavFailure(dir.filePath("gone/a.wav"), song), ENOENT);
    QVERIFY(test::WriteFile(dir.filePath("file"), "x"));
    // "file" is a plain file used as a folder, which is told apart from a folder that does not
    // exist.
    QCOMPARE(DiagnoseWavFailure(dir.filePath("file/a.wav"), song), ENOTDIR);
    QVERIFY(QDir(dir.path()).mkdir("taken.wav"));
    QCOMPARE(DiagnoseWavFailure(dir.filePath("taken.wav"), song), EISDIR);
    QVERIFY(!FailureEndsBatch(EISDIR)); // another song's name is free

    struct rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Less than the 529244 bytes of the song. Just the soft limit is lowered, so the process may
    // raise it again without special rights.
    small.rlim_cur = 100000;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which is the reason to be found.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int limited = DiagnoseWavFailure(dir.filePath("a.wav"), song);
    // Limit and signal are put back before the result is compared. A failing QCOMPARE returns at
    // once and would leave the later tests under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(limited, EFBIG);
    QVERIFY(!FailureEndsBatch(EFBIG) && !FailureEndsBatch(0));

    const QString full = dir.filePath("full");
    test::SmallFileSystem disk(full, 256 * 1024);
    if (!disk.Mounted()) QSKIP("a tmpfs cannot be mounted here (needs root)");
    QCOMPARE(DiagnoseWavFailure(full + "/a.wav", 100 * 1024), 0);
    QCOMPARE(DiagnoseWavFailure(full + "/a.wav", song), ENOSPC); // 530 kB do not fit in 256 kB
    // These two end the batch, whereas a name taken by a folder or a file that is too large does
    // not.
    QVERIFY(FailureEndsBatch(ENOSPC) && FailureEndsBatch(ENOENT));
    QCOMPARE(WavFailureReason(ENOSPC), QStringLiteral("磁碟已滿"));
    QCOMPARE(WavFailureReason(ENOENT), QStringLiteral("資料夾不存在"));

    const QString noInodes = dir.filePath("inodes");
    // The limit is on the number of files here. The space stays nearly free, so a check of free
    // bytes alone would find no reason.
    test::SmallFileSystem few(noInodes, 256 * 1024, "nr_inodes=2");
    QVERIFY(few.Mounted());
    int made = 0;
    // Makes files until one fails. The bound of 8 ends the loop if the limit has no effect, and
    // the check after it then fails.
    while (made < 8 && test::WriteFile(noInodes + QStringLiteral("/%1").arg(made), "x"))
        ++made;
    QVERIFY(made < 8);
    QCOMPARE(DiagnoseWavFailure(noInodes + "/a.wav", 1000), ENOSPC); // no file can be made

    const QString readOnly = dir.filePath("ro");
    test::SmallFileSystem locked(readOnly, 256 * 1024, "ro");
    QVERIFY(locked.Mounted());
    QCOMPARE(DiagnoseWavFailure(readOnly + "/a.wav", 1000), EROFS);
}

void SongListLogicTest::unfinishedWavFilesOfThisProcess() {
    QTemporaryDir dir;
    const QString pid = QString::number(getpid());
    // The names are a dot, the WAV name, this process's number, perhaps "-2" or the like, and
    // ".part". Numbered parts such as "a (12).wav" belong to the song as well.
    const QStringList ours = {".a.wav." + pid + ".part", ".a.wav." + pid + "-2.part",
                              ".a (2).wav." + pid + ".part", ".a (12).wav." + pid + "-3.part"};
    // Each name misses in one point: a finished file, another process's number, a longer song
    // name, no ".part", brackets without a number, and another song.
    const QStringList others = {"a.wav",
                                ".a.wav.1.part",
                                ".ab.wav." + pid + ".part",
                                ".a.wav." + pid,
                                ".a (x).wav." + pid + ".part",
                                ".b.wav." + pid + ".part"};
    for (const QString &name : ours + others)
        QVERIFY(test::WriteFile(dir.filePath(name), "x"));
    QStringList found = UnfinishedWavFiles(dir.filePath("a.wav"));
    // Both lists are sorted because the order in which the files are found does not matter.
    found.sort();
    QStringList expected;
    for (const QString &name : ours)
        expected << dir.filePath(name);
    expected.sort();
    QCOMPARE(found, expected);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(SongListLogicTest)
#include "songlist_logic_test.moc"
