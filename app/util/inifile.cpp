// SPDX-License-Identifier: MIT
#include "util/inifile.h"

#include "util/bounded_file.h"
#include "util/replace_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Parse takes this mark off its own copy of a line, while Line::raw keeps it. A "[Main]" behind
// the mark is thus still seen as a section, and the mark is written back with the line.
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// ToBytes writes raw as it stands, so a '\n' inside a name or value would come back from FromBytes
// as two lines.
bool HasLineBreak(const QString &text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The message of every failure to write the file, in the interface's language.
QString UnableToWrite(const QString &fileName) {
    return QCoreApplication::translate("IniFile", "無法寫入 %1。").arg(fileName);
}

// The comparison folds case without regard to the locale, so "Volume" and "VOLUME" match on every
// system.
bool SameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Takes blanks, one sign and the "0x" off in that order, then converts the digits and applies the
// sign last: "-0x10" becomes magnitude 16 in base 16, then -16.
int ParseProfileInteger(const QString &text, int defaultValue) {
    QString digits = text.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // toLongLong accepts a sign of its own, so without this test "--5" would read as 5 and "0x-1"
    // as -1. A bare "-" or "0x" ends here too, with no digits left.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return defaultValue;
    bool ok = false;
    // Sixty-four bits hold numbers beyond int, so that the range test below can refuse them
    // instead of letting them wrap; a number too long even for this clears ok.
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    if (!ok) return defaultValue;
    const qlonglong value = negative ? -magnitude : magnitude;
    // Hexadecimal texts name a 32-bit pattern ("0xFFFFFFFF" is -1), as the profile readers did.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<int>(static_cast<quint32>(value));
    // The sign is already applied, so "-2147483648" passes although its magnitude exceeds INT_MAX.
    // Decimal "4294967295" gives the default here, while "0xFFFFFFFF" has already returned -1.
    if (value < INT_MIN || value > INT_MAX) return defaultValue;
    return static_cast<int>(value);
}

// Sorts a line into comment or blank, section, or key, in that order, so ";a=b" is no key and
// "[a=b]" is a section. The result's end stays empty; the caller sets it.
IniDocument::Line IniDocument::Parse(const QByteArray &raw) {
    Line line;
    line.raw = raw;
    QByteArray bytes = raw;
    // Removed as bytes, before decoding: in a locale that is not UTF-8 they would decode to other
    // characters, which the loop below does not look for.
    if (bytes.startsWith(kUtf8Mark)) bytes.remove(0, kUtf8Mark.size());
    QString text = QString::fromLocal8Bit(bytes).trimmed();
    // Marks after leading blanks, or repeated, are dropped too: a line rewritten without them
    // must still name the same key.
    while (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1).trimmed();
    // Both flags stay false, so the searches pass over such a line, while ToBytes still writes its
    // raw bytes.
    if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) return line;
    if (text.startsWith(QLatin1Char('['))) {
        // Text after the bracket is ignored: "[Main] x" has close = 5 and takes 4 characters,
        // "Main". Without a closing bracket the rest of the line is the name, so "[Main" gives
        // "Main" as well.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        line.section = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
        line.isSection = true;
        return line;
    }
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Covers both a line without '=' (-1) and one with no name before it (0).
    if (equals <= 0) return line;
    line.key = text.left(equals).trimmed();
    // The first '=' alone divides the line: "a=b=c" has the key "a" and the value "b=c".
    line.value = text.mid(equals + 1).trimmed();
    line.isKey = !line.key.isEmpty();
    return line;
}

// Goes through Parse like a line read from the file, so the section, key and value fields agree
// with raw.
IniDocument::Line IniDocument::NewLine(const QByteArray &raw) const {
    Line line = Parse(raw);
    line.end = lineEnd_;
    return line;
}

// Splits at '\n' and keeps each line's own end: "a=1\r\nb=2" gives "a=1" ending in "\r\n" and
// "b=2" with an empty end. Here crlf is 1 and lf 0, so new lines get "\r\n"; a tie keeps "\n". A
// final line break adds no empty line after it.
IniDocument IniDocument::FromBytes(const QByteArray &bytes) {
    IniDocument document;
    qsizetype crlf = 0, lf = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype feed = bytes.indexOf('\n', start);
        const qsizetype stop = feed < 0 ? bytes.size() : feed;
        // The test feed > start keeps the look back inside this line; for a '\n' at the very start
        // of the bytes, feed - 1 would be -1. It is also false when no '\n' was found.
        const bool withCr = feed > start && bytes.at(feed - 1) == '\r';
        Line line = Parse(bytes.mid(start, stop - start - (withCr ? 1 : 0)));
        if (feed >= 0) {
            line.end = withCr ? QByteArray("\r\n") : QByteArray("\n");
            ++(withCr ? crlf : lf);
        }
        document.lines_.append(line);
        start = feed < 0 ? bytes.size() : feed + 1;
    }
    // Lines made later end as most of the file's do: junk before the first section, ending
    // otherwise, does not decide it.
    if (crlf > lf) document.lineEnd_ = "\r\n";
    return document;
}

