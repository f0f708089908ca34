// SPDX-License-Identifier: MIT
// The settings page's box for loudness matching: "音量一致:" off, each song or the whole album,
// and the target loudness in LUFS. Shows and stores the settings' Loudness and LoudnessTarget.
#pragma once

#include "util/settings.h"

#include <QGroupBox>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

class TLoudnessSettingsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TLoudnessSettingsBox(QWidget *parent = nullptr);

    void Show(const TKestrelSettings &settings);
    void Store(TKestrelSettings &settings) const;

    QComboBox *cbLoudness;
    QDoubleSpinBox *seLoudnessTarget;

private:
    void FollowChoice();
    QLabel *lbTarget;
};
