// SPDX-License-Identifier: MIT
// Our profile (INI) files: sections in square brackets, "key=value" lines below them.
//
// Semantics kept from the classic profile services, which stored files and other programs
// rely on:
// - section and key names match without regard to case; surrounding blanks are ignored;
// - a missing file, section or key reads as the default;
// - writing a key replaces its value in place, or adds it after the last line of its section,
//   or adds the section at the end of the file; writing into a missing file creates it;
// - every other line (comments, blank lines, unknown keys), each line's own line end and the
//   order of lines is kept byte for byte, and so is a key's line when the value written is the one
//   it holds (a value in another encoding, read as best the locale's can, comes back as it was);
// - integers are decimal, or hexadecimal after "0x"/"0X"; anything else reads as the default.
// Texts are in the locale's 8-bit encoding.
//
// A write never leaves a half-written file: the new contents go to a temporary file in the
// same folder, which then replaces the old file.
//
// Only a regular file of at most 16 MiB is read (a FIFO, a device or a folder at the file's name
// reads as a missing file, and is never written over): the settings file is read at start, where
// a blocking read would keep the program from opening.
#ifndef KESTREL_UTIL_INIFILE_H
#define KESTREL_UTIL_INIFILE_H

#include "util/exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Raised when a profile file cannot be written: "無法寫入 <file name>。" ("Unable to write to
// <file name>." in the English interface).
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// "0x1F" -> 31, "-12" -> -12, " 7 " -> 7; anything that is not a whole number gives `defaultValue`.
int ParseProfileInteger(const QString &text, int defaultValue);

// The contents of one profile file, in memory. Lines are kept as the file's bytes, so that
// lines nobody touches are written back unchanged whatever their encoding.
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument FromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // The value of the first matching key of the first matching section.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    // Replaces the value (keeping the key's spelling in the file), or appends the key; a key that
    // already holds the value keeps its line as it is.
    // Line breaks in a value or name are refused with EIniFileException, as they would break the file.
    void SetValue(const QString &section, const QString &key, const QString &value);
    // As SetValue with the number in decimal, but a key whose value already reads as the number
    // ("0x10" for 16) keeps its line.
    void SetInteger(const QString &section, const QString &key, int value);
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;

private:
    struct Line {
        QByteArray raw;  // the line as in the file, without its line end
        QByteArray end;  // its line end as in the file; empty for a last line without one
        QString section; // section name when this is a section line
        QString key;     // key name when this is a key line
        QString value;   // value of a key line
        bool isSection = false;
        bool isKey = false;
    };
    static Line Parse(const QByteArray &raw);
    // A line made here, ending as most lines of the file do.
    Line NewLine(const QByteArray &raw) const;
    int FindSection(const QString &section) const; // index of the section line, or -1
    int SectionEnd(int sectionLine) const;         // index past the section's last line
    int FindKey(int sectionLine, const QString &key) const;

    QList<Line> lines_;
    QByteArray lineEnd_ = "\n"; // for the lines made here
};

// A profile file by name. Every read looks at the file as it is now, and every write updates
// the file at once, so several TIniFile objects on one file stay in step.
class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return fileName_; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const; // the key names

    // Each raises EIniFileException ("無法寫入 <file>。") when the file cannot be written;
    // the file then keeps its previous contents.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    // Several changes written as one replacement of the file: all of them or none.
    void Update(const std::function<void(IniDocument &)> &edit);

    // The file's current contents (empty when it is missing, unreadable or refused).
    IniDocument Load() const;
    // As Load, but a file that exists and cannot be read or is refused (not a regular file, too
    // large) gives no document and the reason, for the user, in `error`.
    std::optional<IniDocument> TryLoad(QString *error = nullptr) const;
    // Replaces the file with the document; raises EIniFileException on failure, also when the
    // name holds something other than a regular file.
    void Save(const IniDocument &document);

private:
    QString fileName_;
};

#endif
