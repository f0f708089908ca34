// SPDX-License-Identifier: MIT
#include "file_browser.h"

#include "songlist/song_paths.h"
#include "util/native_path.h"
#include "util/xfunc1.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace kestrel {

namespace {

// A folder's names (read by their bytes: Qt's own listing passes over those that are not UTF-8)
// in the order of the system's file lists, without regard to case.
QStringList SortedNames(QStringList names) {
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&order](const QString &a, const QString &b) {
        const int shown = order.compare(ShownPath(a), ShownPath(b));
        // Names that compare equal without regard to case, such as "Song.mp3" and "song.mp3", fall
        // back to code order, so their places do not vary between readings.
        return shown != 0 ? shown < 0 : a < b;
    });
    return names;
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent) {
    // Long mount points must not widen the column.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    Refresh();
    // activated comes only from the user's own choice, so the setCurrentIndex calls in Refresh and
    // ShowVolumeOf raise no driveChanged.
    connect(this, &QComboBox::activated, this, [this](int index) { emit driveChanged(itemText(index)); });
}

void TDriveComboBox::Refresh() {
    const QString shown = currentText();
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString &root : MountedVolumes())
        addItem(icon, root);
    // Clearing lost the choice, so it is found again by its text; when that volume is gone,
    // findText gives -1 and the first entry is taken.
    if (!shown.isEmpty()) setCurrentIndex(std::max(0, findText(shown)));
}

void TDriveComboBox::showPopup() {
    Refresh();
    QComboBox::showPopup();
}

void TDriveComboBox::ShowVolumeOf(const QString &folder) {
    const QString root = VolumeRootOf(folder);
    int index = findText(root);
    // The volume may have been mounted since the last reading, so the list is read once more
    // before giving up.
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
    // The first changed signal is raised in here, before an owner can connect to it; the owner has
    // to ask Directory() for the starting folder.
    SetDirectory(QDir::currentPath());
}

bool TDirectoryListBox::SetDirectory(const QString &folder) {
    if (folder.isEmpty() || NativeKindOf(folder) != NativeKind::Folder) return false;
    const QString clean = AbsolutePath(folder);
    // Opening the current folder again succeeds without a refill or a signal, so new sub-folders
    // do not show up this way.
    if (clean == directory_) return true;
    directory_ = clean;
    // From OpenRow, `folder` refers to an element of rowPaths_, which Fill clears. After this call
    // only directory_ may be used.
    Fill();
    emit changed(directory_);
    return true;
}

void TDirectoryListBox::OpenRow(int row) {
    // currentRow() is -1 when the list has no current item, so the range check also covers Enter
    // pressed then.
    if (row >= 0 && row < rowPaths_.size()) SetDirectory(rowPaths_[row]);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

// Row i of the list stands for rowPaths_[i]. The shown text is indented and shortened, so OpenRow
// relies on the two being filled in step.
void TDirectoryListBox::Fill() {
    clear();
    rowPaths_.clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the volume's root down to the current folder, each one step further in.
    const QString root = VolumeRootOf(directory_);
    QStringList chain{root};
    const QString below = directory_.mid(root.size());
    QString path = root;
    // With the root "/media/disk" and the folder "/media/disk/Music/Album", the rest is
    // "/Music/Album"; skipping the empty part before its first slash leaves two steps, and the
    // chain has three folders, indented by 0, 2 and 4 spaces.
    for (const QString &part : below.split(u'/', Qt::SkipEmptyParts)) {
        path = JoinPath(path, part);
        chain << path;
    }
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = depth == 0 ? folder : folder.mid(folder.lastIndexOf(u'/') + 1);
        addItem(new QListWidgetItem(openIcon, QString(depth * 2, u' ') + ShownPath(name)));
        rowPaths_ << folder;
        ++depth;
    }
    // The last row is the current folder only until the sub-folders are added, so it must be made
    // current here.
    setCurrentRow(count() - 1);

    QStringList subFolders;
    for (const QString &name : NativeFolderEntries(directory_))
        if (!name.startsWith(u'.') && NativeKindOf(JoinPath(directory_, name)) == NativeKind::Folder)
            subFolders << name;
    for (const QString &name : SortedNames(subFolders)) {
        // The loop above left depth one past the current folder, which puts its sub-folders one
        // step further in.
        addItem(new QListWidgetItem(closedIcon, QString(depth * 2, u' ') + ShownPath(name)));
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
        // Clearing and filling can move the current row, and each move would raise changed. The
        // inner scope ends the blocking before the single changed below, which is raised even when
        // no folder is set.
        const QSignalBlocker quiet(this);
        clear();
        if (!directory_.isEmpty()) {
            // Name filters match without regard to case, as the file lists of other systems did.
            const QStringList filters = QDir::nameFiltersFromString(mask_);
            QStringList names;
            for (const QString &name : NativeFolderEntries(directory_))
                if (!name.startsWith(u'.') && QDir::match(filters, ShownPath(name)) &&
                    NativeKindOf(JoinPath(directory_, name)) == NativeKind::File)
                    names << name;
            // Shown as text, kept as the name's own bytes for the song list.
            for (const QString &name : SortedNames(names)) {
                auto *item = new QListWidgetItem(ShownPath(name));
                item->setData(Qt::UserRole, name);
                addItem(item);
            }
        }
    }
    emit changed();
}

QStringList TFileListBox::SelectedFileNames() const {
    QStringList names;
    // Walking the rows gives list order, which selectedItems() does not promise. The stored name
    // is returned, not the shown text, because the caller joins it to the folder to reach the
    // file.
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) names << item(i)->data(Qt::UserRole).toString();
    return names;
}

int TFileListBox::SelectedCount() const {
    return int(selectedItems().size());
}

} // namespace kestrel
