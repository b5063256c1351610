/*
 * A Qt widget that shows audio from a SampleSource as a spectrum, a waveform or a level meter.
 * samples() pushes audio into a ring and counts how much is fresh. While the widget is shown, a
 * timer calls tick() kFramesPerSecond times a second. tick() takes the latest samples from the
 * ring, updates the analyser, the waveform snapshot or the meter, repaints when something changed
 * and now and then refreshes the value given to screen readers. Painting lays a cached backdrop of
 * grid and labels, redrawn only when size, pixel ratio, rate or font change, and copies bar slices
 * from a pre-drawn gradient pixmap over it. The view listens to its source only while shown.
 */
#include "audio/views/MonitorView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDebug>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace quindra {

namespace {

// Time one frame stands for; the level meter adds it up between measurements.
constexpr double kFrameSeconds = 1.0 / MonitorView::kFramesPerSecond;
// Without new samples for half a second the source has stopped: show rest.
constexpr int kQuietFrames = MonitorView::kFramesPerSecond / 2;
// A fall of 60 dB a second, split into per-frame steps for fallTowards.
constexpr float kSpectrumFallDbPerFrame = 60.0F / MonitorView::kFramesPerSecond;

// The status log's slate, a shade darker for tracks, and light traces on it.
const QColor kBackground(65, 71, 81);
const QColor kTrack(54, 59, 68);
const QColor kGrid(86, 93, 105);
const QColor kLabel(176, 184, 196);
const QColor kSpectrumLow(104, 168, 224);
const QColor kSpectrumHigh(206, 236, 255);
const QColor kWaveTrace(176, 236, 196);
const QColor kLevelLow(120, 214, 140);
const QColor kLevelMid(238, 218, 112);
const QColor kLevelHigh(240, 112, 100);
const QColor kPeakMarker(245, 247, 250);

constexpr int kLabelPixels = 9;
constexpr qreal kMargin = 3.0;

QFont labelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kLabelPixels);
    return f;
}

// Below this the level view says silence, as its bar shows nothing.
constexpr double kSpokenFloorDb = -MonitorView::kLevelRangeDb;
// A spectrum whose strongest bin is this low holds no tone worth naming.
constexpr float kSpokenSpectrumFloorDb = -MonitorView::kSpectrumRangeDb;

// The views as a screen reader sees them: the level a progress bar, the
// spectrum a chart, each with the value it shows.
class MonitorAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role is fixed at construction from the view's kind; waveform and spectrum both become a
    // chart.
    explicit MonitorAccessible(MonitorView* view)
        : QAccessibleWidget(view, view->kind() == MonitorView::Kind::Level
                                      ? QAccessible::ProgressBar
                                      : QAccessible::Chart) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The waveform has no single value, so it offers no value interface.
        if (t == QAccessible::ValueInterface && view()->kind() != MonitorView::Kind::Waveform)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || t == QAccessible::Description) {
            const QString spoken = view()->spokenText();
            if (!spoken.isEmpty())
                return spoken;
        }
        return QAccessibleWidget::text(t);
    }

    // Silence is reported as the minimum: the dB floor for the level view, 0 for the spectrum.
    QVariant currentValue() const override { return view()->spokenValue().value_or(minimum()); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override {
        return view()->kind() == MonitorView::Kind::Level ? 0.0 : 24000.0;
    }
    QVariant minimumValue() const override { return minimum(); }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    MonitorView* view() const { return static_cast<MonitorView*>(widget()); }
    double minimum() const {
        return view()->kind() == MonitorView::Kind::Level ? kSpokenFloorDb : 0.0;
    }
};

QAccessibleInterface* monitorAccessible(const QString& className, QObject* object) {
    // Returning nullptr for any other class lets Qt try its other factories.
    if (className == QLatin1String(MonitorView::staticMetaObject.className()))
        return new MonitorAccessible(static_cast<MonitorView*>(object));
    return nullptr;
}

}  // namespace

