// SPDX-License-Identifier: MIT
// The path functions on POSIX paths.
#include "util/xfunc1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the path helpers against fixed strings and against real folders made in temporary
// directories. The pure string functions are table-driven: a slot ending in _data fills rows and
// its partner runs once for each row. The folder checks build their own files, folders and links,
// then look at both the returned answer and what is left on disk. The config folder test changes
// the process environment and puts an earlier value back, while the volume test relies only on the
// root being mounted.
class XFunc1Test : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds this slot by its _data suffix and runs it before stripBackslash. The column
    // names and types here must match the QFETCH lines there, or the fetch fails at run time.
    void stripBackslash_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder with separator") << "/home/data/"
                                               << "/home/data";
        QTest::newRow("folder without separator") << "/home/data"
                                                  << "/home/data";
        QTest::newRow("only one separator goes") << "/home/data//"
                                                 << "/home/data/";
        // The root gets no special treatment: "/" becomes an empty string, so a caller can't take
        // the result for a usable folder without checking.
        QTest::newRow("root loses its separator") << "/"
                                                  << "";
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("relative") << "wav/"
                                  << "wav";
    }
    void stripBackslash() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(StripBackslash(path), expected);
    }

    void joinPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The separator is added only where the folder lacks one, so the root gives "/a.ini" and
        // not "//a.ini".
        QTest::newRow("root") << "/"
                              << "a.ini"
                              << "/a.ini";
        QTest::newRow("folder without separator") << "/opt/prog"
                                                  << "a.ini"
                                                  << "/opt/prog/a.ini";
        QTest::newRow("folder with separator") << "/opt/prog/"
                                               << "a.ini"
                                               << "/opt/prog/a.ini";
    }
    void joinPath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(JoinPath(folder, name), expected);
    }

    void zeroPadded_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one digit") << 2 << "7"
                                   << "07";
        QTest::newRow("fits exactly") << 2 << "12"
                                      << "12";
        // The width is a minimum: "100" at width 2 is not cut, while "7" gets one zero and an
        // empty text at width 3 becomes all zeros.
        QTest::newRow("longer keeps every digit") << 2 << "100"
                                                  << "100";
        QTest::newRow("empty text") << 3 << ""
                                    << "000";
        QTest::newRow("zero width") << 0 << "5"
                                    << "5";
    }
    void zeroPadded() {
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ZeroPadded(width, text), expected);
    }

    void folderExists() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString folder = temp.path() + "/Wav";
        QVERIFY(QDir().mkpath(folder));
        QFile file(temp.path() + "/file.txt");
        // Opening for writing creates the file, so the refusal further down comes from its being a
        // plain file and not from its absence.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QVERIFY(FolderExists("/"));
        QVERIFY(FolderExists(folder));
        // A trailing separator must not change the answer, since folders are passed in both forms.
        QVERIFY(FolderExists(folder + "/"));
        QVERIFY(!FolderExists(temp.path() + "/file.txt"));
        QVERIFY(!FolderExists(temp.path() + "/missing"));
        QVERIFY(!FolderExists(QString()));
    }

    void folderWritable() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QVERIFY(FolderWritable(temp.path()));
        QVERIFY(FolderWritable(temp.path() + "/"));
        // The probe is gone afterwards, and an earlier probe file is replaced, not kept.
        QVERIFY(!QFile::exists(temp.path() + "/" + kWritableProbeName));
        // Leaves a file under the probe's own name, as an interrupted earlier check would. The
        // folder must still count as writable and the leftover must be gone afterwards.
        QFile stale(temp.path() + "/" + kWritableProbeName);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        stale.close();
        QVERIFY(FolderWritable(temp.path()));
        QVERIFY(!QFile::exists(temp.path() + "/" + kWritableProbeName));

        QVERIFY(!FolderWritable(temp.path() + "/missing"));
        // Root may write anywhere, but not into a read-only file system, nor where the probe's
        // name is taken by a folder.
        QVERIFY(!FolderWritable("/proc"));
        // A folder holding the probe's name makes the check fail even for root, which ordinary
        // permission bits would not stop.
        const QString blocked = temp.path() + "/blocked";
        QVERIFY(QDir().mkpath(blocked + "/" + kWritableProbeName));
        QVERIFY(!FolderWritable(blocked));
        // The obstacle must survive: the check may not clear its way by deleting a folder.
        QVERIFY(QFileInfo(blocked + "/" + kWritableProbeName).isDir());

        // A link of the probe's name planted in the folder must not truncate what it points to.
        const QString planted = temp.path() + "/planted";
        QVERIFY(QDir().mkpath(planted));
        QFile precious(temp.path() + "/precious.txt");
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("keep me");
        precious.close();
        QVERIFY(QFile::link(precious.fileName(), planted + "/" + kWritableProbeName));
        QVERIFY(!FolderWritable(planted));
        QVERIFY(precious.open(QIODevice::ReadOnly));
        // Reading the target back proves the refusal came before any write; an open that followed
        // the link and truncated would leave it empty.
        QCOMPARE(precious.readAll(), QByteArray("keep me"));
        // isSymLink looks at the link itself, so this shows that the link was left in place and
        // not replaced by a probe file.
        QVERIFY(QFileInfo(planted + "/" + kWritableProbeName).isSymLink());
    }

    // The result ends in exactly one separator whether or not the variable does. A relative value
    // is ignored, as the XDG rules demand, and gives the same .config fallback under the home
    // folder as an unset variable.
    void windowsFolderIsTheConfigFolder() {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/srv/config");
        QCOMPARE(WindowsFolder(), QString("/srv/config/"));
        qputenv("XDG_CONFIG_HOME", "/srv/config/");
        QCOMPARE(WindowsFolder(), QString("/srv/config/"));
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(WindowsFolder(), QDir::homePath() + "/.config/");
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(WindowsFolder(), QDir::homePath() + "/.config/");
        // The variable is unset at this point, so it needs restoring only if it had a value
        // before.
        if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
    }

    void volumes() {
        const QStringList volumes = MountedVolumes();
        // Must come before first(), which may not be called on an empty list.
        QVERIFY(!volumes.isEmpty());
        QCOMPARE(volumes.first(), QString("/"));
        for (const QString &volume : volumes) {
            QVERIFY(IsVolumeRoot(volume));
            // Only the root may end in a separator; other volumes are listed without one, so names
            // can be compared as plain strings.
            QVERIFY(volume == "/" || !volume.endsWith('/'));
        }
        QVERIFY(IsVolumeRoot("/"));
        QTemporaryDir temp;
        QVERIFY(!IsVolumeRoot(temp.path() + "/not-a-volume"));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(XFunc1Test)
#include "xfunc1_test.moc"
