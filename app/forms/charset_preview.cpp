// SPDX-License-Identifier: MIT
#include "charset_preview.h"

#include "accessible_names.h"
#include "mpeginfo/tag_text_codec.h"
#include "ui_charset_preview.h"
#include "util/message_boxes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>

namespace kestrel {

namespace {

// Lets the user compare candidate code pages for each album found by DetectTagCharsets and pick
// one. The combo boxes in column 2 of the album table are the only store of the picks: Picks reads
// them through PickBox, and FillPreview rebuilds the decoded texts from that list. Row N of the
// album table stands for groups_[N], so its rows must not be sorted or moved. ChooseCharset runs
// the whole sequence, from reading the files' tags to returning the pick of the selected album.
QComboBox *PickBox(QTableWidget *table, int row) {
    return qobject_cast<QComboBox *>(table->cellWidget(row, 2));
}

} // namespace

TfrmCharsetPreview::TfrmCharsetPreview(const QList<TagSample> &songs, QWidget *owner)
    : QDialog(owner), ui_(std::make_unique<Ui::frmCharsetPreview>()), songs_(songs),
      groups_(DetectTagCharsets(songs)) {
    ui_->setupUi(this);
    NameFieldsAfterLabels(this);
    ui_->tblAlbums->setColumnCount(3);
    ui_->tblAlbums->setHorizontalHeaderLabels({tr("專輯"), tr("歌曲"), tr("編碼")});
    ui_->tblPreview->setColumnCount(3);
    ui_->tblPreview->setHorizontalHeaderLabels({tr("檔案"), tr("欄位"), tr("文字")});
    ui_->tblPreview->horizontalHeader()->setStretchLastSection(true);
    ui_->tblAlbums->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui_->tblPreview->verticalHeader()->hide();
    ui_->tblAlbums->verticalHeader()->hide();
    // FillAlbums goes first because FillPreview takes the picks from the combo boxes it creates.
    FillAlbums();
    FillPreview();
    connect(ui_->btnUseCharset, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->tblAlbums, &QTableWidget::itemSelectionChanged, this, [this] {
        ui_->lblChosen->setText(tr("將設為: %1 (所有歌曲)").arg(CandidateLabel(ChosenCharset())));
    });
    // Selected only after the connection above, so that the selection change also fills lblChosen
    // when the window opens.
    if (!groups_.isEmpty()) ui_->tblAlbums->selectRow(0);
    ui_->btnUseCharset->setEnabled(!groups_.isEmpty());
}

TfrmCharsetPreview::~TfrmCharsetPreview() = default;

void TfrmCharsetPreview::FillAlbums() {
    ui_->tblAlbums->setRowCount(static_cast<int>(groups_.size()));
    for (int row = 0; row < groups_.size(); ++row) {
        const AlbumGroup &g = groups_[row];
        // Without an album name the folder identifies the group. Otherwise the name is decoded in
        // the best candidate, whatever is picked later.
        const QString album = g.AlbumBytes.isEmpty() ? tr("(無專輯) %1").arg(g.Folder)
                                                     : TagTextCodec(g.Best()).Decode(g.AlbumBytes);
        ui_->tblAlbums->setItem(row, 0, new QTableWidgetItem(album));
        ui_->tblAlbums->setItem(row, 1, new QTableWidgetItem(QString::number(g.Songs.size())));
        auto *box = new QComboBox(ui_->tblAlbums);
        for (const CandidateScore &c : g.Ranking) {
            QString text = CandidateLabel(c.Charset);
            // Matches take precedence over confidence: a candidate with 3 matches and confidence
            // 80 shows only the 3. With neither above zero the plain label stays.
            if (c.Matches > 0)
                text = tr("%1 (相符 %2)").arg(text).arg(c.Matches);
            else if (c.Confidence > 0)
                text = tr("%1 (信心 %2)").arg(text).arg(c.Confidence);
            box->addItem(text, c.Charset);
        }
        // Connected after the items are added, because the first addItem moves the index from -1
        // to 0 and would rebuild the preview while later rows still have no box. Selecting the row
        // makes ChosenCharset answer for the album just changed.
        connect(box, &QComboBox::currentIndexChanged, this, [this, row] {
            FillPreview();
            ui_->tblAlbums->selectRow(row);
        });
        ui_->tblAlbums->setCellWidget(row, 2, box);
    }
    ui_->tblAlbums->resizeColumnToContents(2);
}

void TfrmCharsetPreview::FillPreview() {
    const QList<QByteArray> picks = Picks();
    // The table is emptied and built anew on every change of a pick, so no row decoded in an
    // earlier candidate remains.
    ui_->tblPreview->setRowCount(0);
    for (int g = 0; g < groups_.size(); ++g) {
        for (const PreviewRow &r : PreviewRows(songs_, groups_[g], picks[g])) {
            const int row = ui_->tblPreview->rowCount();
            ui_->tblPreview->insertRow(row);
            ui_->tblPreview->setItem(row, 0,
                                     new QTableWidgetItem(QFileInfo(songs_[r.Song].FileName).fileName()));
            ui_->tblPreview->setItem(row, 1, new QTableWidgetItem(r.Field));
            ui_->tblPreview->setItem(row, 2, new QTableWidgetItem(r.Text));
        }
    }
    ui_->tblPreview->resizeColumnToContents(0);
    ui_->tblPreview->resizeColumnToContents(1);
}

QList<QByteArray> TfrmCharsetPreview::Picks() const {
    QList<QByteArray> picks;
    for (int row = 0; row < groups_.size(); ++row) {
        const QComboBox *box = PickBox(ui_->tblAlbums, row);
        // A row without a box falls back to the best candidate, so the list has one entry for each
        // group and picks[g] in FillPreview stays in range.
        picks << (box ? box->currentData().toByteArray() : groups_[row].Best());
    }
    return picks;
}

void TfrmCharsetPreview::Pick(int album, const QByteArray &charset) {
    // The charset should be one of the album's candidates: for another one findData gives -1,
    // which leaves the box without a current item and its pick empty. An album row without a box
    // is ignored. A changed index runs the box's slot, which refreshes the preview.
    if (QComboBox *box = PickBox(ui_->tblAlbums, album)) box->setCurrentIndex(box->findData(charset));
}

QByteArray TfrmCharsetPreview::ChosenCharset() const {
    if (groups_.isEmpty()) return {};
    const QList<QTableWidgetItem *> selected = ui_->tblAlbums->selectedItems();
    // Several cells of a row may be selected, so the first one's row decides.
    const int row = selected.isEmpty() ? 0 : selected.front()->row();
    return Picks().value(row);
}

QByteArray TfrmCharsetPreview::ChooseCharset(QWidget *owner, const QStringList &files) {
    QList<TagSample> songs;
    for (const QString &file : files) {
        TagSample s = SampleOfFile(file);
        // Files without a version 1 tag are left out; if none remains, the user gets a message
        // instead of an empty window.
        if (s.HasId3v1) songs << s;
    }
    if (songs.isEmpty()) {
        ShowMessageBox(owner, tr("所選的歌曲沒有 ID3v1 標籤。"), tr("偵測標籤編碼"), MsgIcon::Information,
                       mbOK);
        return {};
    }
    TfrmCharsetPreview preview(songs, owner);
    // exec returns with the window closed but its controls still alive, so the pick can be read
    // from them.
    return preview.exec() == QDialog::Accepted ? preview.ChosenCharset() : QByteArray();
}

} // namespace kestrel
