#pragma once

#include <functional>
#include <utility>

namespace quindra {

// Tells when the system's table of mounted file systems changes: a folder's
// path may then name another file system than a moment ago (one mounted over
// it, or one taken off), and nothing in the folder watched before says so.
class MountTableWatch {
public:
    using Handler = std::function<void()>;

    virtual ~MountTableWatch() = default;

    // Starts telling the handler, on the engine's thread, of every change
    // from now on; false when the table cannot be watched (the drop folder's
    // checks then find a mount as they find anything else).
    virtual bool start() = 0;
    virtual void stop() = 0;

    void setHandler(Handler handler) { handler_ = std::move(handler); }

protected:
    void report() {
        if (handler_)
            handler_();
    }

private:
    Handler handler_;
};

}  // namespace quindra
