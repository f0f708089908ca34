// SPDX-License-Identifier: MIT
#include "song_list_view.h"

#include "util/native_path.h"

#include "readable_colour.h"
#include "songlist/song_paths.h"
#include "util/settings.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QSet>
#include <QStyle>

#include <algorithm>

using namespace kestrel;

// Keeps one tree row per song, holding the song's path as item data; every shown text, mark and
// colour is rebuilt from that path by Render. Paths come in through insertItems, which asks
// reader_ for their facts; until these arrive, rows show a playlist's hints from hints_. FactsRead
// then drops the hints, renders the matching rows and emits totalChanged, on which TSongTotalLabel
// calls Total again. ApplySettings stores the code page, CD format, gap and capacity that Render,
// reader_ and Total depend on. The delegate swaps in the short format text that Render leaves on
// the item.
TSongListView::TSongListView(QWidget *parent) : QTreeWidget(parent) {
    setColumnCount(kColumnCount);
    setHeaderLabels({tr("檔名"), tr("長度"), tr("標題"), tr("演出者"), tr("格式")});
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
    // The view takes no ownership of a column's delegate; the parent given here is what deletes
    // it.
    setItemDelegateForColumn(colFormat, new TShortWhenNarrowDelegate(this));
    QHeaderView *columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setMinimumSectionSize(24);
    // setColumnWidth in FitColumns raises this signal too, so fitting_ tells those calls from a
    // resize by the user. The first resize from elsewhere ends the automatic fit, since nothing
    // here sets fitColumns_ back to true.
    connect(columns, &QHeaderView::sectionResized, this, [this] {
        if (!fitting_) fitColumns_ = false;
    });

    connect(&reader_, &SongFactsReader::factsRead, this, &TSongListView::FactsRead);
    // However the entries change (including through the item functions), the total follows.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TSongListView::totalChanged);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &TSongListView::totalChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, &TSongListView::totalChanged);
    ApplySettings();
}

// The item model outlives this part of the object and announces its own clearing.
TSongListView::~TSongListView() {
    // Otherwise totalChanged could go out while the base class is torn down, and a listener
    // calling Total would reach reader_ and hints_ after their destruction.
    disconnect(model(), nullptr, this, nullptr);
}

// The base class handles the event first and its result is returned unchanged. The fit follows
// each viewport resize, including one caused by a vertical scroll bar that appears or goes.
bool TSongListView::viewportEvent(QEvent *event) {
    const bool handled = QTreeWidget::viewportEvent(event);
    if (event->type() == QEvent::Resize) FitColumns();
    return handled;
}

