// SPDX-License-Identifier: MIT
#include "file_dialogs.h"

#include <QFileDialog>

namespace kestrel {

namespace {

// A new dialog is built for each request, so no folder, filter or name carries over from one to
// the next.
class QtFileDialogs : public FileDialogs {
public:
    QString Run(const FileDialogRequest &request) override {
        QFileDialog dialog(request.parent, request.title, request.folder);
        dialog.setObjectName(request.name);
        dialog.setNameFilters(QtNameFilters(request.filter).split(QStringLiteral(";;")));
        // The caller asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (request.save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(request.defaultSuffix);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
        // A cancelled dialog and an empty selection both give an empty text, which callers take as
        // "do nothing".
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    }
};

FileDialogs *installed = nullptr;

} // namespace

FileDialogs &CurrentFileDialogs() {
    static QtFileDialogs qtDialogs;
    // Looked up on each call, so an installed replacement answers from the next request on.
    return installed ? *installed : qtDialogs;
}

// Takes no ownership: the object must stay alive while it is installed. The old pointer is
// returned so that ScopedFileDialogs can put it back; null brings Qt's dialog back.
FileDialogs *InstallFileDialogs(FileDialogs *dialogs) {
    FileDialogs *previous = installed;
    installed = dialogs;
    return previous;
}

// Example: "清單 (*.M3U)|*.m3u;*.m3u8|全部|*" gives "清單 (*.m3u *.m3u8);;全部 (*)". The description's own
// bracket is cut off first, or the patterns would show twice.
QString QtNameFilters(const QString &filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Steps by pairs; a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const qsizetype open = description.indexOf(u'(');
        if (open > 0) description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

QString ScriptedFileDialogs::Run(const FileDialogRequest &request) {
    Shown << request;
    return Answers.isEmpty() ? QString() : Answers.takeFirst();
}

} // namespace kestrel
