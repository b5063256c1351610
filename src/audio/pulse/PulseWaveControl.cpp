/*
 * Joins a device directory, a player and a recorder on one shared pulse connection into a wave
 * control, and passes their events on to optional callbacks and sample listeners. Each observer
 * call from the connection goes to the player first, then the recorder, then onDevicesChanged.
 * Samples from both player and recorder go through deliver() to each registered listener. Both
 * taps are on only while at least one listener is registered. The object adds itself as an
 * observer when built and removes itself when destroyed, and its shared_ptr keeps the connection
 * alive until then.
 */
#include "audio/pulse/PulseWaveControl.h"

#include <algorithm>

#include "audio/pulse/PulseFormat.h"

namespace quindra::pulse {

// devices_, player_ and recorder_ dereference connection_ here, so connection_ must be declared
// before them in the class for this initialiser list to work.
PulseWaveControl::PulseWaveControl(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)),
      devices_(*connection_),
      player_(
          *connection_, devices_,
          {.passEnded =
               [this] {
                   // Each forwarding lambda tests its std::function first, so an event with no
                   // handler set is dropped rather than throwing bad_function_call.
                   if (onPassEnded)
                       onPassEnded();
               },
           .lost =
               [this](PlaybackLoss why) {
                   if (onLost)
                       onLost(why);
               },
           .restored =
               [this] {
                   if (onRestored)
                       onRestored();
               },
           .underrun =
               [this] {
                   if (onUnderrun)
                       onUnderrun();
               },
           .samples = [this](const std::vector<std::int16_t>& s, int rate) { deliver(s, rate); }}),
      recorder_(*connection_, devices_,
                [this](const std::vector<std::int16_t>& s, int rate) { deliver(s, rate); }) {
    // The player starts in the hold message format; unlike setPlayFormat, this first format does
    // not go through requirePlayable.
    player_.setFormat(kHoldMessageFormat);
    connection_->addObserver(this);
}

PulseWaveControl::~PulseWaveControl() {
    connection_->removeObserver(this);
}

QStringList PulseWaveControl::captureDevices() {
    QStringList names;
    for (const auto& d : devices_.list(DeviceKind::Capture))
        names << d.name;
    return names;
}

// The lookups' results are unused; they only run for named devices. Capture is stored before the
// playback lookup, so if that lookup throws, the new capture choice is already in place.
void PulseWaveControl::open(const DeviceChoice& capture, const DeviceChoice& playback) {
    if (!capture.isSystemDefault())
        devices_.find(DeviceKind::Capture, capture.name());
    capture_ = capture;
    recorder_.setDevice(capture);
    if (!playback.isSystemDefault())
        devices_.find(DeviceKind::Playback, playback.name());
    playback_ = playback;
    player_.setDevice(playback);
}

void PulseWaveControl::setPlayFormat(const WaveFormat& format) {
    requirePlayable(format);
    player_.setFormat(format);
}

void PulseWaveControl::startCapture(int bufferBytes) {
    // Zero or negative sizes are rejected before the recorder sees them.
    if (bufferBytes <= 0)
        throw WaveError(QStringLiteral("Tamanho de buffer inválido: %1").arg(bufferBytes));
    recorder_.setBufferBytes(bufferBytes);
    recorder_.start();
}

void PulseWaveControl::addListener(SampleListener* l) {
    // A listener added twice is kept once, so it gets each chunk only once.
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) {
        listeners_.push_back(l);
    }
    tapWhileListened();
}

void PulseWaveControl::removeListener(SampleListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
    tapWhileListened();
}

// Copying samples for the engine's thread costs only while someone looks at them.
void PulseWaveControl::tapWhileListened() {
    player_.setTap(!listeners_.empty());
    recorder_.setTap(!listeners_.empty());
}

void PulseWaveControl::deliver(const std::vector<std::int16_t>& samples, int rate) {
    const auto listeners = listeners_;  // a listener may remove itself
    for (auto* l : listeners) {
        // This re-check skips a listener that an earlier listener removed during this same
        // delivery.
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) {
            l->samples(samples.data(), samples.size(), rate);
        }
    }
}

void PulseWaveControl::serverReady() {
    player_.serverReady();
    recorder_.serverReady();
    // Server arrival and loss also change which devices exist, so the device callback runs for
    // them too.
    tellDevicesChanged();
}

void PulseWaveControl::serverLost() {
    player_.serverLost();
    recorder_.serverLost();
    tellDevicesChanged();
}

void PulseWaveControl::devicesChanged() {
    player_.devicesChanged();
    recorder_.devicesChanged();
    tellDevicesChanged();
}

void PulseWaveControl::tellDevicesChanged() {
    if (onDevicesChanged)
        onDevicesChanged();
}

}  // namespace quindra::pulse
