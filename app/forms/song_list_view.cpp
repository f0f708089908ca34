// SPDX-License-Identifier: MIT
#include "song_list_view.h"

#include "songlist/song_paths.h"
#include "util/settings.h"

#include <QApplication>
#include <QHeaderView>
#include <QSet>
#include <QStyle>

using namespace kestrel;

namespace {

const QColor kBrokenColour(0xb0, 0x00, 0x20);
const QColor kNotCdColour(0xa0, 0x50, 0x00);
const QColor kErrorColour(0xc0, 0x00, 0x00);

} // namespace

TSongListView::TSongListView(QWidget *parent) : QTreeWidget(parent) {
    setColumnCount(kColumnCount);
    setHeaderLabels({QStringLiteral("檔名"), QStringLiteral("長度"), QStringLiteral("標題"),
                     QStringLiteral("演出者"), QStringLiteral("格式")});
    headerItem()->setTextAlignment(colLength, Qt::AlignRight | Qt::AlignVCenter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true); // a long list lays out without measuring every row
    setAllColumnsShowFocus(true);
    setSortingEnabled(false); // the order is the user's
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);
    QHeaderView *columns = header();
    columns->setStretchLastSection(true);
    columns->setSectionsMovable(false);
    const QFontMetrics metrics(font());
    const auto width = [&](const char *sample) {
        return metrics.horizontalAdvance(QString::fromUtf8(sample)) + 16;
    };
    setColumnWidth(colFileName, width("03 Yesterday Once.mp3"));
    setColumnWidth(colLength, width("00:00"));
    setColumnWidth(colTitle, width("月亮代表我的心心"));
    setColumnWidth(colArtist, width("演出者演出者"));

    connect(&reader_, &SongFactsReader::factsRead, this, &TSongListView::FactsRead);
    // However the entries change (including through the item functions), the total follows.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TSongListView::totalChanged);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &TSongListView::totalChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, &TSongListView::totalChanged);
    ApplySettings();
}

int TSongListView::row(const QTreeWidgetItem *item) const {
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

int TSongListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TSongListView::setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags) {
    QTreeWidgetItem *target = item(row);
    if (!target) return;
    selectionModel()->setCurrentIndex(indexFromItem(target), flags | QItemSelectionModel::Rows);
}

void TSongListView::insertItems(int row, const QStringList &songs, const QList<m3u::ExtInf> &hints) {
    if (songs.isEmpty()) return;
    if (row < 0 || row > count()) row = count();
    QList<QTreeWidgetItem *> items;
    items.reserve(songs.size());
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const QString &song = songs[i];
        // A playlist's word on a song holds until the song itself is read; a later playlist's
        // word replaces an earlier one.
        if (i < hints.size() && (hints[i].seconds >= 0 || !hints[i].title.isEmpty()) && !reader_.Find(song))
            hints_.insert(song, hints[i]);
        auto *entry = new QTreeWidgetItem;
        entry->setData(colFileName, kPathRole, song);
        Render(entry);
        items << entry;
    }
    insertTopLevelItems(row, items);
    reader_.Request(songs);
}

QString TSongListView::Song(int row) const {
    const QTreeWidgetItem *entry = item(row);
    return entry ? entry->data(colFileName, kPathRole).toString() : QString();
}

QStringList TSongListView::Songs() const {
    QStringList songs;
    songs.reserve(count());
    for (int i = 0; i < count(); ++i)
        songs << Song(i);
    return songs;
}

void TSongListView::SetSong(int row, const QString &song) {
    QTreeWidgetItem *entry = item(row);
    if (!entry) return;
    entry->setData(colFileName, kPathRole, song);
    Render(entry);
}

QString TSongListView::TitleOf(const QString &song) const {
    const SongFacts *facts = reader_.Find(song);
    if (!facts) {
        const auto hint = hints_.constFind(song);
        if (hint != hints_.constEnd() && !hint->title.isEmpty()) return hint->title;
    }
    return ShownTitle(song, facts);
}

ListTotal TSongListView::Total() const {
    QList<int> seconds;
    seconds.reserve(count());
    for (int i = 0; i < count(); ++i) {
        const QString song = Song(i);
        const SongFacts *facts = reader_.Find(song);
        if (facts)
            seconds << (facts->Readable() ? facts->seconds : -1);
        else
            seconds << hints_.value(song).seconds; // -1 without a playlist's word
    }
    return TotalOf(seconds, capacityMinutes_);
}

void TSongListView::RereadAll() {
    reader_.Reread(Songs());
}

