#pragma once

#include <functional>
#include <memory>

#include "app/Engine.h"
#include "app/PostOffice.h"
#include "core/OwnerThread.h"

namespace quindra {

class MessageBoxes;
class MessageLog;

// The engine together with the platform services it was built on, which go
// after it.
class EngineHolder {
public:
    virtual ~EngineHolder() = default;
    virtual Engine& engine() = 0;
};

// An engine that needs nothing else kept alive (tests' fakes outlive it).
class OwnedEngine final : public EngineHolder {
public:
    OwnedEngine(EnginePorts ports, EngineOutputs out) : engine_(std::move(ports), std::move(out)) {}
    Engine& engine() override { return engine_; }

private:
    Engine engine_;
};

// Where the line's engine and the notices' office run, and how the window
// reaches them: only by commands.
class LineHost {
public:
    // Builds the engine on its loop, with the window's log and outputs.
    using MakeEngine =
        std::function<std::unique_ptr<EngineHolder>(EventLoop&, MessageLog&, EngineOutputs)>;
    using MakeOffice =
        std::function<std::unique_ptr<PostOffice>(EventLoop&, MessageLog&, MessageBoxes&)>;

    virtual ~LineHost() = default;

    // Builds both; the outputs' toMail is the host's own.
    virtual void build(MessageLog& log, EngineOutputs out, MessageBoxes& officeBoxes) = 0;
    virtual void toEngine(std::function<void(Engine&)> command) = 0;
    virtual void toMail(std::function<void(PostOffice&)> command) = 0;
    // True when commands run at once on the caller's thread.
    virtual bool direct() const = 0;
    // Ends both, the engine's orderly release last on its loop; waits up to
    // ms for each. True when both ended.
    virtual bool stop(int ms) = 0;

    // The engine and the office when they share the caller's thread (tests);
    // null otherwise.
    virtual Engine* localEngine() { return nullptr; }
    virtual PostOffice* localOffice() { return nullptr; }
};

// Both on the caller's loop, each command run at once: for tests on
// virtual time.
class DirectLineHost final : public LineHost {
public:
    DirectLineHost(EventLoop& loop, MakeEngine engine, MakeOffice office)
        : loop_(loop), makeEngine_(std::move(engine)), makeOffice_(std::move(office)) {}
    ~DirectLineHost() override { stop(-1); }

    void build(MessageLog& log, EngineOutputs out, MessageBoxes& officeBoxes) override {
        office_ = makeOffice_(loop_, log, officeBoxes);
        out.toMail = [this](std::function<void(PostOffice&)> command) { toMail(command); };
        engine_ = makeEngine_(loop_, log, std::move(out));
    }
    void toEngine(std::function<void(Engine&)> command) override {
        if (engine_)
            command(engine_->engine());
    }
    void toMail(std::function<void(PostOffice&)> command) override {
        if (office_)
            command(*office_);
    }
    bool direct() const override { return true; }
    bool stop(int) override {
        if (engine_)
            engine_->engine().finish();
        engine_.reset();
        office_.reset();
        return true;
    }
    Engine* localEngine() override { return engine_ ? &engine_->engine() : nullptr; }
    PostOffice* localOffice() override { return office_.get(); }

private:
    EventLoop& loop_;
    MakeEngine makeEngine_;
    MakeOffice makeOffice_;
    std::unique_ptr<PostOffice> office_;
    std::unique_ptr<EngineHolder> engine_;
};

// Each on a thread and a loop of its own: the program's.
class ThreadedLineHost final : public LineHost {
public:
    ThreadedLineHost(MakeEngine engine, MakeOffice office)
        : makeEngine_(std::move(engine)), makeOffice_(std::move(office)) {}
    ~ThreadedLineHost() override { stop(-1); }

    void build(MessageLog& log, EngineOutputs out, MessageBoxes& officeBoxes) override {
        office_ = std::make_unique<OwnerThread<PostOffice>>(
            QStringLiteral("correio"), [this, &log, &officeBoxes](QtEventLoop& loop) {
                auto office = makeOffice_(loop, log, officeBoxes);
                PostOffice* handler = office.get();
                loop.setUncaughtHandler(
                    [handler](const std::exception& e) { handler->errors().report(e); });
                return office;
            });
        out.toMail = [this](std::function<void(PostOffice&)> command) { toMail(command); };
        engine_ = std::make_unique<OwnerThread<EngineHolder>>(
            QStringLiteral("linha"), [this, &log, out](QtEventLoop& loop) {
                auto holder = makeEngine_(loop, log, out);
                Engine* handler = &holder->engine();
                loop.setUncaughtHandler(
                    [handler](const std::exception& e) { handler->errors().report(e); });
                return holder;
            });
    }
    void toEngine(std::function<void(Engine&)> command) override {
        if (engine_)
            engine_->post([command = std::move(command)](EngineHolder& h) { command(h.engine()); });
    }
    void toMail(std::function<void(PostOffice&)> command) override {
        if (office_)
            office_->post(std::move(command));
    }
    bool direct() const override { return false; }
    bool stop(int ms) override {
        bool ended = true;
        if (engine_)
            ended = engine_->stop([](EngineHolder& h) { h.engine().finish(); }, ms);
        // The engine's last words may still be for the office.
        if (office_)
            ended = office_->stop({}, ms) && ended;
        return ended;
    }

private:
    MakeEngine makeEngine_;
    MakeOffice makeOffice_;
    std::unique_ptr<OwnerThread<PostOffice>> office_;
    std::unique_ptr<OwnerThread<EngineHolder>> engine_;
};

}  // namespace quindra
