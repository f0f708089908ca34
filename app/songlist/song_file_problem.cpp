// SPDX-License-Identifier: MIT
#include "songlist/song_file_problem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace kestrel {

SongFileCheck CheckSongFile(const QString &path, QFile *file) {
    SongFileCheck check;
    const QFileInfo info(path);
    if (!info.exists()) {
        check.state = SongFileState::Missing;
        check.problem = QCoreApplication::translate("SongFacts", "找不到檔案");
        return check;
    }
    if (!info.isFile()) {
        check.state = SongFileState::NotRegular;
        check.problem = QCoreApplication::translate("SongFacts", "不是一般檔案");
        return check;
    }
    QFile own(path);
    QFile &opened = file ? *file : own;
    opened.setFileName(path);
    if (!opened.open(QIODevice::ReadOnly)) {
        check.state = SongFileState::Unreadable;
        check.problem = QCoreApplication::translate("SongFacts", "無法讀取: ") + opened.errorString();
    }
    return check;
}

QString SongFileProblem(const QString &path) {
    return CheckSongFile(path).problem;
}

} // namespace kestrel