void TSongListView::ApplySettings() {
    const TKestrelSettings &settings = KestrelSettings();
    const QByteArray codePage = settings.ID3Charset().toLatin1();
    const bool cdFormat = settings.CdFormat;
    const int capacity =
        settings.DiscCapacityMinutes > 0 ? settings.DiscCapacityMinutes : kDefaultDiscCapacityMinutes;
    const bool codePageChanged = !codePage.isEmpty() && codePage != codePage_;
    const bool marksChanged = cdFormat != cdFormat_;
    const bool capacityChanged = capacity != capacityMinutes_;
    cdFormat_ = cdFormat;
    capacityMinutes_ = capacity;
    if (codePageChanged) {
        const bool first = codePage_.isEmpty();
        codePage_ = codePage;
        reader_.SetTagCodePage(codePage);
        if (!first) RereadAll();
    }
    if (marksChanged)
        for (int i = 0; i < count(); ++i)
            Render(item(i));
    if (capacityChanged) emit totalChanged();
}

void TSongListView::FactsRead(const QStringList &songs) {
    const QSet<QString> read(songs.begin(), songs.end());
    for (const QString &song : songs)
        hints_.remove(song);
    for (int i = 0; i < count(); ++i)
        if (read.contains(Song(i))) Render(item(i));
    emit totalChanged();
    emit songsRead(songs);
}

void TSongListView::Render(QTreeWidgetItem *entry) {
    const QString song = entry->data(colFileName, kPathRole).toString();
    const SongFacts *facts = reader_.Find(song);
    QString length, title, artist, format, note;
    Mark mark = NoMark;
    if (facts) {
        title = facts->title;
        artist = facts->artist;
        if (facts->Readable()) {
            length = FormatMinutes(facts->seconds);
            format = FormatDescription(*facts);
            const QString reason = NotCdAudioReason(*facts);
            if (!cdFormat_ && !reason.isEmpty()) {
                mark = NotCdAudio;
                note =
                    QStringLiteral("不是 CD 音訊 (%1): 轉出的 WAV 檔要先轉成 44.1 kHz 立體聲才能燒成音樂 CD.")
                        .arg(reason);
            }
        } else {
            mark = Broken;
            length = QStringLiteral("—");
            format = QStringLiteral("⚠ ") + facts->problem;
            note = facts->problem;
        }
    } else {
        mark = Pending;
        const m3u::ExtInf hint = hints_.value(song);
        length = hint.seconds >= 0 ? FormatMinutes(hint.seconds) : QStringLiteral("…");
        title = hint.title;
        format = QStringLiteral("讀取中…");
    }

    entry->setText(colFileName, SongFileName(song));
    entry->setText(colLength, length);
    entry->setText(colTitle, title);
    entry->setText(colArtist, artist);
    entry->setText(colFormat, format);
    entry->setData(colFileName, kMarkRole, int(mark));
    entry->setTextAlignment(colLength, Qt::AlignRight | Qt::AlignVCenter);
    const QString tip = note.isEmpty() ? song : song + u'\n' + note;
    QFont font = this->font();
    font.setItalic(mark == Pending); // what a playlist said, or nothing yet: not the song's own word
    for (int column = 0; column < kColumnCount; ++column) {
        entry->setToolTip(column, tip);
        entry->setFont(column, font);
        if (mark == Broken)
            entry->setForeground(column, kBrokenColour);
        else if (mark == Pending)
            entry->setForeground(column, palette().color(QPalette::Disabled, QPalette::Text));
        else
            entry->setData(column, Qt::ForegroundRole, QVariant());
    }
    if (mark == NotCdAudio) entry->setForeground(colFormat, kNotCdColour);
    entry->setIcon(colFileName,
                   mark == Broken ? style()->standardIcon(QStyle::SP_MessageBoxCritical) : QIcon());
    entry->setIcon(colFormat,
                   mark == NotCdAudio ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

// ---------------------------------------------------------------------------------------------

TSongTotalLabel::TSongTotalLabel(TSongListView *songs, QWidget *parent) : QLabel(parent), songs_(songs) {
    setObjectName(QStringLiteral("lblTotal"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    connect(songs_, &TSongListView::totalChanged, this, &TSongTotalLabel::Update);
    Update();
}

void TSongTotalLabel::Update() {
    const ListTotal total = songs_->Total();
    setText(QStringLiteral("總長度 ") + total.Text());
    setToolTip(total.ToolTip());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText,
                     total.Over() ? kErrorColour : QApplication::palette().color(QPalette::WindowText));
    setPalette(colours);
}
