// SPDX-License-Identifier: MIT
#include "loudness_settings_box.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

// Builds the loudness group: a mode list and a target value that is enabled only while a mode
// other than the first is chosen. Show copies the settings into the controls and Store writes them
// back; changes in between stay in the controls.
TLoudnessSettingsBox::TLoudnessSettingsBox(QWidget *parent) : QGroupBox(tr("音量"), parent) {
    setObjectName(QStringLiteral("gbLoudness"));
    auto *label = new QLabel(tr("音量一致:"), this);
    cbLoudness = new QComboBox(this);
    cbLoudness->setObjectName(QStringLiteral("cbLoudness"));
    // In the order of TKestrelSettings::LoudnessMode.
    cbLoudness->addItems({tr("關閉"), tr("每首歌"), tr("整張專輯")});
    cbLoudness->setToolTip(tr("每首歌: 每首都調到目標響度; 整張專輯: 全部一起調整, 保留歌曲之間的差別. "
                              "都不會削波."));
    label->setBuddy(cbLoudness);
    lbTarget = new QLabel(tr("目標響度:"), this);
    seLoudnessTarget = new QDoubleSpinBox(this);
    seLoudnessTarget->setObjectName(QStringLiteral("seLoudnessTarget"));
    seLoudnessTarget->setRange(kLowestLoudnessTarget, kHighestLoudnessTarget);
    seLoudnessTarget->setDecimals(1);
    seLoudnessTarget->setSingleStep(1.0);
    seLoudnessTarget->setSuffix(QStringLiteral(" LUFS"));
    lbTarget->setBuddy(seLoudnessTarget);
    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(cbLoudness, 0, 1);
    grid->addWidget(lbTarget, 1, 0);
    grid->addWidget(seLoudnessTarget, 1, 1);
    grid->setColumnStretch(2, 1);
    // Connected last, because FollowChoice uses the target's label and spin box.
    connect(cbLoudness, &QComboBox::currentIndexChanged, this, [this] { FollowChoice(); });
}

void TLoudnessSettingsBox::Show(const TKestrelSettings &settings) {
    cbLoudness->setCurrentIndex(static_cast<int>(settings.Loudness));
    // The spin box clamps to its range and rounds to one decimal, so Store can give back a
    // slightly different value than was shown.
    seLoudnessTarget->setValue(settings.LoudnessTarget);
    // The index signal is raised only when the index changes, so the enabled state is set here for
    // the other case.
    FollowChoice();
}

void TLoudnessSettingsBox::Store(TKestrelSettings &settings) const {
    // The index is cast straight to the mode, so the list entries and the enumeration must keep
    // the same order.
    settings.Loudness = static_cast<TKestrelSettings::LoudnessMode>(cbLoudness->currentIndex());
    settings.LoudnessTarget = seLoudnessTarget->value();
}

void TLoudnessSettingsBox::FollowChoice() {
    const bool on = cbLoudness->currentIndex() != 0;
    lbTarget->setEnabled(on);
    seLoudnessTarget->setEnabled(on);
}
