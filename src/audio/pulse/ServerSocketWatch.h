#pragma once

#include <pulse/mainloop-api.h>

#include <functional>
#include <string>
#include <vector>

namespace quindra::pulse {

// The unix sockets a sound server of this session listens on, found as
// libpulse finds them: those PULSE_SERVER names ("unix:/path" or "/path",
// in a list, each possibly led by "{machine}"), else the one in the user's
// runtime folder (PULSE_RUNTIME_PATH, else XDG_RUNTIME_DIR/pulse). A server
// on the network names none. `env` reads an environment variable (nullptr
// when unset).
std::vector<std::string> serverSockets(const std::function<const char*(const char*)>& env);

// Tells when one of the given sockets is created (or a link is made at its
// name): a sound server that comes back is heard of at once, not at the next
// reconnection attempt. Watches the sockets' folders with inotify, on a
// libpulse mainloop; a folder that does not exist is not watched.
class ServerSocketWatch {
public:
    // `appeared` runs on the mainloop's thread, with its lock held. Made and
    // destroyed with that lock held.
    ServerSocketWatch(pa_mainloop_api* api, const std::vector<std::string>& sockets,
                      std::function<void()> appeared);
    ~ServerSocketWatch();
    ServerSocketWatch(const ServerSocketWatch&) = delete;
    ServerSocketWatch& operator=(const ServerSocketWatch&) = delete;

    // Whether any socket's folder is watched.
    bool watching() const { return !watched_.empty(); }

private:
    void onReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t);

    struct Watched {
        int descriptor;
        std::string name;  // the socket's name in its folder
    };

    pa_mainloop_api* api_;
    std::function<void()> appeared_;
    int fd_ = -1;
    pa_io_event* event_ = nullptr;
    std::vector<Watched> watched_;
};

}  // namespace quindra::pulse
