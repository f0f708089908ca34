// SPDX-License-Identifier: MIT
// The settings file: its location rule, reading, writing, writing safely, the playlist options,
// and names that hold no regular file of sane size (a FIFO must not keep the program from starting).
#include "util/install_layout.h"
#include "util/settings.h"
#include "util/xfunc1.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Checks TKestrelSettings from working out where its file lies to writing it back. Fresh followed
// by ReadSettings plays a program start, WriteSettings an exit, and a second Fresh object shows
// what the next start would find. init gives each test function a program folder of its own, while
// the configuration folder is one for all, so tests that use it clear out what earlier ones may
// have left there. XDG_CONFIG_HOME points into the temporary folder during the run, which keeps
// the user's own settings out of reach.
class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir temp_;
    QString programFolder_;
    QString configFolder_;
    // Null when the variable was not set at all, which differs from set but empty. cleanupTestCase
    // uses that to choose between removing it and putting the old value back.
    QByteArray savedConfigHome_;

    // SettingsFile is left unset, so that the object has to work out the location itself. Neither
    // the program file nor the "start" folder exists on disk; only their paths are used.
    TKestrelSettings Fresh(const QString &programFolder) const {
        TKestrelSettings settings;
        settings.ProgramFile = programFolder + "/kestrel";
        settings.CurrentFolder = temp_.path() + "/start";
        return settings;
    }

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        configFolder_ = temp_.path() + "/config";
        QVERIFY(QDir().mkpath(configFolder_));
        // Has to be set before the first settings object looks for its file.
        qputenv("XDG_CONFIG_HOME", configFolder_.toLocal8Bit());
    }
    void cleanupTestCase() {
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }
    void init() {
        // The name is the same for every data row of a function, so the rows share one folder and
        // have to allow for what the row before left there.
        programFolder_ = temp_.path() + "/" + QTest::currentTestFunction();
        QVERIFY(QDir().mkpath(programFolder_));
    }

    void locationInAWritableProgramFolder() {
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position(5, 6);
        // False means that there was no file to read. The caller's position is then left alone, so
        // a default set beforehand stays in force.
        QVERIFY(!settings.ReadSettings(position));
        QCOMPARE(position, QPoint(5, 6));
        // The start folder is given with a separator at its end, the program folder without one.
        QCOMPARE(settings.StartFolder, temp_.path() + "/start/");
        QCOMPARE(settings.ProgramFolder, programFolder_);
        QCOMPARE(settings.SettingsFile, programFolder_ + "/kestrel.INI");
        // The probe is gone, and nothing else was made.
        QCOMPARE(Entries(programFolder_), QStringList());
    }

    void fileNameFollowsTheProgramFile_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("settingsName");
        QTest::newRow("plain") << "kestrel"
                               << "kestrel.INI";
        // The extension is replaced and not added to: "Kestrel.exe" becomes "Kestrel.INI", with
        // the case of the name kept.
        QTest::newRow("extension replaced") << "Kestrel.exe"
                                            << "Kestrel.INI";
        QTest::newRow("other name") << "tunes"
                                    << "tunes.INI";
        // A dot at the start begins no extension. Treating it as one would leave just ".INI".
        QTest::newRow("dot file") << ".kestrel"
                                  << ".kestrel.INI";
    }
    void fileNameFollowsTheProgramFile() {
        QFETCH(QString, program);
        QFETCH(QString, settingsName);
        TKestrelSettings settings;
        settings.ProgramFile = programFolder_ + "/" + program;
        // Works out the location without reading, so no settings file is needed here.
        settings.FixLocation();
        QCOMPARE(settings.SettingsFile, programFolder_ + "/" + settingsName);
    }

    void firstStartThenExitCreatesTheFileWithAllKeys() {
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position(0, 0);
        QVERIFY(!settings.ReadSettings(position));
        settings.WriteSettings(QPoint(120, -8));
        // The empty strings are written as keys too. The options for playlists, discs and loudness
        // are missing because they are at their defaults, and a default leaves no key.
        QCOMPARE(ReadAll(settings.SettingsFile), QByteArray("[FormPosition]\n"
                                                            "Left=120\n"
                                                            "Top=-8\n"
                                                            "\n"
                                                            "[Options]\n"
                                                            "WAVtargetPath=\n"
                                                            "MPsourcePath=\n"
                                                            "PlayerPath=\n"
                                                            "DefWavFileName=\n"));
    }

    void valuesComeBackAtTheNextStart() {
        TKestrelSettings first = Fresh(programFolder_);
        QPoint position;
        first.ReadSettings(position);
        first.WAVTargetPath = "/srv/wav/";
        first.MPsourcePath = QStringLiteral("/音樂/");
        first.PlayerPath = "/usr/bin/player";
        first.DefWavFileName = "Track";
        first.WriteSettings(QPoint(40, 50));

        TKestrelSettings second = Fresh(programFolder_);
        // Set to something other than the saved position, so that the next check shows it was read
        // and not left over.
        position = QPoint(1, 2);
        QVERIFY(second.ReadSettings(position));
        QCOMPARE(position, QPoint(40, 50));
        QCOMPARE(second.WAVTargetPath, QString("/srv/wav/"));
        QCOMPARE(second.MPsourcePath, QStringLiteral("/音樂/"));
        QCOMPARE(second.PlayerPath, QString("/usr/bin/player"));
        QCOMPARE(second.DefWavFileName, QString("Track"));
    }

    // A start and an exit that change nothing give the file back byte for byte: junk before the
    // first section, CR LF line ends after it, numbers in their own form, values in Big5 and
    // Latin-1 that the UTF-8 locale cannot read (shown with replacement characters). A changed
    // setting rewrites its line alone.
    void unchangedSettingsComeBackByteForByte() {
        // The length 9 has to be given because the junk starts with a zero byte: without it the
        // array would end there and be empty. The bytes are 00, 01, FF, a blank, the four letters
        // of "junk" and the line end.
        const QByteArray before =
            QByteArray("\x00\x01\xFF junk\n", 9) +
            "[FormPosition]\r\nLeft=0x10\r\nTop= 20 \r\n"
            "[Options]\r\nWAVtargetPath=/\xAD\xB5\xBC\xD6/\r\nMPsourcePath=/caf\xE9/\r\n"
            "PlayerPath=\r\nDefWavFileName=Track\r\nConcurrentConversions=04\r\n"
            "CdFormat=2\r\nLoudness=1\r\n"
            "[ID3TagEditor]\r\nInitialDir=/\xA4\xA4\xA4\xE5/\r\n";
        const QString settingsFile = programFolder_ + "/kestrel.INI";
        WriteAll(settingsFile, before);
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position;
        QVERIFY(settings.ReadSettings(position));
        // 0x10 is read as hexadecimal 16, and " 20 " without its blanks.
        QCOMPARE(position, QPoint(16, 20));
        QVERIFY(settings.WAVTargetPath.contains(QChar::ReplacementCharacter));
        // "04" reads as 4. Writing compares by value, so the 4 written below must leave the two
        // digits in the file.
        QCOMPARE(settings.ConcurrentConversions, 4);
        // Any of these forms has to survive: "2" counts as on, and writing "on" back must not turn
        // it into another number.
        QVERIFY(settings.CdFormat);
        // Nothing has changed since the read, so every key must be recognised as holding its value
        // already, even the paths whose text contains replacement characters.
        settings.WriteSettings(position);
        QCOMPARE(ReadAll(settingsFile), before);

        settings.MPsourcePath = QStringLiteral("/音樂/");
        // Left is still 16, so its line stays "0x10"; Top goes from 20 to 21 and its line is
        // written anew.
        settings.WriteSettings(QPoint(16, 21));
        QByteArray after = before;
        // The new path is written as UTF-8, while the Big5 path in the line before keeps its own
        // bytes, so the file then holds both encodings.
        after.replace("MPsourcePath=/caf\xE9/", "MPsourcePath=" + QStringLiteral("/音樂/").toUtf8());
        after.replace("Top= 20 ", "Top=21");
        QCOMPARE(ReadAll(settingsFile), after);
    }

    void readingOddFiles() {
        // The tag editor wrote first; the WAV key in its written spelling; a hexadecimal edge;
        // a position that is no number.
        WriteAll(programFolder_ + "/kestrel.INI", "[ID3TagEditor]\r\nInitialDir=/mp3/\r\n"
                                                  "[FormPosition]\r\nLeft=0x20\r\nTop=middle\r\n"
                                                  "[Options]\r\nWAVtargetPath=/wav/\r\n");
        TKestrelSettings settings = Fresh(programFolder_);
        // Both numbers differ from those in the file. Left=0x20 gives 32, and "middle" is no
        // number, so the 9 passed in for Top stays.
        QPoint position(7, 9);
        QVERIFY(settings.ReadSettings(position));
        QCOMPARE(position, QPoint(32, 9));
        QCOMPARE(settings.WAVTargetPath, QString("/wav/"));
        QCOMPARE(settings.MPsourcePath, QString());

        // Left and Top are replaced where they stand. The three missing keys go to the end of
        // [Options] and take the CR LF ends of the file.
        settings.WriteSettings(QPoint(1, 2));
        QCOMPARE(ReadAll(settings.SettingsFile), QByteArray("[ID3TagEditor]\r\nInitialDir=/mp3/\r\n"
                                                            "[FormPosition]\r\nLeft=1\r\nTop=2\r\n"
                                                            "[Options]\r\nWAVtargetPath=/wav/\r\n"
                                                            "MPsourcePath=\r\nPlayerPath=\r\n"
                                                            "DefWavFileName=\r\n"));
    }

    void readOnlyProgramFolderUsesTheConfigFolder_data() {
        // Root may write into any folder whatever its mode bits, so the tests use folders that
        // refuse even root: a read-only file system, and a folder where the probe's name is taken.
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("read-only file system") << "/proc";
        // A name without a leading slash: the test puts it below its own program folder and makes
        // it there.
        QTest::newRow("probe name taken") << "blocked";
    }
    void readOnlyProgramFolderUsesTheConfigFolder() {
        QFETCH(QString, programFolder);
        if (!programFolder.startsWith('/')) {
            programFolder = programFolder_ + "/" + programFolder;
            // A folder with the probe's name stands where the probe file would be made, so making
            // the file fails whoever runs the test.
            QVERIFY(QDir().mkpath(programFolder + "/" + kWritableProbeName));
        }
        QVERIFY(!FolderWritable(programFolder));
        // The configuration folder is shared, and the row before has written a file there. If it
        // stayed, the first start would find settings and return true.
        QFile::remove(configFolder_ + "/kestrel.INI");

        TKestrelSettings first = Fresh(programFolder);
        QPoint position;
        QVERIFY(!first.ReadSettings(position));
        // The file lies directly in the configuration folder. An installed program uses a
        // subfolder of its own instead.
        QCOMPARE(first.SettingsFile, configFolder_ + "/kestrel.INI");
        first.MPsourcePath = "/mp3/";
        first.WriteSettings(QPoint(3, 4));

        // The second start has to reach the same place by itself, or the settings of the first
        // would seem lost.
        TKestrelSettings next = Fresh(programFolder);
        QVERIFY(next.ReadSettings(position));
        QCOMPARE(next.SettingsFile, configFolder_ + "/kestrel.INI");
        QCOMPARE(next.MPsourcePath, QString("/mp3/"));
        QCOMPARE(position, QPoint(3, 4));
    }

    // An installed tree as the install rules lay it out under a prefix: the program in bin, the
    // worker in the private libexec folder. The program folder is writable, as /usr/bin is to root.
    QString InstalledProgramFolder() const {
        // Qt Test runs only slots that return void, so this helper is not taken for a test
        // although it stands among them. An empty result means that the folders could not be made.
        const QString bin = programFolder_ + "/prefix/bin";
        const QString worker = InstalledWorkerProgram(bin);
        if (!QDir().mkpath(bin) || !QDir().mkpath(QFileInfo(worker).absolutePath())) return QString();
        // A short script stands in for the worker. It is made executable for its owner below, as
        // an installed program would be.
        WriteAll(worker, "#!/bin/sh\n");
        QFile::setPermissions(worker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return bin;
    }

    void installedProgramKeepsItsSettingsInItsOwnConfigFolder() {
        const QString bin = InstalledProgramFolder();
        QVERIFY(RunsInstalled(bin));
        // The plain program folder has no worker at the matching place, so a program there does
        // not count as installed.
        QVERIFY(!RunsInstalled(programFolder_));
        const QString ownFolder = configFolder_ + "/kestrel";
        // Both places are cleared: a file in the program's own folder would be read, and one
        // directly in the configuration folder would be taken over. Either would make the first
        // start return true.
        QFile::remove(configFolder_ + "/kestrel.INI");
        QDir(ownFolder).removeRecursively();
        TKestrelSettings first = Fresh(bin);
        QPoint position;
        QVERIFY(!first.ReadSettings(position));
        QVERIFY(first.Installed);
        QCOMPARE(first.SettingsFile, ownFolder + "/kestrel.INI");
        first.MPsourcePath = "/mp3/";
        first.WriteSettings(QPoint(3, 4));
        // Nothing was probed or written beside the program, and the folder was made.
        QCOMPARE(Entries(bin), QStringList());
        QVERIFY(QFile::exists(ownFolder + "/kestrel.INI"));

        TKestrelSettings next = Fresh(bin);
        QVERIFY(next.ReadSettings(position));
        QCOMPARE(next.MPsourcePath, QString("/mp3/"));
        // The player's playlist goes to the user's runtime folder, not where the program started.
        qputenv("XDG_RUNTIME_DIR", programFolder_.toLocal8Bit());
        // XDG_RUNTIME_DIR points at the test's folder for this one check; the result has a
        // separator added.
        QCOMPARE(next.ScratchFolder(), programFolder_ + "/");
        qunsetenv("XDG_RUNTIME_DIR");
        TKestrelSettings built = Fresh(programFolder_);
        // FixLocation is enough to set the folders, so nothing is read here. A program that is not
        // installed uses its start folder for scratch files.
        built.FixLocation();
        QCOMPARE(built.ScratchFolder(), temp_.path() + "/start/");
        // Removed so that the following tests find no settings of an installed program.
        QDir(ownFolder).removeRecursively();
    }

    // The file an installed program of the earlier layout kept directly in the configuration
    // folder is taken over once, every section of it; the earlier file stays as it was.
    void installedProgramTakesOverTheEarlierFileOnce() {
        const QString bin = InstalledProgramFolder();
        const QString ownFolder = configFolder_ + "/kestrel";
        QDir(ownFolder).removeRecursively();
        const QByteArray earlier = "[ID3TagEditor]\nCharset=GBK\n[Options]\nMPsourcePath=/old/\n";
        WriteAll(configFolder_ + "/kestrel.INI", earlier);

        TKestrelSettings first = Fresh(bin);
        QPoint position;
        // True at the very first start: the earlier file has been taken over before the reading.
        QVERIFY(first.ReadSettings(position));
        QCOMPARE(first.SettingsFile, ownFolder + "/kestrel.INI");
        QCOMPARE(first.MPsourcePath, QString("/old/"));
        // Comes from a section that the main settings do not write, which shows that the whole
        // file was taken over and not just the known options.
        QCOMPARE(first.ID3Charset(), QString("GBK"));
        first.MPsourcePath = "/new/";
        first.WriteSettings(position);

        TKestrelSettings next = Fresh(bin);
        QVERIFY(next.ReadSettings(position));
        // If the earlier file were taken over at each start, "/old/" would come back here and the
        // user's change would be lost.
        QCOMPARE(next.MPsourcePath, QString("/new/"));
        QCOMPARE(ReadAll(configFolder_ + "/kestrel.INI"), earlier);
        QFile::remove(configFolder_ + "/kestrel.INI");
        QDir(ownFolder).removeRecursively();
    }

    // An earlier file that is no regular file is not waited on, and nothing is taken over.
    void installedProgramIgnoresAnEarlierFifo() {
        const QString bin = InstalledProgramFolder();
        const QString ownFolder = configFolder_ + "/kestrel";
        QDir(ownFolder).removeRecursively();
        // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
        // does here. A plain open and copy would hang the test.
        QCOMPARE(mkfifo((configFolder_ + "/kestrel.INI").toLocal8Bit().constData(), 0600), 0);
        TKestrelSettings settings = Fresh(bin);
        QPoint position;
        // The result is the same as with no earlier file at all: false and no exception.
        QVERIFY(!settings.ReadSettings(position));
        QCOMPARE(settings.SettingsFile, ownFolder + "/kestrel.INI");
        // Taken away because the folder is shared: left here, it would be in the way of later
        // tests.
        QFile::remove(configFolder_ + "/kestrel.INI");
    }

    void missingConfigFolderIsCreated() {
        // Neither "home" nor ".config" exists yet, so more than one level has to be made.
        const QString fresh = programFolder_ + "/home/.config";
        qputenv("XDG_CONFIG_HOME", fresh.toLocal8Bit());
        // /proc takes no new files, so the settings go to the configuration folder.
        TKestrelSettings settings = Fresh("/proc");
        QPoint position;
        settings.ReadSettings(position);
        settings.WriteSettings(QPoint(0, 0));
        // Put back before the check, because a failing QVERIFY leaves the function at once and the
        // variable would keep the wrong folder for the tests after it.
        qputenv("XDG_CONFIG_HOME", configFolder_.toLocal8Bit());
        QVERIFY(QFile::exists(fresh + "/kestrel.INI"));
    }

    void injectedSettingsFileIsKept() {
        TKestrelSettings settings = Fresh(programFolder_);
        // A path set beforehand is not replaced by the location rule, but the program folder is
        // still worked out.
        settings.SettingsFile = programFolder_ + "/elsewhere.ini";
        QPoint position;
        QVERIFY(!settings.ReadSettings(position));
        QCOMPARE(settings.SettingsFile, programFolder_ + "/elsewhere.ini");
        QCOMPARE(settings.ProgramFolder, programFolder_);
    }

    void unwritableFileRaisesWithItsName() {
        WriteAll(programFolder_ + "/plain", "not a folder");
        TKestrelSettings settings = Fresh(programFolder_);
        // "plain" is a file, so no folder can be made at that place and the write has to fail.
        settings.SettingsFile = programFolder_ + "/plain/kestrel.INI";
        try {
            settings.WriteSettings(QPoint(1, 1));
            QFAIL("no error");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("無法寫入 ") + settings.SettingsFile + QStringLiteral("。"));
        }
    }

    void failureHalfwayLeavesTheOldFile() {
        // A file-size limit makes the write fail after its first bytes (root is bound by it too).
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position;
        settings.ReadSettings(position);
        // Makes the old file larger than 600 bytes but smaller than the limit of 1024 set below,
        // so that it is written whole.
        settings.PlayerPath = QString(600, 'p');
        settings.WriteSettings(QPoint(10, 20));
        const QByteArray before = ReadAll(settings.SettingsFile);
        QVERIFY(before.size() > 600);

        // The new contents come to more than 3000 bytes, so with a limit of 1024 the write breaks
        // off partway.
        settings.PlayerPath = QString(3000, 'q');
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit is lowered. The hard limit stays, so the process may raise its own
        // limit again without special rights.
        struct rlimit limit = saved;
        limit.rlim_cur = 1024;
        // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
        // ignored the write call fails instead, and the code under test sees an error.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The outcome is kept in a flag and checked later: a check here could leave the function
        // with the limit and the signal handler still changed.
        bool raised = false;
        try {
            settings.WriteSettings(QPoint(11, 21));
        } catch (const EIniFileException &error) {
            raised =
                error.Message() == QStringLiteral("無法寫入 ") + settings.SettingsFile + QStringLiteral("。");
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(raised);
        // The old contents must be complete, which would not hold if the file were cut to nothing
        // and written in place.
        QCOMPARE(ReadAll(settings.SettingsFile), before);
        // The part that was written before the failure must not stay behind as a second file.
        QCOMPARE(Entries(programFolder_), QStringList({"kestrel.INI"}));
    }

    void id3Charset() {
        TIniFile ini(programFolder_ + "/kestrel.INI");
        QCOMPARE(ReadID3Charset(ini), QString("BIG5"));
        // Reading alone gives the default without creating the file; EnsureID3Charset below is the
        // call that writes it down.
        QVERIFY(!QFile::exists(ini.FileName()));
        QCOMPARE(EnsureID3Charset(ini), QString("BIG5"));
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[ID3TagEditor]\nCharset=BIG5\n"));
        ini.WriteString("id3tageditor", "charset", "GB18030");
        // A value that is already there is returned and not overwritten with the default. It was
        // written under names in other case, which still match.
        QCOMPARE(EnsureID3Charset(ini), QString("GB18030"));
        QCOMPARE(ReadID3Charset(ini), QString("GB18030"));
    }

    void playlistOptions() {
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position;
        settings.ReadSettings(position);
        // With no key in the file the line format is 3 and the extended form is off.
        QCOMPARE(settings.M3uLineFormat, 3);
        QVERIFY(!settings.M3uExtended);
        settings.M3uLineFormat = 4;
        settings.M3uExtended = true;
        settings.WriteSettings(position);
        TKestrelSettings reread = Fresh(programFolder_);
        QVERIFY(reread.ReadSettings(position));
        QCOMPARE(reread.M3uLineFormat, 4);
        QVERIFY(reread.M3uExtended);

        // Back at the defaults, the keys go: a file without them means the old behaviour.
        reread.M3uLineFormat = 3;
        reread.M3uExtended = false;
        // These values equal the defaults, so the two keys written before have to be removed, not
        // set to 3 and 0.
        reread.WriteSettings(position);
        const QByteArray bytes = ReadAll(reread.SettingsFile);
        QVERIFY2(!bytes.contains("M3u"), bytes.constData());

        // 9 is no known line format, so the read below gives the default 3. The key in small
        // letters is found all the same.
        TIniFile(reread.SettingsFile).WriteString("Options", "m3ulineformat", "9");
        TKestrelSettings odd = Fresh(programFolder_);
        QVERIFY(odd.ReadSettings(position));
        QCOMPARE(odd.M3uLineFormat, 3);
    }

    // The CD and loudness options: absent keys mean off and the defaults, written values come
    // back, values out of range fall back to the defaults, and defaults leave no key behind.
    void cdAndLoudnessOptions() {
        TKestrelSettings settings = Fresh(programFolder_);
        QPoint position;
        settings.ReadSettings(position);
        QVERIFY(!settings.CdFormat);
        QCOMPARE(settings.DiscGapSeconds, 2);
        QCOMPARE(settings.DiscCapacityMinutes, 80);
        QVERIFY(settings.BurnCommand.isEmpty());
        QCOMPARE(settings.Loudness, TKestrelSettings::LoudnessMode::Off);
        QCOMPARE(settings.LoudnessTarget, -18.0);

        // Each value differs from its default, so each has to be written. The gap of 0 seconds is
        // a real value and must not be mistaken for a missing key.
        settings.CdFormat = true;
        settings.DiscGapSeconds = 0;
        settings.DiscCapacityMinutes = 74;
        settings.BurnCommand = "burner --toc %f";
        settings.Loudness = TKestrelSettings::LoudnessMode::Album;
        settings.LoudnessTarget = -14.5;
        settings.WriteSettings(position);
        TKestrelSettings reread = Fresh(programFolder_);
        QVERIFY(reread.ReadSettings(position));
        QVERIFY(reread.CdFormat);
        QCOMPARE(reread.DiscGapSeconds, 0);
        QCOMPARE(reread.DiscCapacityMinutes, 74);
        QCOMPARE(reread.BurnCommand, QString("burner --toc %f"));
        QCOMPARE(reread.Loudness, TKestrelSettings::LoudnessMode::Album);
        QCOMPARE(reread.LoudnessTarget, -14.5);

        TIniFile ini(reread.SettingsFile);
        // The values are put in past the settings object, as a hand-edited file could hold them.
        ini.WriteString("Options", "DiscGapSeconds", "99");
        ini.WriteString("Options", "DiscCapacityMinutes", "90");
        ini.WriteString("Options", "Loudness", "7");
        ini.WriteString("Options", "LoudnessTarget", "+3");
        TKestrelSettings odd = Fresh(programFolder_);
        QVERIFY(odd.ReadSettings(position));
        // The gap differs from the others: 99 comes back as 10 and not as its default 2. The
        // capacity of 90 gives the default 80, mode 7 gives Off, and the target of +3 gives -18.
        QCOMPARE(odd.DiscGapSeconds, 10);
        QCOMPARE(odd.DiscCapacityMinutes, 80);
        QCOMPARE(odd.Loudness, TKestrelSettings::LoudnessMode::Off);
        QCOMPARE(odd.LoudnessTarget, -18.0);

        // Capacity, loudness and target already came back as defaults, so these three are the ones
        // left to reset.
        odd.CdFormat = false;
        odd.DiscGapSeconds = 2;
        odd.BurnCommand.clear();
        // Must also remove the keys that still hold 90, 7 and +3 in the file, since the values in
        // use for them are the defaults.
        odd.WriteSettings(position);
        const QByteArray bytes = ReadAll(odd.SettingsFile);
        // Parts of names are enough: "Loudness" also covers LoudnessTarget.
        for (const char *key : {"CdFormat", "DiscGap", "DiscCapacity", "BurnCommand", "Loudness"})
            QVERIFY2(!bytes.contains(key), bytes.constData());
    }

    void notARegularFileIsRefused_data() {
        QTest::addColumn<QString>("name"); // <dir> for the test's folder
        QTest::addColumn<QString>("message");
        QTest::newRow("fifo") << "<dir>/kestrel.INI"
                              << "不是一般檔案";
        QTest::newRow("device") << "/dev/zero"
                                << "不是一般檔案";
        QTest::newRow("folder") << "<dir>/folder.INI"
                                << "不是一般檔案";
        QTest::newRow("17 MiB") << "<dir>/huge.INI"
                                << "超過 16 MB";
    }

    // Without the bounded read the FIFO row waits for ever in ReadSettings, and the device row
    // grows until memory runs out.
    void notARegularFileIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // A folder for each row: the rows share the program folder, and making the FIFO a second
        // time under one name would fail.
        const QString folder = programFolder_ + "/" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(folder + "/folder.INI"));
        QCOMPARE(mkfifo((folder + "/kestrel.INI").toLocal8Bit().constData(), 0600), 0);
        {
            QFile huge(folder + "/huge.INI");
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // Starts with a valid setting, so the empty PlayerPath further down proves that
            // nothing was taken from the file, not even from its beginning.
            QVERIFY(huge.write("[Options]\nPlayerPath=/bin/player\n") > 0);
            // 17 MiB is 17825792 bytes and lies above the limit of 16 MiB, 16777216 bytes.
            // Resizing sets the size without writing the contents.
            QVERIFY(huge.resize(17 * 1024 * 1024));
        }
        // Changes nothing for "/dev/zero", which holds no placeholder.
        name.replace("<dir>", folder);
        const QFileInfo before(name);

        TKestrelSettings settings = Fresh(folder);
        settings.SettingsFile = name;
        QPoint position(7, 8);
        try {
            // Unlike a missing file, which returns false, something unreadable at this place
            // raises an error with its name, so that the caller can tell the two apart.
            settings.ReadSettings(position);
            QFAIL("no error");
        } catch (const EIniFileException &error) {
            QVERIFY2(error.Message().contains(message) && error.Message().contains(name),
                     qPrintable(error.Message()));
        }
        QCOMPARE(position, QPoint(7, 8));
        QVERIFY(settings.PlayerPath.isEmpty());

        // Other readers see defaults; nothing is written over what lies there.
        TIniFile ini(name);
        // This read does not raise as ReadSettings does; it gives the default as if there were no
        // file.
        QCOMPARE(ReadID3Charset(ini), QString("BIG5"));
        try {
            settings.WriteSettings(position);
            QFAIL("no error");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.Message(), QStringLiteral("無法寫入 ") + name + QStringLiteral("。"));
        }
        // The refusal belongs to the file layer itself, so a write that does not go through the
        // settings object fails as well.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString("ID3TagEditor", "Charset", "GBK"));
        const QFileInfo after(name);
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
    }

    // Both calls must give a reference to the same object, or parts of the program would work on
    // different settings.
    void theProgramsOneInstance() { QCOMPARE(&KestrelSettings(), &KestrelSettings()); }
};

// The settings need no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
