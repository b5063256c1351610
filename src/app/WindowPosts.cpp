/*
 * Carries sample chunks from the engine's thread to the window's thread. The Tap attaches to the
 * followed source only while a window listener exists, switched through toEngine_. Its take()
 * buffers samples under the mutex, keeps at most kMostWaitingMs of them and posts one drain at a
 * time; drain() hands the batch to the listeners on the window's thread.
 */
#include "app/WindowPosts.h"

#include <algorithm>
#include <utility>

namespace quindra {

SampleRelay::~SampleRelay() = default;

void SampleRelay::addListener(SampleListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
        return;
    listeners_.push_back(l);
    // Only the first listener switches the tap on. The copied shared_ptr keeps the Tap alive for
    // the posted function.
    if (listeners_.size() == 1)
        toEngine_([tap = tap_] { tap->setWanted(true); });
}

void SampleRelay::removeListener(SampleListener* l) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), l);
    if (it == listeners_.end())
        return;
    listeners_.erase(it);
    if (listeners_.empty())
        toEngine_([tap = tap_] { tap->setWanted(false); });
}

void SampleRelay::follow(SampleSource* source) {
    tap_->follow(source);
}

void SampleRelay::take(const std::int16_t* data, std::size_t count, int rate) {
    std::lock_guard lock(mutex_);
    // A new rate drops the samples of the old one, so every batch has one rate.
    if (rate != waitingRate_)
        waiting_.clear();
    waitingRate_ = rate;
    waiting_.insert(waiting_.end(), data, data + count);
    // At rate 8000, most is 8000 samples; with 9000 waiting, the oldest 1000 are erased.
    const auto most = static_cast<std::size_t>(rate) * kMostWaitingMs / 1000;
    if (waiting_.size() > most)
        waiting_.erase(waiting_.begin(),
                       waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_.size() - most));
    if (!std::exchange(drainPosted_, true))
        poster_.post([this] { drain(); });
}

void SampleRelay::drain() {
    std::vector<std::int16_t> samples;
    int rate = 0;
    {
        std::lock_guard lock(mutex_);
        samples.swap(waiting_);
        rate = waitingRate_;
        // The flag is cleared under the lock, so samples taken after the swap post a new drain.
        drainPosted_ = false;
    }
    if (samples.empty())
        return;
    const auto listeners = listeners_;  // a listener may remove itself
    for (SampleListener* l : listeners) {
        // Listeners removed during this loop are skipped.
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->samples(samples.data(), samples.size(), rate);
    }
}

void SampleRelay::Tap::samples(const std::int16_t* data, std::size_t count, int rate) {
    relay_.take(data, count, rate);
}

void SampleRelay::Tap::setWanted(bool on) {
    wanted_ = on;
    apply();
}

void SampleRelay::Tap::follow(SampleSource* source) {
    source_ = source;
    apply();
}

void SampleRelay::Tap::apply() {
    SampleSource* want = wanted_ ? source_ : nullptr;
    // Detaches from the old source before attaching to the new one, and only when wanted and a
    // source is set.
    if (want == attached_)
        return;
    if (attached_)
        attached_->removeListener(this);
    attached_ = want;
    if (attached_)
        attached_->addListener(this);
}

}  // namespace quindra
