// SPDX-License-Identifier: MIT
#include "file_browser.h"

#include "songlist/song_paths.h"
#include "util/xfunc1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace kestrel {

// Provides three list controls for choosing a volume, a folder and files. They do not know each
// other: each announces a change by signal, and the owner passes the new folder on to the next
// one. The folder list keeps the full path of each row beside its indented label, and the file
// list reads its folder again whenever folder or mask is set.
TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent) {
    // Long mount points must not widen the column.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    Refresh();
    // activated fires only for a choice by the user, so ShowVolumeOf can move the index without
    // sending driveChanged back to the owner.
    connect(this, &QComboBox::activated, this, [this](int index) { emit driveChanged(itemText(index)); });
}

void TDriveComboBox::Refresh() {
    const QString shown = currentText();
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString &root : MountedVolumes())
        addItem(icon, root);
    // Refilling loses the selection, so it is looked up again by text. If that volume is gone,
    // findText gives -1 and max turns it into the first entry.
    if (!shown.isEmpty()) setCurrentIndex(std::max(0, findText(shown)));
}

void TDriveComboBox::showPopup() {
    Refresh();
    QComboBox::showPopup();
}

// The volumes are read again only when the root is not in the list; if it is still missing, the
// box stays as it was.
void TDriveComboBox::ShowVolumeOf(const QString &folder) {
    const QString root = VolumeRootOf(folder);
    int index = findText(root);
    if (index < 0) {
        Refresh();
        index = findText(root);
    }
    if (index >= 0) setCurrentIndex(index);
}

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { OpenRow(row(item)); });
    // Nobody can be connected yet, so this first folder is set without any listener hearing of it.
    SetDirectory(QDir::currentPath());
}

bool TDirectoryListBox::SetDirectory(const QString &folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    // Works on its own copy: the argument may be an element of rowPaths_, which Fill clears.
    QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folder already shown counts as success, but is neither read again nor announced.
    if (clean == directory_) return true;
    directory_ = clean;
    Fill();
    emit changed(directory_);
    return true;
}

void TDirectoryListBox::OpenRow(int row) {
    if (row >= 0 && row < rowPaths_.size()) SetDirectory(rowPaths_[row]);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenRow(currentRow());
        // Returning without the base class keeps Enter in the list, so it does not also reach a
        // dialog's default button.
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::Fill() {
    clear();
    rowPaths_.clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the volume's root down to the current folder, each one step further in.
    const QString root = VolumeRootOf(directory_);
    // With root "/" and folder "/srv/music" the chain is "/", "/srv", "/srv/music", indented by 0,
    // 2 and 4 blanks; the subfolders follow with 6.
    QStringList chain{root};
    const QString below = directory_.mid(root.size());
    QString path = root;
    for (const QString &part : below.split(u'/', Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        chain << path;
    }
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = depth == 0 ? folder : folder.mid(folder.lastIndexOf(u'/') + 1);
        addItem(new QListWidgetItem(openIcon, QString(depth * 2, u' ') + name));
        rowPaths_ << folder;
        ++depth;
    }
    // Must come before the subfolders are added, while the last row is still the current folder.
    setCurrentRow(count() - 1);

    QDir dir(directory_);
    const QStringList subFolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString &name : subFolders) {
        addItem(new QListWidgetItem(closedIcon, QString(depth * 2, u' ') + name));
        rowPaths_ << JoinPath(directory_, name);
    }
}

TFileListBox::TFileListBox(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this] { emit changed(); });
}

void TFileListBox::SetMask(const QString &mask) {
    mask_ = mask;
    Update();
}

void TFileListBox::SetDirectory(const QString &folder) {
    directory_ = folder;
    Update();
}

void TFileListBox::Update() {
    {
        // Clearing and filling would emit changed for half-built lists. The block ends with this
        // scope, so the single signal below gets through.
        const QSignalBlocker quiet(this);
        clear();
        if (!directory_.isEmpty()) {
            // Name filters match without regard to case, as the file lists of other systems did.
            QDir dir(directory_, mask_, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware, QDir::Files);
            addItems(dir.entryList());
        }
    }
    emit changed();
}

// Walks the rows, so the names come in list order and not in the order they were clicked.
QStringList TFileListBox::SelectedFileNames() const {
    QStringList names;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) names << item(i)->text();
    return names;
}

int TFileListBox::SelectedCount() const {
    return int(selectedItems().size());
}

} // namespace kestrel