// Each column asks for the width of a typical text; a wide list gives the spare width to the file
// name and the title, a narrow one shrinks the columns alike (their texts elided, whole in the
// tooltips) so that every column stays in sight.
void TSongListView::FitColumns() {
    if (!fitColumns_) return;
    const QFontMetrics metrics(font());
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    // Samples are measured in the view's current font, so the shares follow the font size instead
    // of fixed pixel counts.
    const auto width = [&](const QString &sample) { return metrics.horizontalAdvance(sample) + padding; };
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4;
    // The length column is rigid: it gets the wider of a sample time and its own header, and the
    // other columns share what remains.
    const int length =
        std::max(width("00:00"), metrics.horizontalAdvance(headerItem()->text(colLength)) + padding);
    // What a column asks for, and what it keeps in a narrow list before the others give way.
    // The format in full, and in short when the full one would be cut.
    const int fullFormat = width(QStringLiteral("Layer III 44.1 kHz 128 kbit/s ") +
                                 QCoreApplication::translate("SongFacts", "聯合立體聲")) +
                           icon;
    // Both arrays are indexed by Column, so their entries must stay in the order of that enum.
    const int wanted[] = {width(QStringLiteral("03 Yesterday Once More.mp3")) + icon, length,
                          width(QStringLiteral("Yesterday Once More")), width(QStringLiteral("Carpenters")),
                          fullFormat};
    const int least[] = {width(QStringLiteral("01 晴天.mp3")) + icon, length,
                         width(QStringLiteral("月亮代表")), width(QStringLiteral("周杰倫")),
                         width(QStringLiteral("L3 44.1k V320k DC")) + icon};
    const int flexibleColumns[] = {colFileName, colTitle, colArtist, colFormat};
    int wantedSum = 0, leastSum = 0;
    for (const int column : flexibleColumns) {
        wantedSum += wanted[column];
        leastSum += least[column];
    }
    // The floor keeps the shared width positive even when the viewport is narrower than the length
    // column; with the minimum of 24 set in the constructor it is 96 pixels.
    const int flexible = std::max(viewport()->width() - length, 4 * header()->minimumSectionSize());
    int widths[kColumnCount];
    widths[colLength] = length;
    for (const int column : flexibleColumns) {
        // Take a column with wanted 200 and least 100, and sums of 800 and 400. With 600 pixels to
        // share it gets 100 + 100 * 200 / 400 = 150; with 300 it gets 100 * 300 / 400 = 75. The
        // middle case is reached only when leastSum <= flexible < wantedSum, so its divisor is
        // never zero.
        if (flexible >= wantedSum)
            widths[column] = wanted[column];
        else if (flexible >= leastSum)
            widths[column] = least[column] + (wanted[column] - least[column]) * (flexible - leastSum) /
                                                 (wantedSum - leastSum);
        else
            widths[column] = least[column] * flexible / leastSum;
    }
    // What is left over (a wide list, or rounding) goes to the file name and the title.
    int left = flexible;
    for (const int column : flexibleColumns)
        left -= widths[column];
    // An odd pixel goes to the title: 5 left over become 2 and 3, so the widths add up to the
    // shared width exactly.
    widths[colFileName] += left / 2;
    widths[colTitle] += left - left / 2;
    // The flag must span all the setColumnWidth calls, or the first changed width would count as
    // the user's and switch the fit off.
    fitting_ = true;
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, widths[column]);
    fitting_ = false;
}

// Gives -1 for an item that is not a top-level row of this list. The cast is needed only because
// Qt's lookup takes a non-const pointer; the item is not changed.
int TSongListView::row(const QTreeWidgetItem *item) const {
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

int TSongListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row outside the list leaves the current row and the selection as they are. Adding Rows widens
// whatever selection the flags ask for to the whole row.
void TSongListView::setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags) {
    QTreeWidgetItem *target = item(row);
    if (!target) return;
    selectionModel()->setCurrentIndex(indexFromItem(target), flags | QItemSelectionModel::Rows);
}

// A row outside 0 to count() means the end of the list. `hints` may be shorter than `songs`; songs
// past its end simply have none.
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
        // The path must be set before Render, which reads it back from the item. Any hint is
        // already stored above, so the first rendering shows it.
        entry->setData(colFileName, kPathRole, song);
        Render(entry);
        items << entry;
    }
    // Inserting the rows in one call announces the batch once, so the total is not recomputed for
    // each song.
    insertTopLevelItems(row, items);
    // Requested after the rows exist, so that FactsRead finds them when the answer comes.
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

// Neither requests facts nor emits totalChanged. That suits exchanging entries already in the
// list, whose facts have been requested and whose sum stays the same.
void TSongListView::SetSong(int row, const QString &song) {
    QTreeWidgetItem *entry = item(row);
    if (!entry) return;
    entry->setData(colFileName, kPathRole, song);
    Render(entry);
}

// Facts win over a hint. A hint that carries only a length has no title to offer and falls through
// to ShownTitle, which then gets null facts.
QString TSongListView::TitleOf(const QString &song) const {
    const SongFacts *facts = reader_.Find(song);
    if (!facts) {
        const auto hint = hints_.constFind(song);
        if (hint != hints_.constEnd() && !hint->title.isEmpty()) return hint->title;
    }
    return ShownTitle(song, facts);
}

// Goes by rows, so a song listed twice counts twice. An entry of -1 stands for a song whose length
// is not known, be it unreadable or still unread without a hint.
ListTotal TSongListView::Total() const {
    QList<qint64> frames;
    frames.reserve(count());
    for (int i = 0; i < count(); ++i) {
        const QString song = Song(i);
        const SongFacts *facts = reader_.Find(song);
        if (facts) {
            frames << (facts->Readable() ? facts->cdFrames : -1);
        } else {
            const int seconds = hints_.value(song).seconds; // -1 without a playlist's word
            // Hints are converted at 44100 frames a second: 180 seconds become 7,938,000. Widening
            // to 64 bits comes before the multiplication because an int product would overflow
            // from 48,696 seconds on.
            frames << (seconds >= 0 ? qint64(seconds) * 44100 : -1);
        }
    }
    return TotalOf(frames, gapSeconds_, capacityMinutes_);
}

