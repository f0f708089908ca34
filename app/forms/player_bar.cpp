// SPDX-License-Identifier: MIT
#include "player_bar.h"

#include "binding/quiver2_component.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kPlaying = 3;
constexpr int kPaused = 4;

QToolButton *BarButton(QWidget *parent, const QString &name, QStyle::StandardPixmap picture) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setAutoRaise(true);
    button->setFixedSize(30, 26);
    return button;
}

} // namespace

namespace {

// A click in the groove puts the handle where the user clicked, as in media players, rather than
// a page step towards it; the handle can then be dragged on from there.
class ClickToJumpStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TPlayerBar::TPlayerBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlPlayerBar"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 4, 1);
    row->setSpacing(1);
    btnBarPrevious = BarButton(this, QStringLiteral("btnBarPrevious"), QStyle::SP_MediaSkipBackward);
    btnBarPlay = BarButton(this, QStringLiteral("btnBarPlay"), QStyle::SP_MediaPlay);
    btnBarPause = BarButton(this, QStringLiteral("btnBarPause"), QStyle::SP_MediaPause);
    btnBarStop = BarButton(this, QStringLiteral("btnBarStop"), QStyle::SP_MediaStop);
    btnBarNext = BarButton(this, QStringLiteral("btnBarNext"), QStyle::SP_MediaSkipForward);
    btnBarPrevious->setToolTip(tr("上一首"));
    btnBarPause->setToolTip(tr("暫停 / 繼續"));
    // Named by their action: their icons say nothing to a screen reader, and the tool tips of
    // play, stop and next carry the keys besides.
    btnBarPrevious->setAccessibleName(tr("上一首"));
    btnBarPlay->setAccessibleName(tr("播放"));
    btnBarPause->setAccessibleName(tr("暫停 / 繼續"));
    btnBarStop->setAccessibleName(tr("停止"));
    btnBarNext->setAccessibleName(tr("下一首"));
    for (QToolButton *button : {btnBarPrevious, btnBarPlay, btnBarPause, btnBarStop, btnBarNext})
        row->addWidget(button);
    sldPosition = new QSlider(Qt::Horizontal, this);
    sldPosition->setObjectName(QStringLiteral("sldPosition"));
    sldPosition->setRange(0, kestrel::SeekScale::kSteps);
    sldPosition->setPageStep(kestrel::SeekScale::kSteps / 20);
    auto *jumpStyle = new ClickToJumpStyle();
    jumpStyle->setParent(sldPosition); // a widget does not own its style
    sldPosition->setStyle(jumpStyle);
    sldPosition->setToolTip(tr("播放位置"));
    sldPosition->setAccessibleName(tr("播放位置"));
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    FitTimeLabel();
    lblTime->setAlignment(Qt::AlignCenter);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setMinimumWidth(40);
    lblTitle->setSizePolicy(QSizePolicy::Ignored,
                            QSizePolicy::Preferred); // a long title is cut, not widening the window
    lblTitle->setTextFormat(Qt::PlainText);
    row->addSpacing(4);
    row->addWidget(sldPosition, 3);
    row->addWidget(lblTime);
    row->addWidget(lblTitle, 2);

    connect(btnBarPlay, &QToolButton::clicked, this, &TPlayerBar::playRequested);
    connect(btnBarStop, &QToolButton::clicked, this, &TPlayerBar::stopRequested);
    connect(btnBarPrevious, &QToolButton::clicked, this, &TPlayerBar::previousRequested);
    connect(btnBarNext, &QToolButton::clicked, this, &TPlayerBar::nextRequested);
    connect(btnBarPause, &QToolButton::clicked, this, &TPlayerBar::PauseClicked);
    // A drag seeks once, where it is let go; clicks beside the handle and keys seek at once.
    connect(sldPosition, &QSlider::sliderReleased, this, [this] { SeekTo(sldPosition->value()); });
    connect(sldPosition, &QSlider::valueChanged, this, [this](int value) {
        if (!showing_ && !sldPosition->isSliderDown()) SeekTo(value);
    });
    // While the handle is dragged the time shows where it would land.
    connect(sldPosition, &QSlider::sliderMoved, this, [this](int value) {
        lblTime->setText(kestrel::FormatPlayTimes(scale_.PositionAt(value), scale_.LengthMs()));
    });
    connect(&refreshTimer_, &QTimer::timeout, this, &TPlayerBar::Refresh);
    refreshTimer_.start(200);
    Refresh();
}

