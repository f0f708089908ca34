// SPDX-License-Identifier: MIT
// The seam through which every window asks for file names (the main window's open dialog od1 and
// save dialog sd1, the tag editor's odOpenFile). The program uses Qt's file dialog; tests install
// ScriptedFileDialogs to answer.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrel {

struct FileDialogRequest {
    QWidget *parent = nullptr;
    bool save = false;
    QString title;
    // Pairs of description and patterns separated by "|": "歌曲清單檔 (*.M3U)|*.m3u|全部檔案|*.*".
    QString filter;
    QString defaultSuffix;
    // Where the dialog starts and the name it offers (which may be a pattern such as "*.mp?");
    // empty: the working folder and no name.
    QString folder;
    QString fileName;
    // The dialog's object name, after the control it stands for ("odOpenFile"); may be empty.
    QString name;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file's full name, or an empty text when the user cancelled.
    virtual QString Run(const FileDialogRequest &request) = 0;
};

// The installed implementation (Qt's file dialog unless a test installed another).
FileDialogs &CurrentFileDialogs();
FileDialogs *InstallFileDialogs(FileDialogs *dialogs);

// The "description|patterns|..." filter in Qt's form: "description (patterns);;...".
QString QtNameFilters(const QString &filter);

// For tests: records every request and answers from a queue (then with an empty text).
class ScriptedFileDialogs : public FileDialogs {
public:
    QList<FileDialogRequest> Shown;
    QStringList Answers;
    QString Run(const FileDialogRequest &request) override;
};

class ScopedFileDialogs {
public:
    explicit ScopedFileDialogs(FileDialogs *dialogs) : previous_(InstallFileDialogs(dialogs)) {}
    ~ScopedFileDialogs() { InstallFileDialogs(previous_); }
    ScopedFileDialogs(const ScopedFileDialogs &) = delete;
    ScopedFileDialogs &operator=(const ScopedFileDialogs &) = delete;

private:
    FileDialogs *previous_;
};

} // namespace kestrel