void TSongListView::RereadAll() {
    reader_.Reread(Songs());
}

void TSongListView::SetPlayingSong(const QString &song) {
    if (song == playing_) return;
    const QString before = playing_;
    // Stored before the rows are rendered, because Render compares against playing_. Rows of the
    // previous song are rendered as well, to lose their bold font and icon.
    playing_ = song;
    for (int i = 0; i < count(); ++i)
        if (Song(i) == before || Song(i) == song) Render(item(i));
}

void TSongListView::CheckFiles(const QStringList &songs) {
    // A list that is passed but happens to be empty cannot be told from the default, so it checks
    // the whole list too.
    reader_.Request(songs.isEmpty() ? Songs() : songs);
}

void TSongListView::ApplySettings() {
    const TKestrelSettings &settings = KestrelSettings();
    const QByteArray codePage = settings.ID3Charset().toLatin1();
    const bool cdFormat = settings.CdFormat;
    const int capacity =
        settings.DiscCapacityMinutes > 0 ? settings.DiscCapacityMinutes : kDefaultDiscCapacityMinutes;
    // An empty code page is ignored and the one in use stays. These comparisons must come before
    // the fields are overwritten below.
    const bool codePageChanged = !codePage.isEmpty() && codePage != codePage_;
    const bool marksChanged = cdFormat != cdFormat_;
    const bool capacityChanged = capacity != capacityMinutes_ || settings.DiscGapSeconds != gapSeconds_;
    // The fields are stored before any row is rendered or signal sent, as Render reads cdFormat_
    // and Total reads the capacity and the gap.
    cdFormat_ = cdFormat;
    capacityMinutes_ = capacity;
    gapSeconds_ = settings.DiscGapSeconds;
    if (codePageChanged) {
        // Taken before codePage_ is assigned. The first code page is only handed to the reader; a
        // later one also needs a reread, because the tags were decoded with the old one.
        const bool first = codePage_.isEmpty();
        codePage_ = codePage;
        reader_.SetTagCodePage(codePage);
        if (!first) RereadAll();
    }
    // This setting changes only how known facts are marked, so rendering again is enough and no
    // file is read.
    if (marksChanged)
        for (int i = 0; i < count(); ++i)
            Render(item(i));
    if (capacityChanged) emit totalChanged();
}

void TSongListView::FactsRead(const QStringList &songs) {
    // As a set, the read songs cost one lookup per row below instead of a search through the list.
    const QSet<QString> read(songs.begin(), songs.end());
    for (const QString &song : songs)
        hints_.remove(song);
    // Walks the rows rather than the songs, since one song may stand in several rows and others
    // may have been removed meanwhile.
    for (int i = 0; i < count(); ++i)
        if (read.contains(Song(i))) Render(item(i));
    emit totalChanged();
    emit songsRead(songs);
}

