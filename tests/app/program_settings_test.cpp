/*
 * Tests ProgramSettings, which turns each edit on the settings page into a write to the
 * configuration key. Depending on the field, it then updates a runtime copy: the window's
 * SettingCopies, the mail notices' SMTP settings and flags, the metrics path, the player's
 * levelling, the hot key or the session autostart. The fixture builds a real engine and post
 * office on a VirtualEventLoop through DirectLineHost, over a temporary store. settings() makes a
 * new ProgramSettings for each change because makeReadOnly reopens the store. Tables of text
 * fields and check boxes check the stored value, the update, and the outcome when the key is
 * missing or the store refuses writes; whether the write or the update comes first decides which
 * copies still change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QMap>
#include <QStringList>
#include <functional>
#include <ostream>
#include <vector>

#include "app/LineHost.h"
#include "app/ProgramSettings.h"
#include "config/Autostart.h"
#include "core/VirtualEventLoop.h"
#include "mail/MailNotices.h"
#include "mail/MailOffice.h"
#include "metrics/LineMetrics.h"
#include "support/FakeAutostart.h"
#include "support/FakeClock.h"
#include "support/FakeDevices.h"
#include "support/FakeFiles.h"
#include "support/FakeLog.h"
#include "support/FakeWaveControl.h"
#include "support/Fakes.h"
#include "support/TempStore.h"
#include "window/GlobalHotKey.h"

namespace quindra {
namespace {

using testing::FakeAutostart;
using testing::FakeBoxes;
using testing::FakeRegistrar;
using testing::TempStore;
using testing::thrownText;

// Public members: the case tables below reach into them.
class ProgramSettingsTest : public ::testing::Test {
public:
    // Looks under LocalMachine; a new store starts without this key, as the box tests assert
    // before their first click.
    bool configKeyExists() { return store.registry().keyExists(Root::LocalMachine, kConfigKey); }
    // The raw value with its kind, or nullopt when absent, so a test can check that the value was
    // stored as a string.
    std::optional<RegValue> stored(const QString& name) {
        return store.registry().value(Root::LocalMachine, kConfigKey, name);
    }
    // Reads the value as text; check boxes are stored as the text -1 or 0.
    QString storedText(const QString& name) { return store.configKey().readString(name); }

    // A store that refuses every write, as one without write permission does.
    // What a change refused by a read-only store says.
    static QString readOnlyRefusal(const QString& name) {
        // The text a read-only store's refusal carries, with %1 the value's stored name.
        return QStringLiteral(
                   "Não foi possível gravar '%1' no arquivo de configurações: o arquivo não tem "
                   "permissão de gravação.")
            .arg(name);
    }

    // Creates the key first, so the failure seen later is the refused write and not a missing key.
    // The store is closed before chmod 0444 and reopened afterwards.
    void makeReadOnly() {
        store.createConfigKey();
        store.close();
        ASSERT_EQ(::chmod(QFile::encodeName(store.file()).constData(), 0444), 0);
        store.reopen();
    }

    // Each test's own temporary store, whose registry both the engine and the settings use.
    TempStore store;
    VirtualEventLoop loop;
    SettingCopies copies;  // the window's
    testing::FakeLog log;
    testing::FakeClock clock{QDateTime(QDate(2026, 12, 10), QTime(14, 5, 33))};
    FakeBoxes boxes;
    FakeAutostart mirror;
    FakeRegistrar registrar;
    GlobalHotKey hotKey{registrar};
    testing::FakeFileOperations files;
    testing::FakeWaveControl player, monitor, lister;
    testing::FakeAudioProbe probe;
    testing::FakeDevicePlatform devices;
    testing::FakeAlert alert;
    Paths paths;
    // The engine and the notices' office on this thread, as the settings
    // reach them.
    DirectLineHost host{
        loop,
        [this](EventLoop& l, MessageLog& lineLog, EngineOutputs out) {
            // The engine is given the same store registry the settings write to.
            return std::make_unique<OwnedEngine>(
                EnginePorts{.loop = l,
                            .registry = store.registry(),
                            .clock = clock,
                            .formats = LocaleFormats(QLocale(QStringLiteral("pt_BR"))),
                            .paths = paths,
                            .log = lineLog,
                            .audio = {.player = player, .monitor = monitor, .lister = lister},
                            .rotation = {.files = files, .probe = probe},
                            .hardware = {.devices = devices}},
                std::move(out));
        },
        [this](EventLoop& l, MessageLog& mailLog, MessageBoxes& b) {
            return std::make_unique<PostOffice>(
                PostOffice::Ports{.loop = l,
                                  .log = mailLog,
                                  .clock = clock,
                                  .formats = LocaleFormats(QLocale(QStringLiteral("pt_BR"))),
                                  .boxes = b});
        }};
    // Built as a member initializer so the host exists before mail, smtp and metrics below take
    // references into it. Members are initialized in declaration order, so this must stay above
    // them.
    bool built = [this] {
        host.build(log,
                   {.showLine = [](const LineState&) {},
                    .showOnAir = [](const MessageOnAir&) {},
                    .linkViews = [](SampleSource*) {},
                    .alert = alert,
                    .boxes = boxes,
                    .toMail = nullptr},
                   boxes);
        return true;
    }();
    // The runtime copies that the settings update, read through the built office and engine.
    MailNotices& mail = host.localOffice()->notices();
    SmtpClientSettings& smtp = mail.smtp();
    LineMetrics& metrics = host.localEngine()->metrics();
    // Made afresh for each change: a test may reopen the store.
    ProgramSettings settings() {
        // toWindow runs its function at once, so updates meant for the window happen inside the
        // change call and can be checked right after it.
        return ProgramSettings({.registry = store.registry(),
                                .copies = copies,
                                .line = host,
                                .autostart = mirror,
                                .hotKey = hotKey,
                                .boxes = boxes,
                                .files = files,
                                .locale = QLocale(QStringLiteral("pt_BR")),
                                .log = log,
                                .toWindow = [](std::function<void()> fn) { fn(); }});
    }
};

// A text field: the value it writes and what it updates after.
struct TextCase {
    Field field;
    const char* name;  // as written
    // True where a missing config key makes the write fail instead of creating the key.
    bool keyMustExist;
    // Returns a reference so a test can both seed the old value and read the new one.
    std::function<QString&(ProgramSettingsTest&)> effect;  // nothing to update when empty
};

// Lets gtest name a case by its stored name.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramSettingsFields : public ProgramSettingsTest,
                              public ::testing::WithParamInterface<TextCase> {
protected:
    // Seeds the runtime copy, so a later check tells whether the change reached it.
    void setEffect(const QString& text) {
        if (GetParam().effect)
            GetParam().effect(*this) = text;
    }
    void expectEffect(const QString& text) {
        if (GetParam().effect) {
            EXPECT_EQ(GetParam().effect(*this), text);
        }
    }
};

// Recipient has no effect here, though the notices follow it; a separate test checks that.
const TextCase kTextCases[] = {
    // The header shows the company lines; the window's page updates it.
    {Field::Company, "Empresa", true, nullptr},
    {Field::Contact, "Contato", true, nullptr},
    {Field::Phone, "Telefone", true, nullptr},
    {Field::DropFolder, "PathAudio", true,
     [](ProgramSettingsTest& h) -> QString& { return h.copies.dropFolder; }},
    {Field::Recipient, "SendTo", false, nullptr},
    {Field::SmtpUser, "UserSMTP", false,
     [](ProgramSettingsTest& h) -> QString& { return h.smtp.user; }},
    {Field::SmtpPassword, "SenhaSMTP", false,
     [](ProgramSettingsTest& h) -> QString& { return h.smtp.password; }},
    {Field::SmtpServer, "ServerSMTP", false,
     [](ProgramSettingsTest& h) -> QString& { return h.smtp.host; }},
};

// The metrics file's path is stored and followed; empty writes no metrics.
TEST_F(ProgramSettingsTest, TheMetricsFileIsStoredAndFollowed) {
    // A real path and then the empty one, so clearing is checked to reach both the store and the
    // metrics.
    for (const QString& path :
         {QStringLiteral("/var/lib/prometheus/node-exporter/quindra.prom"), QString()}) {
        settings().fieldChanged(Field::MetricsFile, path);
        EXPECT_EQ(storedText(QStringLiteral("PathMetricas")), path);
        EXPECT_EQ(metrics.path(), path);
    }
}

TEST_P(ProgramSettingsFields, WritesTheTextThenUpdates) {
    const TextCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    if (c.keyMustExist)
        store.createConfigKey();

    // A text with an accent and quotes, then the empty text; each must be stored exactly as given,
    // as a string value.
    for (const QString& text : {QStringLiteral("VIZUDU TELEFÔNICA \"Ltda\""), QString()}) {
        settings().fieldChanged(c.field, text);
        const auto v = stored(name);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->kind, RegValue::Kind::String);
        EXPECT_EQ(v->text, text);
        expectEffect(text);
    }
}

// The company and drop-folder fields never create the settings key; the
// others do on their first change.
TEST_P(ProgramSettingsFields, WithoutTheSettingsKey) {
    const TextCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    setEffect(QStringLiteral("ANTERIOR"));

    const QString error = thrownText([&] { settings().fieldChanged(c.field, "NOVO"); });
    // Where the key must exist, the write fails before the update, so neither the key nor the
    // runtime copy changes.
    if (c.keyMustExist) {
        EXPECT_EQ(error, QStringLiteral("Failed to set data for '%1'").arg(name));
        EXPECT_FALSE(configKeyExists());
        expectEffect(QStringLiteral("ANTERIOR"));
    } else {
        // An empty error text is what a change that succeeds gives.
        EXPECT_EQ(error, QString());
        EXPECT_EQ(storedText(name), QStringLiteral("NOVO"));
        expectEffect(QStringLiteral("NOVO"));
    }
}

// With the key present but the file read-only, each field fails with the read-only text and its
// update is skipped.
TEST_P(ProgramSettingsFields, RefusedWriteNamesTheValueAndUpdatesNothing) {
    const TextCase& c = GetParam();
    makeReadOnly();
    setEffect(QStringLiteral("ANTERIOR"));

    EXPECT_EQ(thrownText([&] { settings().fieldChanged(c.field, "NOVO"); }),
              readOnlyRefusal(QString::fromLatin1(c.name)));
    expectEffect(QStringLiteral("ANTERIOR"));
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramSettingsFields, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A check box: the value it writes and the mail option's runtime
// copy beside it, which some boxes change at once and the others only at the
// next start. The start options have no runtime copy before the next start.
struct BoxCase {
    Box box;
    const char* name;  // as written
    // A member pointer to the runtime flag, null for boxes whose copy waits for the next start.
    bool MailFlags::*flag = nullptr;
    // Sets the flag opposite to the click first, so the check proves the click changed it.
    void (MailNotices::*setFlag)(bool) = nullptr;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramSettingsBoxes : public ProgramSettingsTest,
                             public ::testing::WithParamInterface<BoxCase> {};

const BoxCase kBoxCases[] = {
    {.box = Box::StartHidden, .name = "HideMode"},
    {.box = Box::StartMinimized, .name = "EstadoJanela"},
    {.box = Box::MailEnabled,
     .name = "SendMail",
     .flag = &MailFlags::enabled,
     .setFlag = &MailNotices::setEnabled},
    {.box = Box::MailOnHardware,
     .name = "HardDesc",
     .flag = &MailFlags::onHardware,
     .setFlag = &MailNotices::setOnHardware},
    {.box = Box::MailOnSwap,
     .name = "TrocaMSg",
     .flag = &MailFlags::onSwap,
     .setFlag = &MailNotices::setOnSwap},
    {.box = Box::SecureMail,
     .name = "AuthSeguro",
     .flag = &MailFlags::secure,
     .setFlag = &MailNotices::setSecure},
    {.box = Box::LevelMessages, .name = "NivelaVolume"},
    {.box = Box::PreviewALaw, .name = "TelefoneLeiA"},
};

// Starts without the settings key: the first click creates it.
TEST_P(ProgramSettingsBoxes, WritesBoolTextAndItsFlag) {
    const BoxCase& c = GetParam();
    ASSERT_FALSE(configKeyExists());
    // true, false, true: the first click creates the key, and the next two check both directions
    // on an existing key.
    for (bool checked : {true, false, true}) {
        SCOPED_TRACE(checked);
        if (c.flag)
            (mail.*c.setFlag)(!checked);
        settings().boxChanged(c.box, checked);
        // Checked is stored as the text -1 and cleared as 0.
        EXPECT_EQ(storedText(QString::fromLatin1(c.name)), checked ? "-1" : "0");
        if (c.flag) {
            EXPECT_EQ(mail.flags().*c.flag, checked);
        }
    }
}

TEST_P(ProgramSettingsBoxes, RefusedWriteNamesTheValueAndLeavesTheFlag) {
    const BoxCase& c = GetParam();
    makeReadOnly();
    EXPECT_EQ(thrownText([&] { settings().boxChanged(c.box, true); }),
              readOnlyRefusal(QString::fromLatin1(c.name)));
    if (c.flag) {
        // The refused write must leave the flag false, though the click asked for true.
        EXPECT_FALSE(mail.flags().*c.flag);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramSettingsBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The port is stored as typed, keystroke by keystroke, and converted after.
// The player levels from the moment the box is stored, and not when the
// store refuses it.
TEST_F(ProgramSettingsTest, LevellingFollowsTheBoxOnceStored) {
    // The player's levelling follows each stored click. A refused write of true, made after false,
    // leaves it off.
    settings().boxChanged(Box::LevelMessages, true);
    EXPECT_TRUE(player.levelling);
    settings().boxChanged(Box::LevelMessages, false);
    EXPECT_FALSE(player.levelling);
    makeReadOnly();
    EXPECT_ANY_THROW(settings().boxChanged(Box::LevelMessages, true));
    EXPECT_FALSE(player.levelling);
}

TEST_F(ProgramSettingsTest, PortIsStoredBeforeItIsConverted) {
    struct Step {
        QString text;
        int port;
        QString error;
    };
    // Each keystroke is stored as typed, even when empty or invalid. The port changes only for an
    // integer in 1..65535; otherwise it keeps the last good value and the error names the text.
    // For example, 58 then 58x stores 58x, throws, and leaves the port at 58.
    const Step steps[] = {
        {QStringLiteral("2"), 2, QString()},
        {QStringLiteral("25"), 25, QString()},
        {QString(), 25, QStringLiteral("'' is not a valid integer value")},
        {QStringLiteral("5"), 5, QString()},
        {QStringLiteral("58"), 58, QString()},
        {QStringLiteral("58x"), 58, QStringLiteral("'58x' is not a valid integer value")},
        // A port outside 1..65535 is refused as it stands, never wrapped
        // (70000 would reach port 4464).
        {QStringLiteral("70000"), 58, QStringLiteral("'70000' is not a valid integer value")},
        {QStringLiteral("0"), 58, QStringLiteral("'0' is not a valid integer value")},
        {QStringLiteral("-25"), 58, QStringLiteral("'-25' is not a valid integer value")},
        {QStringLiteral("65535"), 65535, QString()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text.toStdString());
        EXPECT_EQ(thrownText([&] { settings().fieldChanged(Field::SmtpPort, s.text); }), s.error);
        // Read back even after an error, which shows the store write comes before the conversion.
        const auto v = stored(QStringLiteral("PortaSmtp"));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->text, s.text);
        EXPECT_EQ(smtp.port, s.port);
    }
}

// The notices go where the page says: the recipient follows the field even
// when the store refuses the text.
TEST_F(ProgramSettingsTest, RecipientFollowsTheFieldWhetherStoredOrNot) {
    // The recipient is set before the write, so after the refusal bia is still the recipient.
    settings().fieldChanged(Field::Recipient, QStringLiteral("ana@x.com.br"));
    EXPECT_EQ(mail.recipient(), QStringLiteral("ana@x.com.br"));
    makeReadOnly();
    EXPECT_EQ(thrownText([&] { settings().fieldChanged(Field::Recipient, "bia@x.com.br"); }),
              readOnlyRefusal(QStringLiteral("SendTo")));
    EXPECT_EQ(mail.recipient(), QStringLiteral("bia@x.com.br"));
}

// The write is refused before any conversion, so the valid 25 never reaches the port and it stays
// 587.
TEST_F(ProgramSettingsTest, PortRefusedKeepsThePort) {
    makeReadOnly();
    smtp.port = 587;
    EXPECT_EQ(thrownText([&] { settings().fieldChanged(Field::SmtpPort, QStringLiteral("25")); }),
              readOnlyRefusal(QStringLiteral("PortaSMTP")));
    EXPECT_EQ(smtp.port, 587);
}

TEST_F(ProgramSettingsTest, HotKeyIsStoredAsAnInteger) {
    // The key with its modifier bits or-ed in, stored as one integer.
    const ShortCut ctrlAltQ = kCtrlKey | kAltKey | 'Q';
    settings().hotKeyChanged(ctrlAltQ);
    EXPECT_EQ(hotKey.key(), ctrlAltQ);
    EXPECT_EQ(store.configKey().readInteger(QStringLiteral("Hotkey")), ctrlAltQ);
}

// The combination is handed on before the write, so it stays set when the
// write fails.
TEST_F(ProgramSettingsTest, HotKeyCombinationIsSetEvenWhenTheWriteFails) {
    makeReadOnly();
    EXPECT_EQ(thrownText([&] { settings().hotKeyChanged(kDefaultHotKey); }),
              readOnlyRefusal(QStringLiteral("HotKey")));
    EXPECT_EQ(hotKey.key(), kDefaultHotKey);
}

// Each click asks the session autostart first, then writes IniWin as -1 or 0; requested keeps
// every request in order for comparison.
TEST_F(ProgramSettingsTest, TickingAndClearingSetTheSessionsAutostartAndTheFlag) {
    store.createConfigKey();
    struct Step {
        bool checked;
        QString flag;
    };
    std::vector<bool> requested;
    for (const Step& s : {Step{true, QStringLiteral("-1")}, Step{false, QStringLiteral("0")}}) {
        SCOPED_TRACE(s.checked);
        settings().boxChanged(Box::StartWithSession, s.checked);
        requested.push_back(s.checked);
        EXPECT_EQ(mirror.requests, requested);
        EXPECT_EQ(storedText(QStringLiteral("IniWin")), s.flag);
        // The session's own autostart is the entry; no other is written.
        for (Root root : {Root::LocalMachine, Root::CurrentUser})
            EXPECT_FALSE(store.registry().value(root, kRunKey, kAutostartValue).has_value());
    }
}

// When the autostart mirror fails, IniWin is never written, which shows the mirror is asked before
// the store.
TEST_F(ProgramSettingsTest, AutostartFailsWhenTheMirrorFails) {
    store.createConfigKey();
    mirror.works = false;
    EXPECT_EQ(thrownText([&] { settings().boxChanged(Box::StartWithSession, true); }),
              QStringLiteral("Failed to set data for 'Vizudu'"));
    EXPECT_FALSE(stored(QStringLiteral("IniWin")).has_value());
}

// The session's autostart is set, then the flag fails on the missing
// settings key, or on a store that refuses writes.
TEST_F(ProgramSettingsTest, AutostartFlagNeedsTheSettingsKeyAndAWritableStore) {
    // Without the settings key, the mirror request is made and kept, only the flag write fails,
    // and the key is not created.
    EXPECT_EQ(thrownText([&] { settings().boxChanged(Box::StartWithSession, true); }),
              QStringLiteral("Failed to set data for 'iniwin'"));
    EXPECT_FALSE(configKeyExists());
    EXPECT_EQ(mirror.requests, std::vector<bool>{true});

    makeReadOnly();
    // The second request is recorded even though the store then throws.
    EXPECT_EQ(thrownText([&] { settings().boxChanged(Box::StartWithSession, false); }),
              readOnlyRefusal(QStringLiteral("iniwin")));
    EXPECT_EQ(mirror.requests, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quindra
