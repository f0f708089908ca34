// SPDX-License-Identifier: MIT
#include "cd_settings_group.h"

#include "util/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

// Builds the controls for the CD options and moves their values to and from a TKestrelSettings.
// The constructor only creates and arranges the controls; Load must run before the page shows the
// user's values, and edits stay in the controls until Store copies them out.
TCdSettingsGroup::TCdSettingsGroup(QWidget *parent, const char *hintProperty)
    : QGroupBox(tr("音樂 CD 相關設定"), parent) {
    setObjectName(QStringLiteral("GroupBoxCd"));
    // Keeps the text as a dynamic property under the name the caller passed, with "| " in front of
    // it.
    auto hint = [hintProperty](QWidget *widget, const QString &text) {
        widget->setProperty(hintProperty, QStringLiteral("| ") + text);
    };
    hint(this, tr("請輸入相關設定並按 [確定]."));
    cbCdFormat = new QCheckBox(tr("轉成 CD 格式 (44.1 kHz 16 位元 立體聲)"), this);
    cbCdFormat->setObjectName(QStringLiteral("cbCdFormat"));
    hint(cbCdFormat, tr("轉出的 WAV 檔可以直接燒成音樂 CD (必要時轉換取樣率, 單聲道轉成立體聲)."));

    lblDiscGap = new QLabel(tr("曲間空白 (秒):"), this);
    seDiscGap = new QSpinBox(this);
    seDiscGap->setObjectName(QStringLiteral("seDiscGap"));
    seDiscGap->setRange(0, kMostDiscGapSeconds);
    // The wording replaces the number at the minimum of the range, while value() still returns 0
    // there.
    seDiscGap->setSpecialValueText(tr("0 (無間隙專輯)"));
    hint(seDiscGap, tr("製作 CD 光碟時歌曲之間的靜音秒數 (0: 歌曲緊接, 不插入任何靜音)."));
    lblDiscGap->setBuddy(seDiscGap);

    lblDiscCapacity = new QLabel(tr("光碟容量:"), this);
    cbDiscCapacity = new QComboBox(this);
    cbDiscCapacity->setObjectName(QStringLiteral("cbDiscCapacity"));
    // The minutes are kept as item data, so Load and Store work with 74 or 80 and do not depend on
    // the translated label.
    cbDiscCapacity->addItem(tr("74 分鐘"), 74);
    cbDiscCapacity->addItem(tr("80 分鐘"), 80);
    hint(cbDiscCapacity, tr("空白光碟可以容納的時間."));
    lblDiscCapacity->setBuddy(cbDiscCapacity);

    lblBurnCommand = new QLabel(tr("燒錄程式:"), this);
    edBurnCommand = new QLineEdit(this);
    edBurnCommand->setObjectName(QStringLiteral("edBurnCommand"));
    edBurnCommand->setPlaceholderText(tr("空白: 使用已安裝的 k3b 或 brasero"));
    hint(edBurnCommand, tr("燒錄光碟的程式與參數, %f 代表 disc.toc 的路徑 (空白: k3b 或 brasero)."));
    lblBurnCommand->setBuddy(edBurnCommand);

    auto *grid = new QGridLayout(this);
    grid->addWidget(cbCdFormat, 0, 0, 1, 3);
    grid->addWidget(lblDiscGap, 1, 0);
    grid->addWidget(seDiscGap, 1, 1);
    grid->addWidget(lblDiscCapacity, 2, 0);
    grid->addWidget(cbDiscCapacity, 2, 1);
    grid->addWidget(lblBurnCommand, 3, 0);
    grid->addWidget(edBurnCommand, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    edBurnCommand->setMinimumWidth(220);
}

void TCdSettingsGroup::Load(const TKestrelSettings &settings) {
    cbCdFormat->setChecked(settings.CdFormat);
    seDiscGap->setValue(settings.DiscGapSeconds);
    // findData returns -1 for a capacity that is not in the list. With 90, for example, the entry
    // for the default is selected, and a later Store writes that entry's minutes instead of 90.
    const int capacity = cbDiscCapacity->findData(settings.DiscCapacityMinutes);
    cbDiscCapacity->setCurrentIndex(capacity >= 0 ? capacity
                                                  : cbDiscCapacity->findData(kDefaultDiscCapacityMinutes));
    edBurnCommand->setText(settings.BurnCommand);
}

void TCdSettingsGroup::Store(TKestrelSettings &settings) const {
    settings.CdFormat = cbCdFormat->isChecked();
    settings.DiscGapSeconds = seDiscGap->value();
    settings.DiscCapacityMinutes = cbDiscCapacity->currentData().toInt();
    // A field holding only spaces is stored as an empty command, the case for which the
    // placeholder names k3b or brasero.
    settings.BurnCommand = edBurnCommand->text().trimmed();
}
