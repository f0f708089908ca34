// SPDX-License-Identifier: MIT
// The profile file layer: the semantics the settings file and the tag editor rely on.
#include "util/inifile.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks TIniFile and ParseProfileInteger against real files in one temporary folder that the
// tests share. A typical test puts exact bytes on disk with WriteAll, reads and writes through a
// TIniFile, then compares the whole file with ReadAll, so that a change to an untouched byte shows
// as well. The tests keep apart by using different file names there, not by cleaning up. Refused
// or failed writes are expected as EIniFileException, with what lay on disk left as it was.
class IniFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir temp_;
    QString Name(const char *file) const { return temp_.path() + "/" + file; }

private slots:
    void parseInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "120" << 120;
        QTest::newRow("negative") << "-35" << -35;
        QTest::newRow("blanks") << "  8  " << 8;
        QTest::newRow("hex lower") << "0x1f" << 31;
        QTest::newRow("hex upper") << "0X1F" << 31;
        // All 32 bits set is taken as a bit pattern, so the result is -1 and not the default. The
        // decimal 99999999999 further down does not fit into an int and does give the default.
        QTest::newRow("hex full pattern") << "0xFFFFFFFF" << -1;
        // From here on the text is no complete number, and 77 is the default that parseInteger
        // passes in. A readable start does not count: "12px" must give 77, not 12.
        QTest::newRow("not a number") << "left" << 77;
        QTest::newRow("trailing junk") << "12px" << 77;
        QTest::newRow("empty") << "" << 77;
        QTest::newRow("bare hex prefix") << "0x" << 77;
        QTest::newRow("too large") << "99999999999" << 77;
        QTest::newRow("double sign") << "--3" << 77;
    }
    void parseInteger() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ParseProfileInteger(text, 77), expected);
    }

    void missingFileGivesDefaultsAndIsCreatedByAWrite() {
        TIniFile ini(Name("new.ini"));
        QCOMPARE(ini.ReadString("Options", "Key", "dflt"), QString("dflt"));
        QCOMPARE(ini.ReadInteger("Options", "Key", 5), 5);
        QVERIFY(!ini.SectionExists("Options"));
        ini.WriteString("Options", "Key", "value");
        // The section is made along with its first key. A file started from nothing gets LF line
        // ends and no blank line before its first section.
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[Options]\nKey=value\n"));
    }

    void namesMatchWithoutCase() {
        WriteAll(Name("case.ini"), "[FormPosition]\r\nLeft=10\r\n[Options]\r\nWAVtargetPath=/wav/\r\n");
        TIniFile ini(Name("case.ini"));
        QCOMPARE(ini.ReadString("options", "WAVTargetPath", ""), QString("/wav/"));
        QCOMPARE(ini.ReadInteger("FORMPOSITION", "left", 0), 10);
        QVERIFY(ini.ValueExists("Options", "wavTARGETpath"));
        QVERIFY(!ini.ValueExists("Options", "Missing"));
        // "Left" does exist, but under [FormPosition]: a key is looked up in the named section
        // alone.
        QVERIFY(!ini.ValueExists("Missing", "Left"));
    }

    void writingReplacesInPlaceAndKeepsEverythingElse() {
        const QByteArray before = "; settings\r\n"
                                  "[FormPosition]\r\n"
                                  "Left=10\r\n"
                                  "  Top = 20  \r\n"
                                  "Unknown=kept\r\n"
                                  "\r\n"
                                  "[Options]\r\n"
                                  "WAVtargetPath=/old/\r\n";
        WriteAll(Name("keep.ini"), before);
        TIniFile ini(Name("keep.ini"));
        // Blanks around the key and around the value are ignored: "  Top = 20  " reads as key Top
        // with the value 20.
        QCOMPARE(ini.ReadInteger("FormPosition", "Top", 0), 20);
        // The value changes from 20 to 33, so the line is built anew as "Top=33" and its blanks
        // go.
        ini.WriteString("formposition", "TOP", "33");
        ini.WriteString("Options", "wavtargetpath", "/new/");
        // The key keeps its spelling and place; the file keeps its line ends and other lines.
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("; settings\r\n"
                                                     "[FormPosition]\r\n"
                                                     "Left=10\r\n"
                                                     "Top=33\r\n"
                                                     "Unknown=kept\r\n"
                                                     "\r\n"
                                                     "[Options]\r\n"
                                                     "WAVtargetPath=/new/\r\n"));
    }

    void newKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEnd() {
        WriteAll(Name("append.ini"), "[A]\nx=1\n\n[B]\ny=2\n");
        TIniFile ini(Name("append.ini"));
        // z goes right after x=1, before the blank line, so that the blank line still separates
        // [A] from [B].
        ini.WriteString("A", "z", "3");
        ini.WriteString("C", "w", "4");
        // [C] was added by the write before, so [B] is no longer the last section: n has to be put
        // in above the blank line and [C], not at the end of the file.
        ini.WriteInteger("B", "n", -7);
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[A]\nx=1\nz=3\n\n[B]\ny=2\nn=-7\n\n[C]\nw=4\n"));
        QCOMPARE(ini.ReadSections(), QStringList({"A", "B", "C"}));
        QCOMPARE(ini.ReadSection("a"), QStringList({"x", "z"}));
    }

    void firstOfDuplicatesWins() {
        WriteAll(Name("dup.ini"), "[S]\nk=first\nk=second\n[s]\nk=third\n");
        TIniFile ini(Name("dup.ini"));
        // Three lines match here: two in [S] and one in [s], which is the same section name
        // without case.
        QCOMPARE(ini.ReadString("S", "K", ""), QString("first"));
        // The write has to change the same line that the read finds. If it changed a later
        // duplicate, the next read would still give "first".
        ini.WriteString("S", "K", "new");
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[S]\nk=new\nk=second\n[s]\nk=third\n"));
    }

    void oddLines() {
        // Keys outside a section, comments and lines without "=" are no keys; "=" in a value stays.
        WriteAll(Name("odd.ini"), "stray=1\n[S]\n;k=commented\nnot a key\nk = a=b \n[ Spaced ]\nv=1");
        TIniFile ini(Name("odd.ini"));
        // The line is split at its first "=": "k = a=b " gives key k and, without the outer
        // blanks, the value "a=b".
        QCOMPARE(ini.ReadString("S", "k", "d"), QString("a=b"));
        QCOMPARE(ini.ReadString("S", "stray", "d"), QString("d"));
        QCOMPARE(ini.ReadString("S", ";k", "d"), QString("d"));
        // Blanks inside the brackets do not belong to the section's name.
        QCOMPARE(ini.ReadString("Spaced", "v", "d"), QString("1"));
        QCOMPARE(ini.ReadString("S", "empty", ""), QString());
        // The last line, v=1, has no line end. It must get one before the new key is added, or the
        // two would run together as "v=1w=2".
        ini.WriteString("Spaced", "w", "2");
        QCOMPARE(ReadAll(ini.FileName()),
                 QByteArray("stray=1\n[S]\n;k=commented\nnot a key\nk = a=b \n[ Spaced ]\nv=1\nw=2\n"));
    }

    void emptyValuesAreWrittenAsKeyAndEquals() {
        TIniFile ini(Name("empty.ini"));
        ini.WriteString("Options", "PlayerPath", "");
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[Options]\nPlayerPath=\n"));
        QVERIFY(ini.ValueExists("Options", "PlayerPath"));
        // A key with nothing after "=" is present, so the empty value is returned and not the
        // default. The default is for keys that are missing.
        QCOMPARE(ini.ReadString("Options", "PlayerPath", "dflt"), QString());
    }

    void untouchedLinesKeepTheirBytes() {
        // Bytes that are no valid text in the locale's encoding (a Big5 value, a mark at the start).
        const QByteArray before =
            "\xEF\xBB\xBF[ID3TagEditor]\nInitialDir=/\xA4\xA4\xA4\xE5/\n[Options]\nA=1\n";
        WriteAll(Name("bytes.ini"), before);
        TIniFile ini(Name("bytes.ini"));
        QCOMPARE(ini.ReadString("ID3TagEditor", "Missing", "x"), QString("x"));
        // The three bytes before the first "[" must not hide that section's header.
        QVERIFY(ini.ValueExists("id3tageditor", "InitialDir"));
        // The write touches [Options] alone. If the whole file were decoded and encoded again, the
        // Big5 bytes in the other section would be lost.
        ini.WriteString("Options", "A", "2");
        QCOMPARE(ReadAll(ini.FileName()),
                 QByteArray("\xEF\xBB\xBF[ID3TagEditor]\nInitialDir=/\xA4\xA4\xA4\xE5/\n[Options]\nA=2\n"));
    }

    void eachLineKeepsItsLineEnd() {
        // Junk ending in LF before CR LF lines: a new key ends as most lines do, the others as they did;
        // a key written with the value it holds keeps its bytes.
        WriteAll(Name("ends.ini"), "\x7f\x01junk\n[S]\r\na = \xA4\xA4 \r\nb=1\r\n[T]\nc=2");
        TIniFile ini(Name("ends.ini"));
        // Whatever text the undecodable bytes give, writing that same text back counts as no
        // change, so even the blanks around "=" stay.
        ini.WriteString("S", "a", ini.ReadString("S", "a", ""));
        // Three lines end in CR LF ([S], a and b) and two in LF (the junk and [T]), so the new
        // line gets CR LF. The last line, c=2, stays without a line end.
        ini.WriteString("S", "new", "3");
        QCOMPARE(ReadAll(ini.FileName()),
                 QByteArray("\x7f\x01junk\n[S]\r\na = \xA4\xA4 \r\nb=1\r\nnew=3\r\n[T]\nc=2"));
    }

    void localeText() {
        TIniFile ini(Name("text.ini"));
        const QString folder = QStringLiteral("/音樂/歌曲/");
        ini.WriteString("Options", "MPsourcePath", folder);
        // The text is stored in the locale's encoding, so this round trip needs a locale that can
        // represent these characters.
        QCOMPARE(ini.ReadString("Options", "MPsourcePath", ""), folder);
        QCOMPARE(ReadAll(ini.FileName()), "[Options]\nMPsourcePath=" + folder.toLocal8Bit() + "\n");
    }

    void boolsAndDeletes() {
        TIniFile ini(Name("misc.ini"));
        ini.WriteBool("S", "on", true);
        ini.WriteBool("S", "off", false);
        QVERIFY(ini.ReadBool("S", "on", false));
        // Each default here is the opposite of the stored value, so a read that fell back to the
        // default would fail the check.
        QVERIFY(!ini.ReadBool("S", "off", true));
        QVERIFY(ini.ReadBool("S", "missing", true));
        ini.DeleteKey("S", "ON");
        QVERIFY(!ini.ValueExists("S", "on"));
        // The section still holds "off" at this point; erasing removes the header together with
        // the keys that are left.
        ini.EraseSection("s");
        QVERIFY(!ini.SectionExists("S"));
    }

    void severalHandlesStayInStep() {
        TIniFile first(Name("shared.ini"));
        // Both handles are made before the file exists. The reads below succeed only if a handle
        // sees what the other one wrote after its construction.
        TIniFile second(Name("shared.ini"));
        first.WriteString("A", "k", "1");
        QCOMPARE(second.ReadString("A", "k", ""), QString("1"));
        second.WriteString("A", "k", "2");
        QCOMPARE(first.ReadString("A", "k", ""), QString("2"));
    }

    void textThatWouldBreakTheFileIsRefused() {
        WriteAll(Name("refuse.ini"), "[A]\nk=1\n");
        TIniFile ini(Name("refuse.ini"));
        // Each row would change how the file reads back: a line break makes a second line, "="
        // moves the split between key and value, "]" ends the header early, and an empty section
        // or key leaves nothing to look up.
        for (const auto &[section, key, value] :
             {std::tuple<QString, QString, QString>{"A", "k", "two\nlines"},
              {"A", "k=", "v"},
              {"A]", "k", "v"},
              {"", "k", "v"},
              {"A", "", "v"}}) {
            try {
                ini.WriteString(section, key, value);
                QFAIL("accepted a value that breaks the file");
            } catch (const EIniFileException &error) {
                QCOMPARE(error.Message(),
                         QStringLiteral("無法寫入 ") + ini.FileName() + QStringLiteral("。"));
            }
        }
        QCOMPARE(ReadAll(ini.FileName()), QByteArray("[A]\nk=1\n"));
    }

    void unwritableFileRaisesAndKeepsItsContents() {
        // A file inside a "folder" that is a plain file cannot be created, even by root.
        WriteAll(Name("plain"), "x");
        TIniFile inside(Name("plain") + "/kestrel.INI");
        try {
            inside.WriteString("A", "k", "v");
            QFAIL("no error");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.Message(), QStringLiteral("無法寫入 ") + inside.FileName() + QStringLiteral("。"));
        }
        // A folder where the file should be.
        QVERIFY(QDir().mkpath(Name("folder.ini")));
        TIniFile folder(Name("folder.ini"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, folder.WriteString("A", "k", "v"));
        // The folder must still be there: a write that puts a new file in place must not replace
        // it.
        QVERIFY(QFileInfo(Name("folder.ini")).isDir());
    }

    void replacementKeepsPermissionsAndLinks() {
        QTemporaryDir own;
        // Hides the member function of the same name, so that this test's files lie in a folder of
        // their own and the listing at the end shows nothing from other tests.
        auto Name = [&](const char *file) { return own.path() + "/" + file; };
        WriteAll(Name("private.ini"), "[A]\nk=1\n");
        QFile::setPermissions(Name("private.ini"), QFile::ReadOwner | QFile::WriteOwner);
        TIniFile ini(Name("private.ini"));
        ini.WriteString("A", "k", "2");
        const QFile::Permissions kept = QFile::permissions(Name("private.ini"));
        QVERIFY(kept.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // The group and all others must not gain access through the write, even if a new file took
        // the old one's place.
        QVERIFY(!(kept & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

        QVERIFY(QFile::link(Name("private.ini"), Name("link.ini")));
        TIniFile link(Name("link.ini"));
        link.WriteString("A", "k", "3");
        // The write goes through the link to its target. Replacing the link itself would leave
        // private.ini with the old value.
        QVERIFY(QFileInfo(Name("link.ini")).isSymLink());
        QCOMPARE(ReadAll(Name("private.ini")), QByteArray("[A]\nk=3\n"));
        // No temporary file is left behind.
        QCOMPARE(Entries(own.path()), QStringList({"link.ini", "private.ini"}));
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(IniFileTest)
#include "inifile_test.moc"
