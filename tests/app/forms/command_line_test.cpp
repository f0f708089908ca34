// SPDX-License-Identifier: MIT
// Kestrel's command line: what becomes a path for the song list, what is Qt's, what is answered on
// the terminal and what is refused.
#include "intake/command_line.h"

#include <QTest>

using kestrel::intake::CommandLine;
using kestrel::intake::ReadCommandLine;

// Feeds argument lists to ReadCommandLine and compares the action, the paths and the text it
// returns. The table rows leave out the program name; the test puts "kestrel" in front and passes
// "9.9" as the version, which the answers then have to show. The action type is declared to Qt's
// meta-type system so that it can be a column of the table.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("paths");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::Run << QStringList{};
        QTest::newRow("files and folders") << QStringList{"a.mp3", "/music", "list.m3u"} << A::Run
                                           << QStringList{"a.mp3", "/music", "list.m3u"};
        // "-platform" uses up the next argument, so "offscreen" is no path; "-style=fusion"
        // carries its value and "-reverse" takes none, so "b.mp3" right after it stays a path.
        QTest::newRow("Qt's options with their values")
            << QStringList{"-platform", "offscreen", "a.mp3", "-style=fusion", "-reverse", "b.mp3"} << A::Run
            << QStringList{"a.mp3", "b.mp3"};
        // Everything after "--" is a name, even "--help", which would otherwise be answered.
        QTest::newRow("a name after --")
            << QStringList{"--", "-odd.mp3", "--help"} << A::Run << QStringList{"-odd.mp3", "--help"};
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << A::Run << QStringList{"-"};
        QTest::newRow("help") << QStringList{"--help"} << A::Answer << QStringList{};
        QTest::newRow("short help among files") << QStringList{"a.mp3", "-h"} << A::Answer << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << A::Answer << QStringList{};
        // One refused option drops the whole line: "a.mp3" is not passed on.
        QTest::newRow("unknown long option") << QStringList{"--bogus", "a.mp3"} << A::Refuse << QStringList{};
        QTest::newRow("unknown short option") << QStringList{"-x"} << A::Refuse << QStringList{};
        QTest::newRow("Qt's option without its value")
            << QStringList{"-platform"} << A::Refuse << QStringList{};
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, paths);
        const CommandLine line = ReadCommandLine(QStringList{"kestrel"} + arguments, "9.9");
        QCOMPARE(line.action, action);
        QCOMPARE(line.paths, paths);
        if (action == CommandLine::Action::Refuse)
            QVERIFY2(line.text.startsWith("kestrel: "), qPrintable(line.text));
    }

    void answers() {
        QCOMPARE(ReadCommandLine({"kestrel", "--version"}, "9.9").text, QString("kestrel 9.9\n"));
        const QString help = ReadCommandLine({"kestrel", "--help"}, "9.9").text;
        for (const char *part : {"--help", "--version", "M3U"})
            QVERIFY2(help.contains(part), qPrintable(help));
        // Qt's own options are taken, not offered.
        QVERIFY2(!help.contains("platform"), qPrintable(help));
    }
};

// ReadCommandLine works on plain strings, so no GUI application is needed.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
