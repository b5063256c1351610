#include "app/Shell.h"

#include <QDir>
#include <QFileInfo>

#include "app/ManualOpener.h"
#include "config/Conversions.h"
#include "config/KeyringClient.h"
#include "config/RegistryKey.h"
#include "config/Values.h"
#include "ports/WaveRoles.h"
#include "status/IdleSource.h"
#include "window/MessageBoxes.h"

namespace quindra {

// Start-up reads: a missing value takes the page's initial value without a
// word; a value that is there but unusable is reported (once per text, the
// caller holds a batch) and the initial value is used, so every step runs.
class Shell::StartupReader {
public:
    StartupReader(RegistryKey& reg, ErrorHandler& errors, const LocaleFormats& formats)
        : reg_(reg), errors_(errors), formats_(formats) {}

    RegistryKey& key() { return reg_; }

    QString text(const QString& name) {
        try {
            return reg_.readString(name);
        } catch (const ConfigError& e) {
            errors_.report(e);
            return {};
        }
    }

    bool boolean(const QString& name) {
        if (!reg_.valueExists(name))
            return false;
        try {
            return ReadBoolSetting(reg_, name, formats_);
        } catch (const ConfigError& e) {
            errors_.report(e);
            return false;
        }
    }

    int port(const QString& name, int initial) {
        if (!reg_.valueExists(name))
            return initial;
        try {
            return StrToPort(reg_.readString(name));
        } catch (const ConfigError& e) {
            errors_.report(e);
            return initial;
        }
    }