MonitorView::MonitorView(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // paintEvent always covers the whole widget with the backdrop, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (kind_ == Kind::Level)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Only the spectrum view creates analyzer_; tick and shownValue use it only in their spectrum
    // branch.
    switch (kind_) {
        case Kind::Spectrum:
            analyzer_.emplace(kFftSize);
            shownSpectrum_.assign(analyzer_->binCount(), kSpectrumFloorDb);
            break;
        case Kind::Waveform:
            waveSnapshot_.resize(kBufferSamples);
            break;
        case Kind::Level:
            break;
    }

    frameTimer_.setInterval(1000 / kFramesPerSecond);
    connect(&frameTimer_, &QTimer::timeout, this, &MonitorView::tick);
    // Qt owns the interfaces a factory makes, one per view.
    static const bool accessible = (QAccessible::installFactory(monitorAccessible), true);
    (void)accessible;
}

MonitorView::~MonitorView() {
    // removeListener may throw, and an exception leaving a destructor would end the program, so it
    // is logged instead.
    try {
        detach();
    } catch (const std::exception& e) {
        qWarning() << "monitor view could not leave its wave source:" << e.what();
    }
}

void MonitorView::setSource(SampleSource* source) {
    // Setting the same source again keeps its history instead of clearing it.
    if (source == source_)
        return;
    detach();
    source_ = source;
    restart();
    // A hidden view takes the source but starts listening only when shown.
    if (shown_)
        attach();
    update();
}

void MonitorView::attach() {
    // listening_ keeps attach and detach paired, so the source never sees the view added twice or
    // removed when absent.
    if (source_ == nullptr || listening_)
        return;
    source_->addListener(this);
    listening_ = true;
}

void MonitorView::detach() {
    if (!listening_)
        return;
    source_->removeListener(this);
    listening_ = false;
}

// rate_ is kept: the backdrop stays valid and the next samples() call decides whether the rate
// changed.
void MonitorView::restart() {
    ring_.clear();
    fresh_ = 0;
    quietFrames_ = 0;
    std::fill(shownSpectrum_.begin(), shownSpectrum_.end(), kSpectrumFloorDb);
    spectrumFalling_ = false;
    waveCount_ = 0;
    meter_.reset();
    meterSeconds_ = 0.0;
}

void MonitorView::samples(const std::int16_t* data, std::size_t count, int rate) {
    // A zero or negative rate is dropped, since every sample-count and frequency calculation
    // multiplies or divides by it.
    if (rate <= 0)
        return;
    if (rate != rate_) {
        // Samples of two rates in one window would read as a wrong picture.
        rate_ = rate;
        ring_.clear();
    }
    if (count == 0)
        return;
    ring_.push({data, count});
    // fresh_ never exceeds what the ring can hold; more than that means the whole ring is new.
    fresh_ = std::min(fresh_ + count, ring_.capacity());
}

std::size_t MonitorView::samplesFor(double seconds) const {
    // Rounded to the nearest sample: for example, 0.05 s at 8000 Hz gives 400.
    return static_cast<std::size_t>(std::lround(seconds * rate_));
}

std::span<const std::int16_t> MonitorView::latest(std::size_t count) {
    // The request is capped by scratch_. The span points into scratch_, holds fewer samples if the
    // ring has fewer, and is valid only until the next call.
    count = std::min(count, scratch_.size());
    const std::size_t n = ring_.copyLatest({scratch_.data(), count});
    return {scratch_.data(), n};
}

std::span<const std::int16_t> MonitorView::waveSamples() const {
    return {waveSnapshot_.data(), waveCount_};
}

