// SPDX-License-Identifier: MIT
// TSongListView: the song list as a table. Each row is one entry, the full path of a song (in the
// user's order, the same file as often as it was added); the columns show what the facts reader
// found out about it, filling in as the songs are read. TSongTotalLabel shows the list's play time
// against the disc's capacity. The entry functions keep the names of a list box (count, item,
// addItems, currentRow …), which is what the song list was before it had columns.
#pragma once

#include "songlist/m3u_playlist.h"
#include "songlist/song_facts.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTreeWidget>

class TSongListView : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { colFileName, colLength, colTitle, colArtist, colFormat, kColumnCount };
    // Item data of the file-name column: the entry's full path, and whether the row is marked
    // (a song that cannot be read, or one that is not CD audio while conversions keep the format).
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kMarkRole = Qt::UserRole + 1;
    // Item data of the format column: its short form ("L3 44.1k 128k JS"), shown instead of the
    // full text when the column is too narrow for that; the item's text stays the full one.
    static constexpr int kShortTextRole = Qt::UserRole + 2;
    enum Mark { NoMark = 0, Pending, NotCdAudio, Broken };

    explicit TSongListView(QWidget *parent = nullptr);
    ~TSongListView() override;

    // Entries.
    int count() const { return topLevelItemCount(); }
    QTreeWidgetItem *item(int row) const { return topLevelItem(row); }
    int row(const QTreeWidgetItem *item) const;
    int currentRow() const;
    void setCurrentRow(int row,
                       QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect);
    QTreeWidgetItem *takeItem(int row) { return takeTopLevelItem(row); }
    void addItem(const QString &song) { insertItems(count(), {song}); }
    void addItems(const QStringList &songs) { insertItems(count(), songs); }
    // Inserts songs before `row`. `hints` (one per song, or none) is what a playlist said of
    // them, shown until the songs' own facts are read.
    void insertItems(int row, const QStringList &songs, const QList<kestrel::m3u::ExtInf> &hints = {});
    QString Song(int row) const;
    QStringList Songs() const;
    // The entry at `row` names `song` from now on (shuffling and moving exchange entries).
    void SetSong(int row, const QString &song);

    // What is known of a song; null until it has been read.
    const kestrel::SongFacts *FactsOf(const QString &song) const { return reader_.Find(song); }
    // The title a song is shown by: its tags', else a playlist's, else its file name.
    QString TitleOf(const QString &song) const;
    int PendingCount() const { return reader_.PendingCount(); }
    kestrel::ListTotal Total() const;
    // Reads every song again, keeping what is shown until then (tags were written, or the code
    // page of version 1 tags changed).
    void RereadAll();
    // Reads again the songs (all, without a list) whose files changed, came or went since they
    // were read, so that a song deleted meanwhile is marked "找不到檔案".
    void CheckFiles(const QStringList &songs = {});
    // Marks the rows of the song that plays (an empty text: none plays).
    void SetPlayingSong(const QString &song);
    const QString &PlayingSong() const { return playing_; }
    // Takes the settings the columns depend on: the code page of version 1 tags, whether
    // conversions make CD audio (then no song is marked for its format) and the disc capacity.
    void ApplySettings();

protected:
    bool viewportEvent(QEvent *event) override;

signals:
    // The list's play time changed (songs added, removed, read).
    void totalChanged();
    // The facts of these songs were read.
    void songsRead(const QStringList &songs);

private:
    void Render(QTreeWidgetItem *item);
    // Shares the width among the columns, until the user sizes one himself.
    void FitColumns();
    void FactsRead(const QStringList &songs);

    kestrel::SongFactsReader reader_;
    QHash<QString, kestrel::m3u::ExtInf> hints_;
    QByteArray codePage_;
    QString playing_;
    bool cdFormat_ = false;
    int capacityMinutes_ = 80;
    int gapSeconds_ = 2;
    bool fitColumns_ = true;
    bool fitting_ = false;
};

// "52:17 / 80:00" under the song list; red, with the excess in its tooltip, when the songs no
// longer fit on the disc.
// Draws a cell's short text (TSongListView::kShortTextRole) where its full text would be cut.
class TShortWhenNarrowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class TSongTotalLabel : public QLabel {
    Q_OBJECT
public:
    // The label is laid out in its window's form; it shows a total once it has its list.
    explicit TSongTotalLabel(QWidget *parent = nullptr);
    void SetSongList(TSongListView *songs);
    void Update();

private:
    TSongListView *songs_ = nullptr;
};
