/*
 * Finds the unix socket paths a local sound server would use and watches their folders with
 * inotify, calling back when one of those names appears. serverSockets reads PULSE_SERVER as a
 * whitespace-separated list and keeps only entries that are socket paths. When PULSE_SERVER is set
 * and non-empty, the runtime-folder fallbacks are not tried, even if no entry was a socket. The
 * constructor adds one folder watch per socket and registers the inotify descriptor with the pulse
 * mainloop only if at least one watch succeeded. onReadable drains every pending event and calls
 * back at most once per wake.
 */
#include "audio/pulse/ServerSocketWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string_view>

#include "audio/pulse/MemberCallback.h"

namespace quindra::pulse {

namespace {

// "{machine}unix:/run/x/native" and "/run/x/native" name a socket;
// "tcp:host", "host" and the like do not.
std::string socketOf(std::string entry) {
    // A "{machine}" prefix is stripped; an opening brace with no closing brace yields no socket.
    // Example: "{abc}unix:/run/x/native" becomes "unix:/run/x/native", then "/run/x/native".
    if (!entry.empty() && entry.front() == '{') {
        const auto close = entry.find('}');
        if (close == std::string::npos)
            return {};
        entry.erase(0, close + 1);
    }
    // rfind from position 0 is a prefix test. After stripping, only an absolute path counts, so
    // "tcp:host" or "host" gives an empty string.
    if (entry.rfind("unix:", 0) == 0)
        entry.erase(0, 5);
    return !entry.empty() && entry.front() == '/' ? entry : std::string();
}

}  // namespace

std::vector<std::string> serverSockets(const std::function<const char*(const char*)>& env) {
    std::vector<std::string> sockets;
    // A set, non-empty PULSE_SERVER decides alone; the runtime-folder sockets are only the
    // fallback.
    if (const char* servers = env("PULSE_SERVER"); servers && *servers) {
        std::istringstream list{std::string(servers)};
        std::string entry;
        while (list >> entry) {
            if (auto path = socketOf(entry); !path.empty())
                sockets.push_back(std::move(path));
        }
        return sockets;
    }
    if (const char* runtime = env("PULSE_RUNTIME_PATH"); runtime && *runtime)
        sockets.push_back(std::string(runtime) + "/native");
    else if (const char* xdg = env("XDG_RUNTIME_DIR"); xdg && *xdg)
        sockets.push_back(std::string(xdg) + "/pulse/native");
    return sockets;
}

ServerSocketWatch::ServerSocketWatch(pa_mainloop_api* api, const std::vector<std::string>& sockets,
                                     std::function<void()> appeared)
    : api_(api), appeared_(std::move(appeared)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    for (const std::string& socket : sockets) {
        const auto slash = socket.rfind('/');
        if (slash == std::string::npos)
            continue;
        // A socket directly under the root, such as "/native", gives the folder "/" rather than an
        // empty string.
        const std::string folder = slash == 0 ? std::string("/") : socket.substr(0, slash);
        // A server makes its socket anew (bind), or a link is set at its name.
        const int wd = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd >= 0)
            watched_.push_back({wd, socket.substr(slash + 1)});
    }
    // With no watch there is no io event, and the descriptor stays open until the destructor
    // closes it.
    if (watched_.empty())
        return;
    event_ = api_->io_new(api_, fd_, PA_IO_EVENT_INPUT,
                          memberCallback<&ServerSocketWatch::onReadable>, this);
}

ServerSocketWatch::~ServerSocketWatch() {
    if (event_)
        api_->io_free(event_);
    if (fd_ >= 0)
        close(fd_);
}

void ServerSocketWatch::onReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t) {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool seen = false;
    for (;;) {
        // The descriptor is non-blocking, so reading stops at EAGAIN (n < 0) or 0. Draining
        // everything keeps old events from waking the mainloop again.
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            // Names are NUL-padded up to len, so strnlen trims the padding. An event with len 0
            // gives an empty name.
            const std::size_t nameLength = event.len ? strnlen(name, event.len) : 0;
            const std::string_view shown(name, nameLength);
            seen = seen || std::any_of(watched_.begin(), watched_.end(), [&](const Watched& w) {
                       return w.descriptor == event.wd && w.name == shown;
                   });
            // Each record is the fixed header followed by len bytes of name.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    // Several matching events in one wake still call back only once.
    if (seen)
        appeared_();
}

}  // namespace quindra::pulse