void MonitorView::tick() {
    // fresh_ is read and reset each frame, so arrived counts only samples since the last tick.
    const std::size_t arrived = fresh_;
    fresh_ = 0;
    bool stale = false;
    if (arrived > 0) {
        quietFrames_ = 0;
    } else if (quietFrames_ < kQuietFrames && ++quietFrames_ == kQuietFrames && !ring_.empty()) {
        ring_.clear();
        stale = true;
    }
    const bool renew = arrived > 0 || stale;

    bool changed = false;
    switch (kind_) {
        case Kind::Spectrum:
            if (renew)
                analyzer_->analyse(latest(kFftSize));
            // With no new data the spectrum keeps being redrawn while its shown bars are still
            // falling towards the analyser's values.
            if (renew || spectrumFalling_) {
                spectrumFalling_ =
                    fallTowards(shownSpectrum_, analyzer_->magnitudesDb(), kSpectrumFallDbPerFrame);
                changed = true;
            }
            break;
        case Kind::Waveform:
            if (renew) {
                const auto s = latest(samplesFor(kWaveSeconds));
                std::copy(s.begin(), s.end(), waveSnapshot_.begin());
                waveCount_ = s.size();
                changed = true;
            }
            break;
        case Kind::Level:
            // Capture chunks come a few frames apart: the meter holds between
            // them and measures each on arrival, over at least its window.
            meterSeconds_ += kFrameSeconds;
            if (renew || (ring_.empty() && meter_.settling())) {
                // Measures at least a full window, or the whole chunk if bigger. With an empty
                // ring and a settling meter it is fed an empty span, so it can decay to rest.
                meter_.update(latest(std::max(arrived, samplesFor(kLevelSeconds))), meterSeconds_);
                // The meter gets the time since its last update. For example, chunks three frames
                // apart at 25 frames a second give 0.12 s.
                meterSeconds_ = 0.0;
                changed = true;
            }
            break;
    }
    if (changed)
        update();
    // The check runs on a fixed cadence; speak() itself skips values that have not changed.
    if (++framesSinceSpoken_ >= kSpokenEveryFrames) {
        framesSinceSpoken_ = 0;
        speak();
    }
}

std::optional<double> MonitorView::shownValue() const {
    switch (kind_) {
        case Kind::Level:
            // Below the floor counts as silence; otherwise the value is rounded to whole dB.
            if (meter_.barDb() < kSpokenFloorDb)
                return std::nullopt;
            return std::round(meter_.barDb());
        case Kind::Spectrum: {
            const std::size_t peak = analyzer_->peakBin();
            // No value with an empty ring, a peak in bin 0, or a peak bin whose displayed,
            // possibly still falling, level is under the floor.
            if (ring_.empty() || peak == 0 || shownSpectrum_[peak] < kSpokenSpectrumFloorDb)
                return std::nullopt;
            return std::round(binFrequency(peak, analyzer_->size(), rate_));
        }
        case Kind::Waveform:
            break;
    }
    return std::nullopt;
}

QString MonitorView::spokenText() const {
    if (kind_ == Kind::Waveform)
        return {};
    if (!spokenValue_)
        return QStringLiteral("silêncio");
    return QStringLiteral("%1 %2")
        .arg(*spokenValue_, 0, 'f', 0)
        .arg(kind_ == Kind::Level ? QStringLiteral("dB") : QStringLiteral("Hz"));
}

// Only a change is told, and at most once a second, so a screen reader is
// not flooded by a view that moves 25 times a second.
void MonitorView::speak() {
    const std::optional<double> now = shownValue();
    if (now == spokenValue_)
        return;
    spokenValue_ = now;
    QAccessibleValueChangeEvent event(this, spokenValue_.value_or(0.0));
    QAccessible::updateAccessibility(&event);
}

void MonitorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    // Samples from before the view was hidden are dropped; the timer runs even if attaching fails,
    // which is only logged.
    restart();
    frameTimer_.start();
    try {
        attach();
    } catch (const std::exception& e) {
        qWarning() << "monitor view could not listen to its wave source:" << e.what();
    }
}

void MonitorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    // Stopping the timer first means no frame runs after the view stops listening.
    frameTimer_.stop();
    try {
        detach();
    } catch (const std::exception& e) {
        qWarning() << "monitor view could not leave its wave source:" << e.what();
    }
}

