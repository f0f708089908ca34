// SPDX-License-Identifier: MIT
#include "about_form.h"

#include "ui_about_form.h"

#include <QApplication>
#include <QStyle>

// Builds the help window. The generated layout creates the controls, the constructor copies three
// of their pointers into public members and fills the text box from ReadMeText, which is static
// and so can be read without opening a window.
TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner), ui_(std::make_unique<Ui::AboutForm>()) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui_->setupUi(this);
    // setupUi has to run before these copies, because it is what sets the pointers inside ui_.
    PageControl1 = ui_->PageControl1;
    Memo1 = ui_->Memo1;
    btnOk = ui_->btnOk;

    ui_->Image1->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    Memo1->setPlainText(ReadMeText());

    // The icon comes from the current widget style, so it follows the desktop's look.
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Ui::AboutForm,
// which only ui_about_form.h provides, to delete it.
TAboutForm::~TAboutForm() = default;

QString TAboutForm::ReadMeText() {
    return tr("簡介\n"
              "    Kestrel 是一套 MPEG-Audio 相關的工具集, 它的功能有:\n"
              "    1. 歌曲清單(播放清單 *.m3u)的編輯.\n"
              "    2. MP3 檔 ID3 標籤的編輯.\n"
              "    3. MP3 to WAV: 將 MP3 檔解碼成 WAV 檔, 以便燒錄成音樂 CD.\n"
              "\n"
              "系統需求\n"
              "    1. Linux (Qt 6, SDL2)\n"
              "\n"
              "檔案清單\n"
              "    1. kestrel  主程式.\n"
              "    2. libquiver2.so.1  MPEG 解碼程式.\n"
              "\n"
              "使用簡介\n"
              "    轉 WAV 檔之前, 請先在 [系統設定] 中設定存放 WAV 檔的路徑.\n"
              "    WAV 檔很大 (每分鐘約 10MB), 轉檔前請注意磁碟的剩餘空間.\n"
              "\n"
              "    存歌曲清單時, 每一行可以選擇下列四種格式之一:\n"
              "    1. 不含路徑, 只要檔名: 清單檔與歌曲放在同一個目錄中.\n"
              "    2. 只含一層路徑 + 檔名: 清單檔放在歌曲目錄的上一層, 例如燒錄 CD 時,\n"
              "       清單檔放在 CD 的根目錄, 每張專輯一個子目錄. 這是燒錄 CD 時最常用的方式.\n"
              "    3. 含路徑 + 檔名, 但不含磁碟代碼: 清單檔放在磁碟的根目錄,\n"
              "       歌曲放在好幾層的子目錄中.\n"
              "    4. 含完整路徑及檔名: 歌曲放在硬碟中.\n"
              "\n"
              "版本演進\n"
              "    ver 1.01 (1999.04.05)\n");
}
