// SPDX-License-Identifier: MIT
// TfrmCharsetPreview: shows the detected code page of the ID3 version 1 tags of some songs,
// album by album, with their texts decoded in it. The user may pick another candidate for each
// album; the window itself changes nothing: its caller takes the pick.
#pragma once

#include "mpeginfo/tag_charset_detect.h"

#include <QDialog>
#include <memory>

namespace Ui {
class frmCharsetPreview;
}

namespace kestrel {

class TfrmCharsetPreview : public QDialog {
    Q_OBJECT
public:
    TfrmCharsetPreview(const QList<TagSample> &songs, QWidget *owner = nullptr);
    ~TfrmCharsetPreview() override;

    // Detects the code pages of the files and, after the user's pick, returns the chosen one;
    // empty when the window was cancelled or the files have no version 1 texts.
    static QByteArray ChooseCharset(QWidget *owner, const QStringList &files);

    const QList<AlbumGroup> &Groups() const { return groups_; }
    // The candidate picked for each album, in the order of Groups().
    QList<QByteArray> Picks() const;
    void Pick(int album, const QByteArray &charset);
    // The pick of the album selected in the album table (the first when none is).
    QByteArray ChosenCharset() const;

private:
    void FillAlbums();
    void FillPreview();

    std::unique_ptr<Ui::frmCharsetPreview> ui_;
    QList<TagSample> songs_;
    QList<AlbumGroup> groups_;
};

} // namespace kestrel
