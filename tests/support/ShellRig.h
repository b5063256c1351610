/*
 * Builds every fake the shell runs on, plus one real SQLite-backed settings store, so a test
 * fixture can inherit the rig and drive or inspect each fake directly. The constructor lays out
 * the program's folders under a temporary folder. ports() then wires the rig's members into a
 * fresh DirectLineHost and into the ShellPorts it returns. The shell reaches the store only
 * through the recorder, which notes each value written, while tests may also read or seed the
 * store itself through registry. passwords is read when ports() runs; the engine's extra members
 * are read by the host's factory lambda when it builds the engine.
 */
#pragma once

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "app/LineHost.h"
#include "app/Shell.h"
#include "config/SqliteRegistry.h"
#include "core/VirtualEventLoop.h"
#include "support/FakeDevices.h"
#include "support/FakeFiles.h"
#include "support/FakeWaveControl.h"
#include "support/Fakes.h"
#include "support/RecordingRegistry.h"

namespace quindra::testing {

// Everything the shell runs on, as fakes, with a real settings store and the
// program's folders in a temporary folder: the program in app/, the home
// folder in home/.
struct ShellRig {
    // Only home/ is created on disk; app/ exists only as a path, so the executable path names a
    // file that is never written. The default drop folder lies under home, and the store file sits
    // beside both in the temporary folder.
    ShellRig() {
        QDir(tmp.path()).mkpath(QStringLiteral("home"));
        paths.appDir = tmp.path() + QStringLiteral("/app/");
        paths.executablePath = paths.appDir + QStringLiteral("espera");
        paths.homeFolder = tmp.path() + QStringLiteral("/home");
        paths.defaultDropFolder = paths.homeFolder + QStringLiteral("/Vizudu Telefônica/");
        // A real SQLite file, so values the shell writes can be read back by the tests, and values
        // seeded before a shell opens are what its start-up loads.
        registry = std::make_unique<SqliteRegistry>(tmp.path() + QStringLiteral("/registry.db"));
    }

    // A new host each time, kept for the rig's life: a shell made from
    // earlier ports may still use its own.
    ShellPorts ports() {
        // Each call adds one host and returns ports that name it. Both factories capture this, so
        // they read the rig's fakes and its messageLength, measure, watch and noticeSender members
        // when the host calls them, not when ports() runs.
        hosts.push_back(std::make_unique<DirectLineHost>(
            loop,
            [this](EventLoop& l, MessageLog& log, EngineOutputs out) {
                // The engine gets the loop and log the host hands in, not the rig's own loop
                // directly, along with the recorder, clock, paths and fakes; player, monitor and
                // lister fill the three audio slots.
                return std::make_unique<OwnedEngine>(
                    EnginePorts{.loop = l,
                                .registry = recorder,
                                .clock = clock,
                                .formats = LocaleFormats(QLocale(QStringLiteral("pt_BR"))),
                                .paths = paths,
                                .log = log,
                                .audio = {.player = player, .monitor = monitor, .lister = lister},
                                .rotation = {.files = files,
                                             .probe = probe,
                                             .measure = measure,
                                             .watch = watch},
                                .hardware = {.devices = devices},
                                .messageLength = messageLength,
                                .notices = noticeSender},
                    std::move(out));
            },
            [this](EventLoop& l, MessageLog& log, MessageBoxes& b) {
                // The post office gets the same clock and pt_BR formats as the engine and the
                // platform, so times and numbers it writes follow the same locale as the rest of
                // the shell.
                return std::make_unique<PostOffice>(
                    PostOffice::Ports{.loop = l,
                                      .log = log,
                                      .clock = clock,
                                      .formats = LocaleFormats(QLocale(QStringLiteral("pt_BR"))),
                                      .boxes = b});
            }));
        // echo appends each log line to echoed, which tests clear and then search for an expected
        // message.
        return ShellPorts{
            .platform = {.loop = loop,
                         .registry = recorder,
                         .clock = clock,
                         .formats = LocaleFormats(QLocale(QStringLiteral("pt_BR"))),
                         .paths = paths,
                         .boxes = boxes,
                         .autostart = autostart,
                         .files = files,
                         .hotKeys = hotKeys,
                         .echo = [this](const QString& line) { echoed << line; },
                         .passwords = passwords},
            .status = {.sysInfo = sysInfo, .idle = idle},
            .line = *hosts.back(),
        };
    }

    // Declared first, so it is destroyed last, after the store whose file lies inside it.
    QTemporaryDir tmp;
    Paths paths;
    std::unique_ptr<SqliteRegistry> registry;
    // The store as the shell reaches it, noting each value written.
    RecordingRegistry<SqliteRegistry> recorder{registry};
    VirtualEventLoop loop;
    FakeClock clock{QDateTime(QDate(2026, 12, 10), QTime(14, 5, 33))};
    FakeBoxes boxes;
    FakeAutostart autostart;
    FakeRegistrar hotKeys;
    FakeWaveControl player, monitor, lister;
    FakeFileOperations files;
    FakeAudioProbe probe;
    FakeDevicePlatform devices;
    FakeSysInfo sysInfo;
    FakeIdle idle;
    QStringList echoed;
    // What the next ports() give the engine and the window besides the fakes.
    std::function<std::optional<qint64>(const QString&)> messageLength;
    loudness::SoundAnalyser::Measure measure = nullptr;
    FolderWatch* watch = nullptr;
    NoticeSender* noticeSender = nullptr;
    KeyringClient* passwords = nullptr;
    // Owned for the rig's whole life, so a shell built from any earlier ports() keeps a live host.
    std::vector<std::unique_ptr<DirectLineHost>> hosts;
};

}  // namespace quindra::testing
