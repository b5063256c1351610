#include <gtest/gtest.h>
#include <pulse/mainloop.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/pulse/ServerSocketWatch.h"

namespace quindra::testing {
namespace {

using Env = std::map<std::string, std::string>;

struct SocketsCase {
    const char* name;
    Env env;
    std::vector<std::string> sockets;
};

// Where the sound server is looked for, as libpulse looks: a list in
// PULSE_SERVER (only its local sockets can be watched), else the user's
// runtime folder.
TEST(ServerSockets, AreThoseTheClientLibraryWouldConnectTo) {
    const std::vector<SocketsCase> cases{
        {"a socket named with its scheme",
         {{"PULSE_SERVER", "unix:/run/hold/native"}},
         {"/run/hold/native"}},
        {"a bare path", {{"PULSE_SERVER", "/run/hold/native"}}, {"/run/hold/native"}},
        {"a list with a machine's mark and a network server",
         {{"PULSE_SERVER", "{0123abcd}unix:/run/a/native tcp:localhost:4713 /run/b/native"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/a/native", "/run/b/native"}},
        {"a network server alone",
         {{"PULSE_SERVER", "tcp:192.0.2.1"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {}},
        {"the runtime folder of pulse",
         {{"PULSE_RUNTIME_PATH", "/run/pulse"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/pulse/native"}},
        {"the session's runtime folder",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/pulse/native"}},
        {"nothing set", {}, {}},
        {"empty values", {{"PULSE_SERVER", ""}, {"XDG_RUNTIME_DIR", ""}}, {}},
    };
    for (const SocketsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto env = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(pulse::serverSockets(env), c.sockets);
    }
}

// A listening unix socket at `path`, as a server makes it.
class Listener {
public:
    explicit Listener(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 &&
              bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              listen(fd_, 1) == 0;
    }
    ~Listener() {
        if (fd_ >= 0)
            close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};

// The watch tells when the server's socket is made, or a link is set at its
// name, and not for other files beside it.
TEST(ServerSocketWatch, TellsWhenTheSocketIsMadeAtItsName) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string socket = folder + "/native";
    std::unique_ptr<pa_mainloop, MainloopFree> mainloop(pa_mainloop_new());
    int told = 0;
    pulse::ServerSocketWatch watch(pa_mainloop_get_api(mainloop.get()),
                                   {socket, "/nonexistent-folder/native"}, [&] { ++told; });
    ASSERT_TRUE(watch.watching());
    const auto settle = [&] {
        // Each iteration handles what is ready, without waiting.
        for (int i = 0; i < 5; ++i)
            pa_mainloop_iterate(mainloop.get(), 0, nullptr);
    };

    Listener other(folder + "/native.other");
    ASSERT_TRUE(other.ok());
    settle();
    EXPECT_EQ(told, 0);

    {
        Listener server(socket);
        ASSERT_TRUE(server.ok());
        settle();
        EXPECT_EQ(told, 1);
    }
    ASSERT_EQ(unlink(socket.c_str()), 0);
    settle();
    EXPECT_EQ(told, 1) << "a server going away is not its return";

    // PipeWire's pulse server, as the test rigs start it: a link to its socket.
    ASSERT_EQ(symlink((folder + "/native.other").c_str(), socket.c_str()), 0);
    settle();
    EXPECT_EQ(told, 2);
}

// Nothing to watch: the caller keeps to its timer.
TEST(ServerSocketWatch, WatchesNothingWhenNoFolderExists) {
    std::unique_ptr<pa_mainloop, MainloopFree> mainloop(pa_mainloop_new());
    pulse::ServerSocketWatch watch(pa_mainloop_get_api(mainloop.get()),
                                   {"/nonexistent-folder/native"}, [] {});
    EXPECT_FALSE(watch.watching());
}

}  // namespace
}  // namespace quindra::testing