// For a document nobody changed this gives back exactly the bytes that FromBytes received.
QByteArray IniDocument::ToBytes() const {
    QByteArray bytes;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        bytes += lines_[i].raw;
        // A last line without its line end gets one when lines were added after it.
        bytes += lines_[i].end.isEmpty() && i + 1 < lines_.size() ? lineEnd_ : lines_[i].end;
    }
    return bytes;
}

// The first match wins: when a name occurs twice in the file, reading, writing and erasing all
// work on the earlier section.
int IniDocument::FindSection(const QString &section) const {
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && SameName(lines_[i].section, section)) return i;
    return -1;
}

// Stops at the next section line, whatever its name, or at the end of the file. Blank lines and
// comments before that line count as part of this section: with "[A]" at 0, a key at 1, a blank at
// 2 and "[B]" at 3, the result is 3.
int IniDocument::SectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < lines_.size() && !lines_[i].isSection)
        ++i;
    return i;
}

// Callers rule out -1 from FindSection first; with it, the scan would cover the lines before the
// first section.
int IniDocument::FindKey(int sectionLine, const QString &key) const {
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (lines_[i].isKey && SameName(lines_[i].key, key)) return i;
    return -1;
}

bool IniDocument::SectionExists(const QString &section) const {
    return FindSection(section) >= 0;
}

bool IniDocument::ValueExists(const QString &section, const QString &key) const {
    return Value(section, key).has_value();
}

// An empty optional means that the section or key is absent. A line "key=" gives an empty string
// instead, so the default of ReadString does not replace it.
std::optional<QString> IniDocument::Value(const QString &section, const QString &key) const {
    const int sectionLine = FindSection(section);
    if (sectionLine < 0) return std::nullopt;
    const int keyLine = FindKey(sectionLine, key);
    if (keyLine < 0) return std::nullopt;
    return lines_[keyLine].value;
}

