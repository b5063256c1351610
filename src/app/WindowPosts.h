#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/EventLoop.h"
#include "core/LifeGuard.h"
#include "hardware/Alert.h"
#include "ports/WaveRoles.h"
#include "window/MessageBoxes.h"

namespace quindra {

// The window's boxes for another thread: the box shows when the window
// gets to it, and the thread that asked goes on at once. Nobody there can
// answer a question, which is taken as "no".
class PostedBoxes final : public MessageBoxes {
public:
    PostedBoxes(EventLoop& window, MessageBoxes& boxes) : poster_(window), boxes_(boxes) {}

    void showError(const QString& text) override {
        poster_.post([this, text] { boxes_.showError(text); });
    }
    void showInfo(const QString& text) override {
        poster_.post([this, text] { boxes_.showInfo(text); });
    }
    bool confirm(const QString&, const QString&) override { return false; }

private:
    LifeGuard poster_;
    MessageBoxes& boxes_;
};

// The window's slide-in notice for another thread.
class PostedAlert final : public Alert {
public:
    PostedAlert(EventLoop& window, Alert& alert) : poster_(window), alert_(alert) {}

    void setText(const QString& text) override {
        text_ = text;
        poster_.post([this, text] { alert_.setText(text); });
    }
    QString text() const override { return text_; }
    void popUp() override {
        poster_.post([this] { alert_.popUp(); });
    }

private:
    LifeGuard poster_;
    Alert& alert_;
    QString text_;  // as last set, on the caller's thread
};

// The monitoring views' samples, carried from the engine's player or capture
// to the window. The window's views listen here, on the window's thread;
// the relay listens to the source the engine points it at only while a
// view listens, so that nobody copies samples for a hidden window.
class SampleRelay final : public SampleSource {
public:
    // toEngine runs a function on the engine's thread.
    SampleRelay(EventLoop& window, std::function<void(std::function<void()>)> toEngine)
        : poster_(window), toEngine_(std::move(toEngine)), tap_(std::make_shared<Tap>(*this)) {}
    ~SampleRelay() override;
    SampleRelay(const SampleRelay&) = delete;
    SampleRelay& operator=(const SampleRelay&) = delete;

    // The window's side.
    void addListener(SampleListener* l) override;
    void removeListener(SampleListener* l) override;

    // The engine's side: listens to source from now on (null: to nothing).
    void follow(SampleSource* source);

private:
    // Listens on the engine's thread and hands each chunk to the window.
    class Tap final : public SampleListener {
    public:
        explicit Tap(SampleRelay& relay) : relay_(relay) {}
        void samples(const std::int16_t* data, std::size_t count, int rate) override;
        void setWanted(bool on);
        void follow(SampleSource* source);

    private:
        void apply();
        SampleRelay& relay_;
        SampleSource* source_ = nullptr;  // engine's thread only
        SampleSource* attached_ = nullptr;
        bool wanted_ = false;
    };

    // At most this much audio waits for a window that does not run its loop;
    // older samples are dropped, so a frozen window costs no growing memory
    // and wakes to the latest sound.
    static constexpr int kMostWaitingMs = 1000;

    void take(const std::int16_t* data, std::size_t count, int rate);
    void drain();

    std::mutex mutex_;
    std::vector<std::int16_t> waiting_;  // guarded by mutex_
    int waitingRate_ = 0;                // guarded by mutex_
    bool drainPosted_ = false;           // guarded by mutex_
    LifeGuard poster_;
    std::function<void(std::function<void()>)> toEngine_;
    std::vector<SampleListener*> listeners_;  // window's thread only
    std::shared_ptr<Tap> tap_;
};

}  // namespace quindra