QSize MonitorView::sizeHint() const {
    return kind_ == Kind::Level ? QSize(36, 120) : QSize(240, 120);
}

QSize MonitorView::minimumSizeHint() const {
    return kind_ == Kind::Level ? QSize(20, 40) : QSize(64, 40);
}

void MonitorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        backdrop_ = QPixmap();
}

QRectF MonitorView::area() const {
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

// The picture is the backdrop, drawn once for a size and a rate, and what
// moves drawn over it: each frame then costs no text layout, no grid and no
// gradient.
void MonitorView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // Backing-store pixels: 240×120 at ratio 1.5 gives 360×180.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (backdrop_.size() != pixels || backdrop_.devicePixelRatio() != ratio ||
        backdropRate_ != rate_)
        drawBackdrop(pixels, ratio);
    QPainter p(this);
    p.drawPixmap(0, 0, backdrop_);
    const QRectF whole = area();
    // Same bound as drawBackdrop, which leaves plot_ and lit_ unset for such sizes.
    if (whole.width() < 4 || whole.height() < 4)
        return;
    switch (kind_) {
        case Kind::Spectrum:
            paintSpectrum(p);
            break;
        case Kind::Waveform:
            paintWaveform(p, whole);
            break;
        case Kind::Level:
            paintLevel(p);
            break;
    }
}

