// SPDX-License-Identifier: MIT
// The song-selection page's file browser: the volume list, the folder list and the file list.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace kestrel {

// The list of volumes: "/" and the mount points of the mounted volumes.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget *parent = nullptr);
    void Refresh();
    QString Drive() const { return currentText(); }
    // Shows the volume that holds `folder`, without raising driveChanged.
    void ShowVolumeOf(const QString &folder);
    // The list is read again each time it opens, so a volume mounted meanwhile shows up.
    void showPopup() override;
signals:
    void driveChanged(const QString &root);
};

// The folder list: the folders from the volume's root down to the current folder, then the
// current folder's sub-folders. A double click or Enter opens a folder.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget *parent = nullptr);
    QString Directory() const { return directory_; }
    // Opens the folder; returns false (and changes nothing) when it does not exist.
    bool SetDirectory(const QString &folder);
    // Opens the folder at the given row (an ancestor or a sub-folder).
    void OpenRow(int row);
signals:
    void changed(const QString &folder);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Fill();
    QString directory_;
    QStringList rowPaths_;
};

// The file list: the files of one folder that match the mask (without regard to case), sorted by
// name, with multiple selection.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget *parent = nullptr);
    void SetMask(const QString &mask);
    void SetDirectory(const QString &folder);
    QString Directory() const { return directory_; }
    QStringList SelectedFileNames() const; // in list order
    int SelectedCount() const;
    // Re-reads the folder.
    void Update();
signals:
    // Raised when the list re-reads its folder and when its current item moves.
    void changed();

private:
    QString directory_;
    QString mask_ = QStringLiteral("*.mp3");
};

} // namespace kestrel
