#include "app/WindowPosts.h"

#include <algorithm>

namespace quindra {

SampleRelay::~SampleRelay() = default;

void SampleRelay::addListener(SampleListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
        return;
    listeners_.push_back(l);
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

void SampleRelay::deliver(const std::vector<std::int16_t>& samples, int rate) {
    const auto listeners = listeners_;  // a listener may remove itself
    for (SampleListener* l : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->samples(samples.data(), samples.size(), rate);
    }
}

void SampleRelay::Tap::samples(const std::int16_t* data, std::size_t count, int rate) {
    relay_.poster_.post([&relay = relay_, chunk = std::vector<std::int16_t>(data, data + count),
                         rate] { relay.deliver(chunk, rate); });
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
    if (want == attached_)
        return;
    if (attached_)
        attached_->removeListener(this);
    attached_ = want;
    if (attached_)
        attached_->addListener(this);
}

}  // namespace quindra