void TPlayerBar::FitTimeLabel() {
    // Room for "00:00 / 00:00", so the slider does not move as the digits change.
    lblTime->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 8);
}

void TPlayerBar::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // A form makes the bar before its page joins the window, whose font it takes only then.
    if (event->type() == QEvent::FontChange) FitTimeLabel();
}

void TPlayerBar::SetEngine(TQuiver2 &engine) {
    engine_ = &engine;
    Refresh();
}

bool TPlayerBar::EngineReady() const {
    return engine_ && engine_->EngineLoaded();
}

void TPlayerBar::SongStarted(const QString &title, bool converting) {
    converting_ = converting;
    lblTitle->setText(title);
    lblTitle->setToolTip(title);
    Refresh();
    // The song starts right after this; the bar shows it playing at once, not at the next tick.
    QTimer::singleShot(0, this, &TPlayerBar::Refresh);
}

void TPlayerBar::SetTitle(const QString &title) {
    lblTitle->setText(title);
    lblTitle->setToolTip(title);
}

void TPlayerBar::SetPlayEnabled(bool enabled) {
    btnBarPlay->setEnabled(enabled);
}

void TPlayerBar::SetStopEnabled(bool enabled) {
    btnBarStop->setEnabled(enabled);
}

void TPlayerBar::SetRunning(bool running) {
    if (running) return;
    lblTitle->clear();
    lblTitle->setToolTip(QString());
    Refresh();
}

void TPlayerBar::PauseClicked() {
    if (converting_ || !EngineReady()) return;
    try {
        if (engine_->GetPlayState() == kPlaying)
            engine_->Pause();
        else
            engine_->Resume();
    } catch (const std::exception &) {
        // The engine refused: the bar shows the state the engine is in.
    }
    Refresh();
}

void TPlayerBar::SeekTo(int value) {
    if (converting_ || !EngineReady()) return;
    try {
        const int state = engine_->GetPlayState();
        if (state != kPlaying && state != kPaused) return;
        // The engine seeks a playing stream only; a paused one resumes for the move and pauses
        // again at the new place.
        if (state == kPaused) engine_->Resume();
        engine_->Seek(scale_.PositionAt(value));
        if (state == kPaused) engine_->Pause();
    } catch (const std::exception &) {
        // A refused position leaves the song where it was; the next refresh shows it.
    }
    Refresh();
}

void TPlayerBar::Refresh() {
    int state = 0, position = 0, length = 0;
    if (EngineReady()) {
        try {
            state = engine_->GetPlayState();
            if (state == kPlaying || state == kPaused) {
                length = engine_->GetLength();
                position = engine_->GetPosition();
            }
        } catch (const std::exception &) {
            state = 0;
        }
    }
    const bool running = state == kPlaying || state == kPaused;
    scale_ = kestrel::SeekScale(length);
    const bool steerable = running && !converting_;
    btnBarPause->setEnabled(steerable);
    btnBarPause->setIcon(
        style()->standardIcon(state == kPaused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    btnBarPause->setChecked(state == kPaused);
    btnBarPrevious->setEnabled(steerable);
    btnBarNext->setEnabled(steerable);
    sldPosition->setEnabled(steerable && length > 0);
    if (!sldPosition->isSliderDown()) {
        const QScopedValueRollback quiet(showing_, true);
        sldPosition->setValue(scale_.ValueAt(position));
    }
    lblTime->setText(kestrel::FormatPlayTimes(
        sldPosition->isSliderDown() ? scale_.PositionAt(sldPosition->value()) : position, length));
}
