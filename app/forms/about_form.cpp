// SPDX-License-Identifier: MIT
#include "about_form.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("說明"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(426, 288);

    PageControl1 = new QTabWidget(this);

    auto *versionPage = new QWidget;
    auto *versionLayout = new QVBoxLayout(versionPage);
    auto *icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("<h2>Kestrel v1.01</h2><p>MPEG-Audio 相關的工具集</p>"
                                           "<p>MP3 轉 WAV、播放、ID3 標籤編輯、歌曲清單</p>"));
    name->setAlignment(Qt::AlignCenter);
    versionLayout->addStretch();
    versionLayout->addWidget(icon);
    versionLayout->addWidget(name);
    versionLayout->addStretch();
    PageControl1->addTab(versionPage, QStringLiteral("版本"));

    Memo1 = new QPlainTextEdit(ReadMeText());
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette white = Memo1->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(white);
    PageControl1->addTab(Memo1, QStringLiteral("程式說明"));

    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("確定"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    layout->addLayout(bottom);
}

QString TAboutForm::ReadMeText() {
    return QStringLiteral("簡介\n"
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
                          "    2. libquiver2.so  MPEG 解碼程式.\n"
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