// Sets every text, font, colour and icon on each call, so nothing of an earlier state survives. It
// needs only the item's path and the view's own fields, which lets insertItems call it before the
// item is in the tree.
void TSongListView::Render(QTreeWidgetItem *entry) {
    const QString song = entry->data(colFileName, kPathRole).toString();
    const SongFacts *facts = reader_.Find(song);
    QString length, title, artist, format, shortFormat, note;
    Mark mark = NoMark;
    if (facts) {
        title = facts->title;
        artist = facts->artist;
        if (facts->Readable()) {
            length = FormatMinutes(facts->seconds);
            format = FormatDescription(*facts);
            shortFormat = ShortFormatDescription(*facts);
            const QString reason = NotCdAudioReason(*facts);
            // With cdFormat_ on, conversion makes CD audio anyway, so the reason is neither marked
            // nor noted.
            if (!cdFormat_ && !reason.isEmpty()) {
                mark = NotCdAudio;
                note = tr("不是 CD 音訊 (%1): 轉出的 WAV 檔要先轉成 44.1 kHz 立體聲才能燒成音樂 CD.")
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
        format = tr("讀取中…");
    }

    // A name's bytes that are no UTF-8 (Big5, Latin-1) are shown as replacement characters.
    entry->setText(colFileName, ShownPath(SongFileName(song)));
    entry->setText(colLength, length);
    entry->setText(colTitle, title);
    entry->setText(colArtist, artist);
    entry->setText(colFormat, format);
    // Empty for broken and pending rows, which tells the delegate to leave the full text alone.
    entry->setData(colFormat, kShortTextRole, shortFormat);
    entry->setData(colFileName, kMarkRole, int(mark));
    entry->setTextAlignment(colLength, Qt::AlignRight | Qt::AlignVCenter);
    QStringList tipLines{ShownPath(song)};
    // The full format goes into the tooltip because the column may be showing the short one.
    if (facts && facts->Readable()) tipLines << format;
    if (!note.isEmpty()) tipLines << note;
    const QString tip = tipLines.join(u'\n');
    QFont font = this->font();
    font.setItalic(mark == Pending); // what a playlist said, or nothing yet: not the song's own word
    const bool playing = !playing_.isEmpty() && song == playing_;
    font.setBold(playing);
    for (int column = 0; column < kColumnCount; ++column) {
        entry->setToolTip(column, tip);
        entry->setFont(column, font);
        if (mark == Broken)
            entry->setForeground(column,
                                 kestrel::ReadableOn(kestrel::kBrokenMark, palette().color(QPalette::Base)));
        else if (mark == Pending)
            entry->setForeground(column, palette().color(QPalette::Disabled, QPalette::Text));
        else
            entry->setData(column, Qt::ForegroundRole, QVariant());
    }
    // Must follow the loop, which clears the foreground of all columns for this mark.
    if (mark == NotCdAudio)
        entry->setForeground(colFormat,
                             kestrel::ReadableOn(kestrel::kWarningMark, palette().color(QPalette::Base)));
    // An unreadable song shows the error icon even while it is set as playing.
    entry->setIcon(colFileName, mark == Broken ? style()->standardIcon(QStyle::SP_MessageBoxCritical)
                                : playing      ? style()->standardIcon(QStyle::SP_MediaPlay)
                                               : QIcon());
    entry->setIcon(colFormat,
                   mark == NotCdAudio ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

// ---------------------------------------------------------------------------------------------

void TShortWhenNarrowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    // The base class fills in the full text, the font and the icon first; the measurement below
    // relies on them.
    QStyledItemDelegate::initStyleOption(option, index);
    const QString shortText = index.data(TSongListView::kShortTextRole).toString();
    if (shortText.isEmpty()) return;
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    // The style's text rectangle leaves out the icon and margins, so it is the room the text
    // really has. The metrics follow the item's font, so the bold row of the playing song can
    // switch to the short text sooner than the others.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget);
    if (option->fontMetrics.horizontalAdvance(option->text) > textRect.width()) option->text = shortText;
}

// ---------------------------------------------------------------------------------------------

TSongTotalLabel::TSongTotalLabel(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblTotal"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
}

void TSongTotalLabel::SetSongList(TSongListView *songs) {
    // The former list is disconnected first, so that only one list drives the label. Lists are not
    // owned here and must stay alive while the label uses them; null detaches the label.
    if (songs_) disconnect(songs_, nullptr, this, nullptr);
    songs_ = songs;
    if (songs_) connect(songs_, &TSongListView::totalChanged, this, &TSongTotalLabel::Update);
    // A newly set list may not change for a while, so its total is shown at once instead of at its
    // next signal.
    Update();
}

void TSongTotalLabel::Update() {
    if (!songs_) {
        clear();
        return;
    }
    const ListTotal total = songs_->Total();
    setText(tr("總長度 %1").arg(total.Text()));
    setToolTip(total.ToolTip());
    // Taken from the window's palette each time, so that the red suits the palette shown.
    QPalette colours = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    if (total.Over())
        colours.setColor(QPalette::WindowText,
                         kestrel::ReadableOn(kestrel::kErrorMark, colours.color(QPalette::Window)));
    // Set even when the songs fit, which takes back an earlier red. Starting from the label's own
    // palette instead would keep that red.
    setPalette(colours);
}