QPixmap MonitorView::canvas(QSize pixels, qreal ratio) {
    QPixmap pm(pixels);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

void MonitorView::drawBackdrop(QSize pixels, qreal ratio) {
    backdropRate_ = rate_;
    backdrop_ = canvas(pixels, ratio);
    backdrop_.fill(kBackground);
    // lit_ is cleared first so a gradient of the old size is never copied; the waveform, or an
    // empty plot, gets none.
    lit_ = QPixmap();
    const QRectF whole = area();
    if (whole.width() < 4 || whole.height() < 4)
        return;
    QPainter p(&backdrop_);
    p.setFont(labelFont(font()));
    switch (kind_) {
        case Kind::Spectrum:
            drawSpectrumBackdrop(p, whole);
            break;
        case Kind::Waveform:
            drawWaveformBackdrop(p, whole);
            break;
        case Kind::Level:
            drawLevelBackdrop(p, whole);
            break;
    }
    p.end();
    // The bars' colours over their whole height: a frame copies the lit part.
    if (kind_ == Kind::Waveform || plot_.isEmpty())
        return;
    lit_ = canvas(pixels, ratio);
    lit_.fill(Qt::transparent);
    QPainter l(&lit_);
    QLinearGradient fill(0, plot_.bottom(), 0, plot_.top());
    if (kind_ == Kind::Spectrum) {
        fill.setColorAt(0.0, kSpectrumLow);
        fill.setColorAt(1.0, kSpectrumHigh);
    } else {
        fill.setColorAt(0.0, kLevelLow);
        // Stop positions run from 0 at the bottom to 1 at the top (0 dB); with a 60 dB range, -12
        // dB is at 0.8.
        fill.setColorAt(1.0 - 12.0 / kLevelRangeDb, kLevelLow);
        fill.setColorAt(1.0 - 6.0 / kLevelRangeDb, kLevelMid);
        fill.setColorAt(1.0 - 3.0 / kLevelRangeDb, kLevelMid);
        fill.setColorAt(1.0, kLevelHigh);
    }
    l.fillRect(plot_, fill);
}

void MonitorView::drawSpectrumBackdrop(QPainter& p, const QRectF& whole) {
    const QFontMetricsF fm(p.font());
    // Labels need a height of at least four lines and take one line from the bottom of the plot.
    const bool labelled = whole.height() >= 4 * fm.height();
    plot_ = whole;
    if (labelled)
        plot_.setBottom(whole.bottom() - fm.height());

    // The axis runs from kLowestHz to half the sample rate, so at 8000 Hz its top is 4000.
    const LogFrequencyAxis axis(kLowestHz, rate_ / 2.0);
    p.setPen(kGrid);
    // Grid lines every 30 dB below 0, stopping before the floor.
    for (float db = -30.0F; db > -kSpectrumRangeDb; db -= 30.0F)
        p.drawLine(QPointF(plot_.left(), spectrumY(db)), QPointF(plot_.right(), spectrumY(db)));

    static constexpr std::array<double, 8> kMarks{100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    qreal labelEnd = plot_.left() - 1.0;
    for (const double hz : kMarks) {
        if (hz >= axis.high())
            break;
        const qreal x = plot_.left() + axis.position(hz) * plot_.width();
        p.setPen(kGrid);
        p.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
        if (!labelled)
            continue;
        // 500 becomes "500", 2000 becomes "2k".
        const QString text = hz < 1000 ? QString::number(hz) : QStringLiteral("%1k").arg(hz / 1000);
        const qreal w = fm.horizontalAdvance(text);
        const qreal left = std::max(x - w / 2, plot_.left());
        // A label that would come within 3 px of the previous one, or run past the right edge, is
        // left out; the grid line is still drawn.
        if (left <= labelEnd + 3 || left + w > whole.right())
            continue;
        p.setPen(kLabel);
        p.drawText(QPointF(left, whole.bottom() - fm.descent()), text);
        labelEnd = left + w;
    }
}

qreal MonitorView::spectrumY(float db) const {
    // 0 dB maps to the top and the floor to the bottom; values outside are clamped.
    const float clamped = std::clamp(db, -kSpectrumRangeDb, 0.0F);
    return plot_.top() + plot_.height() * static_cast<qreal>(-clamped / kSpectrumRangeDb);
}

void MonitorView::paintSpectrum(QPainter& p) {
    const LogFrequencyAxis axis(kLowestHz, rate_ / 2.0);
    // One band per 5 px, at least one: 234 px gives 46 bands.
    const auto count = static_cast<std::size_t>(std::max(1.0, std::floor(plot_.width() / 5.0)));
    if (bands_.size() != count)
        bands_.resize(count);
    spectrumBands(shownSpectrum_, rate_, axis, bands_);

    const qreal step = plot_.width() / static_cast<qreal>(count);
    for (std::size_t b = 0; b < count; ++b) {
        const qreal top = spectrumY(bands_[b]);
        // A band at the floor has no height and is skipped.
        if (top >= plot_.bottom())
            continue;
        const qreal x = plot_.left() + step * static_cast<qreal>(b);
        const QRectF bar(QPointF(x, top), QPointF(x + std::max(1.0, step - 1.0), plot_.bottom()));
        // Copies the same rectangle from lit_, so the bar's colour follows its height in the plot.
        p.drawPixmap(bar, lit_, lit(bar));
    }
}

// The part of the lit picture under a rectangle of the view.
QRectF MonitorView::lit(const QRectF& r) const {
    // Logical to pixel coordinates: at ratio 2, (10,20 5×30) becomes (20,40 10×60).
    const qreal ratio = lit_.devicePixelRatio();
    return {r.topLeft() * ratio, r.size() * ratio};
}

void MonitorView::drawWaveformBackdrop(QPainter& p, const QRectF& whole) {
    // An empty plot_ makes drawBackdrop skip lit_. The two lines mark half of full scale above and
    // below the middle.
    plot_ = QRectF();
    const qreal mid = whole.center().y();
    const qreal half = whole.height() / 2.0;
    p.setPen(kGrid);
    p.drawLine(QPointF(whole.left(), mid - half / 2), QPointF(whole.right(), mid - half / 2));
    p.drawLine(QPointF(whole.left(), mid + half / 2), QPointF(whole.right(), mid + half / 2));
}

void MonitorView::paintWaveform(QPainter& p, const QRectF& area) {
    const qreal mid = area.center().y();
    const qreal half = area.height() / 2.0;
    // One column per whole pixel of width; decimate fills them and returns how many hold data.
    const auto width = static_cast<std::size_t>(area.width());
    if (columns_.size() != width)
        columns_.resize(width);
    const std::size_t count = decimate(waveSamples(), columns_);

    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen keeps Qt on its fast line path; wider pens go through
    // the stroker and cost several milliseconds a frame.
    p.setPen(QPen(kWaveTrace, 1.0));
    // Fewer than two columns cannot span the width, so a flat line shows rest.
    if (count < 2) {
        p.drawLine(QPointF(area.left(), mid), QPointF(area.right(), mid));
        return;
    }
    // Each column's low and high in turn: dense columns become filled
    // strokes, sparse ones a plain line through the samples.
    trace_.clear();
    trace_.reserve(static_cast<qsizetype>(2 * count));
    // Dividing by count - 1 puts the first column at the left edge and the last at the right.
    const qreal step = area.width() / static_cast<qreal>(count - 1);
    for (std::size_t c = 0; c < count; ++c) {
        const qreal x = area.left() + step * static_cast<qreal>(c);
        trace_ << QPointF(x, mid - columns_[c].low * half);
        // A column whose low equals its high adds one point, so sparse data stays a plain line.
        if (columns_[c].high != columns_[c].low)
            trace_ << QPointF(x, mid - columns_[c].high * half);
    }
    p.drawPolyline(trace_);
}

qreal MonitorView::levelY(double db) const {
    const double clamped = std::clamp(db, -kLevelRangeDb, 0.0);
    return plot_.top() + plot_.height() * (-clamped / kLevelRangeDb);
}

void MonitorView::drawLevelBackdrop(QPainter& p, const QRectF& whole) {
    const QFontMetricsF fm(p.font());
    // Labels need 28 px. A 36 px wide view has 30 px inside its margins, so it is labelled with a
    // 12 px bar.
    const bool labelled = whole.width() >= 28;
    const qreal barWidth = labelled ? std::max(8.0, whole.width() * 0.4) : whole.width() - 4;
    plot_ = QRectF(whole.right() - barWidth, whole.top(), barWidth, whole.height());

    static constexpr std::array<int, 7> kTicks{0, -6, -12, -20, -30, -40, -60};
    qreal lastLabel = -1e9;
    for (const int db : kTicks) {
        const qreal y = levelY(db);
        p.setPen(kGrid);
        p.drawLine(QPointF(plot_.left() - 4, y), QPointF(plot_.left() - 1, y));
        // Ticks go from top to bottom, so a label closer than 1.25 lines to the last one drawn is
        // skipped.
        if (!labelled || y - lastLabel < 1.25 * fm.height())
            continue;
        const QString text = QString::number(db);
        const qreal baseline =
            std::clamp(y + fm.ascent() / 2 - 1, whole.top() + fm.ascent(), whole.bottom());
        p.setPen(kLabel);
        p.drawText(QPointF(plot_.left() - 6 - fm.horizontalAdvance(text), baseline), text);
        lastLabel = y;
    }
    p.fillRect(plot_, kTrack);
}

void MonitorView::paintLevel(QPainter& p) {
    const qreal top = levelY(meter_.barDb());
    if (top < plot_.bottom()) {
        const QRectF bar(QPointF(plot_.left(), top), plot_.bottomRight());
        p.drawPixmap(bar, lit_, lit(bar));
    }
    // The 2 px held-peak marker is drawn only above the floor and is kept from running past the
    // bottom.
    if (meter_.heldPeakDb() > -kLevelRangeDb) {
        const qreal y = levelY(meter_.heldPeakDb());
        p.fillRect(QRectF(plot_.left(), std::min(y, plot_.bottom() - 2), plot_.width(), 2),
                   kPeakMarker);
    }
}

}  // namespace quindra
