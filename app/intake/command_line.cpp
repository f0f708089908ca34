// SPDX-License-Identifier: MIT
#include "intake/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace kestrel::intake {

namespace {

// Qt's own options, which its application objects take from the command line: with a value, and
// without one.
constexpr const char *kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",      "name",
    "style",       "stylesheet"};
// A switch must not be listed among the options with a value: in "-reverse song.mp3" it would then
// swallow the path.
constexpr const char *kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Looks a text up at run time. The context here must equal the one in each QT_TRANSLATE_NOOP,
// which only marks the text for extraction; without a translation the source text comes back.
QString Text(const char *source) {
    return QCoreApplication::translate("kestrel::intake::CommandLine", source);
}

} // namespace

// Prints nothing and never exits: the outcome, with any text to show, goes back in the result. An
// error comes before help, help before the version, and only then are paths filled in. The first
// argument is taken as the program's name.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &version) {
    QCommandLineParser parser;
    // Qt's options are single-dash words ("-platform offscreen"), not bundled letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(Text(QT_TRANSLATE_NOOP(
        "kestrel::intake::CommandLine",
        "Kestrel: 把 MP3 歌曲收進歌曲清單, 轉成 WAV 檔或 CD 光碟資料夾, 播放歌曲, 編輯 ID3 標籤.\n"
        "執行中的 Kestrel 視窗會收下後來再開的 kestrel 所指定的檔案.")));
    const QCommandLineOption help(
        QStringList{QStringLiteral("h"), QStringLiteral("help")},
        Text(QT_TRANSLATE_NOOP("kestrel::intake::CommandLine", "顯示這份說明後結束.")));
    const QCommandLineOption showVersion(
        QStringLiteral("version"),
        Text(QT_TRANSLATE_NOOP("kestrel::intake::CommandLine", "顯示版本後結束.")));
    parser.addOption(help);
    parser.addOption(showVersion);
    // Declared only so that parsing accepts them; their values are not used here. In "-platform
    // offscreen song.mp3", "offscreen" is thus the option's value and only the song is a path.
    for (const char *name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kQtSwitches) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // This only shapes the help text; the parser does not insist on a file, so an empty list of
    // paths is a valid result.
    parser.addPositionalArgument(
        QStringLiteral("file"),
        Text(QT_TRANSLATE_NOOP("kestrel::intake::CommandLine",
                               "加入歌曲清單的 MP3 檔, 資料夾 (連同子資料夾) 或 M3U 歌曲清單.")),
        QStringLiteral("[file|folder|playlist…]"));

    CommandLine line;
    // parse reports an unknown option or a missing value by returning false, whereas process would
    // end the program itself.
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::Refuse;
        line.text = QStringLiteral("kestrel: %1\n%2\n")
                        .arg(parser.errorText(), Text(QT_TRANSLATE_NOOP("kestrel::intake::CommandLine",
                                                                        "用 kestrel --help 看可用的選項.")));
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Answer;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(showVersion)) {
        line.action = CommandLine::Action::Answer;
        line.text = QStringLiteral("kestrel %1\n").arg(version);
        return line;
    }
    // The action keeps its default here. Paths are passed on as typed, without a check that they
    // exist.
    line.paths = parser.positionalArguments();
    return line;
}

} // namespace kestrel::intake