    ShortCut hotKey(const QString& name, ShortCut initial) {
        if (!reg_.valueExists(name))
            return initial;
        try {
            return static_cast<ShortCut>(reg_.readInteger(name));
        } catch (const ConfigError& e) {
            errors_.report(e);
            return initial;
        }
    }

private:
    RegistryKey& reg_;
    ErrorHandler& errors_;
    const LocaleFormats& formats_;
};

Shell::Shell(ShellPorts ports, ProgramWindow& window)
    : ports_(std::move(ports)),
      window_(window),
      errors_(ports_.platform.boxes),
      log_(ports_.platform.loop, ports_.platform.clock, ports_.platform.formats, window.logView(),
           ports_.platform.echo),
      hotKey_(ports_.platform.hotKeys),
      modes_(window, window.tray(), ports_.platform.loop,
             {.shutdown = [this] { confirmShutdown(); },
              .hotKeyRegistered = [this] { return hotKey_.registered(); },
              .manual = [this] { openManual(); }}),
      settings_({.registry = ports_.platform.registry,
                 .copies = copies_,
                 .line = ports_.line,
                 .autostart = ports_.platform.autostart,
                 .hotKey = hotKey_,
                 .boxes = ports_.platform.boxes,
                 .files = ports_.platform.files,
                 .locale = ports_.platform.formats.locale(),
                 .passwords = ports_.platform.passwords,
                 .log = log_,
                 .toWindow = [this](std::function<void()> fn) { toWindow(std::move(fn)); }}),
      statusPanel_(ports_.status.sysInfo, window.statusView(), ports_.platform.formats, copies_),
      cpuGauge_(ports_.status.sysInfo, window.statusView(), ports_.platform.loop),
      preview_({.window = ports_.platform.loop,
                .options =
                    [this] {
                        return preview::TelephoneOptions{.law = copies_.previewALaw
                                                                    ? preview::Companding::ALaw
                                                                    : preview::Companding::MuLaw,
                                                         .levelled = copies_.levelMessages};
                    },
                .failed = [this](const QString& text) { ports_.platform.boxes.showError(text); }}) {
    hotKey_.onPress = [this] { modes_.hotKeyPressed(); };
    EngineOutputs out = outputs();
    ports_.line.build(log_, std::move(out), officeBoxes_ ? *officeBoxes_ : ports_.platform.boxes);
    ports_.platform.loop.setUncaughtHandler([this](const std::exception& e) { errors_.report(e); });
}

// What the engine tells the window. Sharing the window's thread (tests),
// it is told at once; on a thread of its own, every word is a posted
// message and the engine never waits for the window.
EngineOutputs Shell::outputs() {
    EventLoop& loop = ports_.platform.loop;
    if (ports_.line.direct()) {
        return {.showLine = [this](const LineState& line) { showLine(line); },
                .showOnAir = [this](const MessageOnAir& onAir) { window_.showOnAir(onAir); },
                .linkViews = [this](SampleSource* c) { window_.setViewsSource(c); },
                .alert = window_.alert(),
                .boxes = ports_.platform.boxes,
                .toMail = nullptr};
    }
    engineBoxes_ = std::make_unique<PostedBoxes>(loop, ports_.platform.boxes);
    officeBoxes_ = std::make_unique<PostedBoxes>(loop, ports_.platform.boxes);
    engineAlert_ = std::make_unique<PostedAlert>(loop, window_.alert());
    views_ = std::make_unique<SampleRelay>(loop, [this](std::function<void()> fn) {
        ports_.line.toEngine([fn = std::move(fn)](Engine&) { fn(); });
    });
    return {
        .showLine = [this](const LineState& line) { toWindow([this, line] { showLine(line); }); },
        .showOnAir =
            [this](const MessageOnAir& onAir) {
                toWindow([this, onAir] { window_.showOnAir(onAir); });
            },
        .linkViews =
            [this](SampleSource* c) {
                views_->follow(c);
                // A new source starts the views afresh.
                toWindow([this, linked = c != nullptr] {
                    window_.setViewsSource(nullptr);
                    if (linked)
                        window_.setViewsSource(views_.get());
                });
            },
        .alert = *engineAlert_,
        .boxes = *engineBoxes_,
        .toMail = nullptr};
}

// A swap or an unplug also stops the preview.
void Shell::showLine(const LineState& line) {
    window_.showLine(line);
    preview_.lineChanged(line);
}

void Shell::toWindow(std::function<void()> fn) {
    if (ports_.line.direct()) {
        fn();
        return;
    }
    toWindow_.post(std::move(fn));
}

Engine& Shell::engine() {
    if (Engine* local = ports_.line.localEngine())
        return *local;
    throw std::logic_error("the engine runs on a thread of its own");
}

MailNotices& Shell::mail() {
    if (PostOffice* local = ports_.line.localOffice())
        return local->notices();
    throw std::logic_error("the notices' office runs on a thread of its own");
}

MailOffice& Shell::office() {
    if (PostOffice* local = ports_.line.localOffice())
        return local->office();
    throw std::logic_error("the notices' office runs on a thread of its own");
}

Shell::~Shell() {
    finish();
    ports_.platform.loop.setUncaughtHandler(nullptr);
}

void Shell::start(const QString& lineTaken) {
    ErrorHandler::Batch once(errors_);

    RegistryKey reg(ports_.platform.registry, Root::LocalMachine);
    // A first start finds no settings key; it is created here so that the
    // defaults below can be stored. If the store refuses, the writes say so.
    reg.openKey(kConfigKeySlash, true);
    StartupReader read(reg, errors_, ports_.platform.formats);

    // The line starts first: a box the start may show (a store that refuses
    // a write) holds up the window, never the line.
    loadDropFolder(read, [this, lineTaken] {
        ports_.line.toEngine([lineTaken](Engine& engine) {
            engine.loadMessageOnAir();
            engine.startLine(lineTaken);
        });
    });
    const QString password = settlePassword(read);
    PageSettings page = loadSettingsPage(read, password);
    loadMailOptions(read, password);

    const bool startHidden = read.boolean(values::HideMode.runtime());
    const bool startMinimized = read.boolean(values::EstadoJanela.runtime());
    // Shown, not taken as a change: a start never rewrites "HotKey".
    page.hotKey = read.hotKey(values::HotKey.runtime(), kDefaultHotKey);
    window_.showSettings(page);
    const ShortCut key = page.hotKey;
    hotKey_.setKey(key);
    hotKey_.setEnabled(true);
    reg.closeKey();
    if (!hotKey_.registered() && ports_.platform.hotKeys.available())
        log_.write(QStringLiteral("A tecla de atalho %1 não pôde ser registrada (está em uso por "
                                  "outro programa?); escolha outra em \"Teclas de Atalho\".")
                       .arg(ShortCutText(key)));

    statusPanel_.showSystem();
    ports_.status.idle.setIdleHandler([this] { statusPanel_.refresh(); });
    modes_.applyStartMode(startHidden, startMinimized);
    log_.clearTimer().setEnabled(true);
}

// The drop folder. A file stored by the browse button of earlier versions
// means its folder; no text (empty, a value that is not text) gives the
// default. A folder that is missing is kept, stored and in use: it may be a
// share that is mounted later, and the watch serves from the default folder
// meanwhile. Without a home folder there is no default, and nothing is made
// at the file system's root.
void Shell::loadDropFolder(StartupReader& read, const std::function<void()>& known) {
    const auto stored = read.key().value(values::PathAudio.page());
    QString path = stored && stored->kind == RegValue::Kind::String ? stored->text : QString();
    const QString& fallback = ports_.platform.paths.defaultDropFolder;
    const QFileInfo named(path);
    bool store = false;
    if (!path.isEmpty() && named.isFile() && named.dir().exists()) {
        path = named.absolutePath();
        store = true;
    } else if (path.isEmpty() && !fallback.isEmpty()) {
        path = fallback;
        QDir().mkdir(path);
        store = true;
    }
    copies_.dropFolder = path;
    ports_.line.toEngine([path](Engine& engine) { engine.setDropFolder(path); });
    known();
    if (store)
        errors_.guard([&] { read.key().writeString(values::PathAudio.written(), path); });
}

// Each value the page shows other than empty or unticked is taken as a
// change, as if typed: it is stored back and applied, and a failure is
// reported while the others go on.
PageSettings Shell::loadSettingsPage(StartupReader& read, const QString& password) {
    PageSettings page;
    const auto field = [&](Field f) {
        const QString text =
            f == Field::SmtpPassword ? password : read.text(SettingsStore::valueOf(f).page());
        page.fields.insert(f, text);
        // With a keyring the password stays where the start settled it
        // (keeping it again could prompt at every start); the mail options
        // hand it to the notices.
        if (!text.isEmpty() && (f != Field::SmtpPassword || !ports_.platform.passwords))
            errors_.guard([&] { settings_.fieldChanged(f, text); });
    };
    const auto box = [&](Box b) {
        const bool on = read.boolean(SettingsStore::valueOf(b).page());
        page.boxes.insert(b, on);
        if (on)
            errors_.guard([&] { settings_.boxChanged(b, true); });
    };

    field(Field::Contact);
    field(Field::Company);
    field(Field::Phone);
    // Read after the drop folder was settled: shows the default when it was
    // just applied.
    field(Field::DropFolder);

    for (Box b : {Box::StartHidden, Box::StartWithSession, Box::StartMinimized, Box::MailEnabled,
                  Box::MailOnSwap, Box::MailOnHardware, Box::SecureMail, Box::LevelMessages,
                  Box::PreviewALaw})
        box(b);
    for (Field f : {Field::Recipient, Field::Sender, Field::SmtpUser, Field::SmtpPassword,
                    Field::SmtpServer, Field::SmtpPort})
        field(f);
    field(Field::MetricsFile);
    return page;
}

// The SMTP password lives in the desktop's keyring when it answers; one left
// in the store by an earlier start is moved there and taken out of the
// store. Without a keyring the store keeps it, readable by its user only, and
// a line says where it is. The keyring may be locked, prompt the operator or
// never answer: the start goes on with what the store has, and a password
// the keyring gives later is used from then on.
QString Shell::settlePassword(StartupReader& read) {
    const QString stored = read.text(values::SenhaSMTP.page());
    knownPassword_ = stored;
    KeyringClient* keyring = ports_.platform.passwords;
    if (!keyring) {
        keyringAnswered(std::nullopt, stored);
        return knownPassword_;
    }
    const auto token = std::weak_ptr<char>(alive_);
    keyring->read(
        [this, token, stored](const std::optional<QString>& kept) {
            // The notices get it at once, whatever the window is doing.
            if (kept && stored.isEmpty() && !kept->isEmpty())
                ports_.line.toMail(
                    [password = *kept](PostOffice& office) { office.setPassword(password); });
            toWindow([this, token, kept, stored] {
                if (token.lock())
                    keyringAnswered(kept, stored);
            });
        },
        kKeyringLimitMs,
        [this, token] {
            if (token.lock())
                log_.write(
                    QStringLiteral(
                        "A senha SMTP ainda não pôde ser lida do chaveiro: o chaveiro da sessão "
                        "(Secret Service) não respondeu em %1 segundos (bloqueado ou à espera de "
                        "quem o desbloqueie); ela será usada assim que ele responder.")
                        .arg(kKeyringLimitMs / 1000));
        });
    return knownPassword_;
}

void Shell::keyringAnswered(const std::optional<QString>& kept, const QString& stored) {
    const auto inStore = [&](const QString& why) {
        if (!stored.isEmpty())
            log_.write(QStringLiteral("A senha SMTP fica no arquivo de configurações, legível só "
                                      "por este usuário: %1.")
                           .arg(why));
    };
    if (!kept) {
        inStore(QStringLiteral("o chaveiro da sessão (Secret Service) não responde"));
        return;
    }
    if (stored.isEmpty()) {
        knownPassword_ = *kept;
        if (!kept->isEmpty())
            window_.showPassword(*kept);
        return;
    }
    const auto token = std::weak_ptr<char>(alive_);
    ports_.platform.passwords->write(stored, [this, token, stored,
                                              inStore](PasswordKeeper::Written written) {
        toWindow([this, token, stored, written] {
            if (!token.lock())
                return;
            if (written != PasswordKeeper::Written::Kept) {
                log_.write(QStringLiteral("A senha SMTP fica no arquivo de configurações, legível "
                                          "só por este usuário: %1.")
                               .arg(QStringLiteral(
                                   "o chaveiro da sessão (Secret Service) não a aceitou")));
                return;
            }
            errors_.guard([&] {
                RegistryKey reg(ports_.platform.registry, Root::LocalMachine);
                reg.openKey(kConfigKeySlash, true);
                reg.writeString(values::SenhaSMTP.written(), QString());
                reg.closeKey();
            });
            log_.write(
                QStringLiteral("A senha SMTP foi movida do arquivo de configurações para o "
                               "chaveiro da sessão (Secret Service)."));
        });
    });
}

// The notice options and the SMTP client, as stored.
void Shell::loadMailOptions(StartupReader& read, const QString& password) {
    const bool enabled = read.boolean(values::SendMail.runtime());
    const bool onSwap = read.boolean(values::TrocaMsg.runtime());
    const bool onHardware = read.boolean(values::HardDesc.runtime());
    const bool secure = read.boolean(values::AuthSeguro.runtime());
    const QString host = read.text(values::ServerSMTP.runtime());
    const std::optional<int> port = [&]() -> std::optional<int> {
        constexpr int kNone = -1;
        const int p = read.port(values::PortaSMTP.runtime(), kNone);
        return p == kNone ? std::nullopt : std::optional(p);
    }();
    const QString user = read.text(values::UserSMTP.runtime());
    const PostOffice::MailOptions options{.enabled = enabled,
                                          .onSwap = onSwap,
                                          .onHardware = onHardware,
                                          .secure = secure,
                                          .host = host,
                                          .port = port,
                                          .user = user};
    ports_.line.toMail([options, password](PostOffice& office) {
        office.setOptions(options);
        // A password the keyring gave meanwhile stays.
        office.offerPassword(password);
    });
}

void Shell::openManual() {
    ManualOpener(ports_.platform.viewer, ports_.platform.paths.manualPlaces, log_).open();
}

void Shell::confirmShutdown() {
    if (!ports_.platform.boxes.confirm(QStringLiteral("Confirmação"),
                                       QStringLiteral("Deseja realmente finalizar o sistema?")))
        return;
    ports_.line.toEngine([](Engine& engine) { engine.closing(); });
    ports_.platform.loop.quit();
}

void Shell::closeRequested() {
    ports_.line.toEngine([](Engine& engine) { engine.closing(); });
}

void Shell::onAirPreviewPressed() {
    if (preview_.playing())
        preview_.stop();
    else
        preview_.playOnAir([this](bool playing) { window_.showPreview(playing); });
}

void Shell::previewFile(const QString& path, std::function<void(bool playing)> shown) {
    preview_.play(path, std::move(shown));
}

void Shell::stopPreview() {
    preview_.stop();
}

void Shell::showPlayerOnViews() {
    ports_.line.toEngine([](Engine& engine) { engine.showPlayerOnViews(); });
}

void Shell::minimizeBoxPressed() {
    modes_.minimizeBoxPressed();
}

void Shell::finish() {
    if (finished_)
        return;
    finished_ = true;
    log_.clearTimer().setEnabled(false);
    ports_.status.idle.setIdleHandler(nullptr);
    cpuGauge_.stop();
    hotKey_.setEnabled(false);
    modes_.disableTray();
    preview_.finish();
    // The engine ends the line and says so; the window waits a while for
    // it, never for ever.
    ports_.line.stop(kEngineStopMs);
    if (views_)
        window_.setViewsSource(nullptr);
}

}  // namespace quindra