// Everything is checked before the first change, so a refused entry leaves the document as it was.
void IniDocument::SetValue(const QString &section, const QString &key, const QString &value) {
    const QString cleanSection = section.trimmed();
    const QString cleanKey = key.trimmed();
    // These are names that Parse would not read back: a section "a]b" would return as "a", a key
    // "a=b" as "a", and a key beginning with '[' or ';' as a section or a comment. A value may
    // hold such characters, since it follows the first '='.
    if (cleanSection.isEmpty() || cleanKey.isEmpty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || cleanSection.contains(QLatin1Char(']')) ||
        cleanKey.contains(QLatin1Char('=')) || cleanKey.startsWith(QLatin1Char('[')) ||
        cleanKey.startsWith(QLatin1Char(';')))
        throw EIniFileException(QStringLiteral("Invalid profile entry"));

    int sectionLine = FindSection(cleanSection);
    if (sectionLine < 0) {
        // A blank line keeps sections apart for a reader of the file.
        if (!lines_.isEmpty() && !lines_.last().raw.trimmed().isEmpty()) lines_.append(NewLine(QByteArray()));
        lines_.append(NewLine("[" + cleanSection.toLocal8Bit() + "]"));
        // The new section is the last line and has no keys yet, so FindKey gives -1 and the key is
        // inserted right after it.
        sectionLine = int(lines_.size()) - 1;
    }
    const int keyLine = FindKey(sectionLine, cleanKey);
    if (keyLine >= 0) {
        if (lines_[keyLine].value == value.trimmed()) return;
        // Parse leaves end empty. Without this copy, a last line would lose its line end, and a
        // line further up would take lineEnd_ in place of its own.
        const QByteArray end = lines_[keyLine].end;
        // The blanks around '=' are not kept in a changed line: "Volume = 5" set to 7 becomes
        // "Volume=7".
        lines_[keyLine] = Parse(lines_[keyLine].key.toLocal8Bit() + "=" + value.trimmed().toLocal8Bit());
        lines_[keyLine].end = end;
        return;
    }
    // After the section's last non-blank line, so that blank lines before the next section stay.
    int insertAt = SectionEnd(sectionLine);
    // With "[A]", "x=1", a blank and "[B]", SectionEnd gives 3 and one step back gives 2, right
    // after "x=1". The bound keeps the key below its section line when only blanks follow.
    while (insertAt - 1 > sectionLine && lines_[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    lines_.insert(insertAt, NewLine(cleanKey.toLocal8Bit() + "=" + value.trimmed().toLocal8Bit()));
}

void IniDocument::SetInteger(const QString &section, const QString &key, int value) {
    // If "abc" is held and 0 is to be written, the first reading gives 0 but the second gives 1,
    // so the text is replaced by "0".
    const std::optional<QString> held = Value(section, key);
    // Read with two different defaults: a text that is no number gives each of them back.
    if (held && ParseProfileInteger(*held, 0) == value && ParseProfileInteger(*held, 1) == value) return;
    SetValue(section, key, QString::number(value));
}

// Removes one line, the first match; a later line with the same key then becomes the one Value
// finds. An absent section or key changes nothing.
void IniDocument::DeleteKey(const QString &section, const QString &key) {
    const int sectionLine = FindSection(section);
    if (sectionLine < 0) return;
    const int keyLine = FindKey(sectionLine, key);
    if (keyLine >= 0) lines_.removeAt(keyLine);
}

// Takes the section line and everything up to the next section line, including comments that stand
// just above that next section.
void IniDocument::EraseSection(const QString &section) {
    const int sectionLine = FindSection(section);
    if (sectionLine < 0) return;
    lines_.remove(sectionLine, SectionEnd(sectionLine) - sectionLine);
}

// A name that occurs again, in whatever case, is listed once, in its first spelling and place.
QStringList IniDocument::Sections() const {
    QStringList names;
    for (const Line &line : lines_)
        if (line.isSection && !names.contains(line.section, Qt::CaseInsensitive)) names.append(line.section);
    return names;
}

QStringList IniDocument::Keys(const QString &section) const {
    QStringList names;
    const int sectionLine = FindSection(section);
    if (sectionLine < 0) return names;
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (lines_[i].isKey && !names.contains(lines_[i].key, Qt::CaseInsensitive))
            names.append(lines_[i].key);
    return names;
}

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

// An unreadable file looks like an empty one here, which suits reading with defaults. Code that
// writes back must use TryLoad, as Update does.
IniDocument TIniFile::Load() const {
    return TryLoad().value_or(IniDocument());
}

// A missing file counts as an empty document, so that a first write can create it. On success
// `error` is left untouched.
std::optional<IniDocument> TIniFile::TryLoad(QString *error) const {
    const BoundedRead read = ReadRegularFile(fileName_);
    if (read.ok()) return IniDocument::FromBytes(read.bytes);
    if (read.status == BoundedRead::Missing) return IniDocument();
    if (error) *error = read.error;
    return std::nullopt;
}

void TIniFile::Save(const IniDocument &document) {
    // A file that may be read but not written stays as it is, as the profile services did; so
    // does whatever else lies at the name (a FIFO, a device, a folder).
    const QFileInfo info(fileName_);
    // Replacing a file through a temporary one needs rights to the folder, not to the old file, so
    // without this test a read-only file would be replaced.
    if (info.exists() && (!info.isWritable() || !info.isFile()))
        throw EIniFileException(UnableToWrite(fileName_));
    if (!ReplaceFileContents(fileName_, document.ToBytes()))
        throw EIniFileException(UnableToWrite(fileName_));
}

// Loads once, lets `edit` change the copy in memory and saves once. An exception of another type
// from `edit` passes through before Save, leaving the file alone.
void TIniFile::Update(const std::function<void(IniDocument &)> &edit) {
    // A file that could not be read whole is never written over with a document made without it.
    std::optional<IniDocument> loaded = TryLoad();
    if (!loaded) throw EIniFileException(UnableToWrite(fileName_));
    IniDocument document = std::move(*loaded);
    try {
        edit(document);
    } catch (const EIniFileException &) {
        // An entry refused by SetValue reaches the user with the same message as a failed write.
        throw EIniFileException(UnableToWrite(fileName_));
    }
    Save(document);
}

// Each call reads and parses the whole file; for several values of one moment, take one Load and
// ask that document.
QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const {
    return Load().Value(section, key).value_or(defaultValue);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
    const std::optional<QString> value = Load().Value(section, key);
    return value ? ParseProfileInteger(*value, defaultValue) : defaultValue;
}

// Reads through ReadInteger: "2" and "-1" are true, and a text such as "yes" gives the default.
bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const {
    return Load().SectionExists(section);
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    return Load().ValueExists(section, key);
}

QStringList TIniFile::ReadSections() const {
    return Load().Sections();
}

QStringList TIniFile::ReadSection(const QString &section) const {
    return Load().Keys(section);
}

// Capturing by reference is enough, since Update runs the lambda before it returns.
void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    Update([&](IniDocument &document) { document.SetValue(section, key, value); });
}

// Compares as text, unlike IniDocument::SetInteger: writing 16 over "0x10" turns the line's value
// into "16".
void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
    Update([&](IniDocument &document) { document.DeleteKey(section, key); });
}

void TIniFile::EraseSection(const QString &section) {
    Update([&](IniDocument &document) { document.EraseSection(section); });
}
