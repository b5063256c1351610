/*
 * Maps each settings-page field and check box to its stored value and to how its key is opened,
 * then writes one value per call. rowOf is the single table both the writes and valueOf read, so a
 * new Field or Box needs a case in it.
 */
#include "config/Settings.h"

#include "config/Conversions.h"
#include "config/RegistryKey.h"

namespace quindra {

namespace {

// Where a value is written: the company lines, the drop folder and the
// autostart flag go only into a settings key that exists (with the trailing
// backslash the start-up uses); the others create the key when it is missing.
struct Row {
    // Refers to one of the constexpr values in Values.h, which live for the whole program.
    const ConfigValue& value;
    bool createsKey;
};

Row rowOf(Field f) {
    switch (f) {
        case Field::Company:
            return {values::Empresa, false};
        case Field::Contact:
            return {values::Contato, false};
        case Field::Phone:
            return {values::Telefone, false};
        case Field::DropFolder:
            return {values::PathAudio, false};
        case Field::Recipient:
            return {values::SendTo, true};
        case Field::Sender:
            return {values::SendFrom, true};
        case Field::SmtpUser:
            return {values::UserSMTP, true};
        case Field::SmtpPassword:
            return {values::SenhaSMTP, true};
        case Field::SmtpServer:
            return {values::ServerSMTP, true};
        case Field::SmtpPort:
            return {values::PortaSMTP, true};
        case Field::MetricsFile:
            return {values::PathMetricas, true};
    }
    // Reached only for a value outside the enum's cases; it falls back to a row that never creates
    // the key.
    return {values::Empresa, false};
}

Row rowOf(Box b) {
    switch (b) {
        case Box::StartWithSession:
            return {values::IniWin, false};
        case Box::StartMinimized:
            return {values::EstadoJanela, true};
        case Box::StartHidden:
            return {values::HideMode, true};
        case Box::MailEnabled:
            return {values::SendMail, true};
        case Box::MailOnSwap:
            return {values::TrocaMsg, true};
        case Box::MailOnHardware:
            return {values::HardDesc, true};
        case Box::SecureMail:
            return {values::AuthSeguro, true};
        case Box::LevelMessages:
            return {values::NivelaVolume, true};
        case Box::PreviewALaw:
            return {values::TelefoneLeiA, true};
    }
    // As above, an out-of-range Box falls back to the autostart row.
    return {values::IniWin, false};
}

void writeText(Registry& registry, const Row& row, const QString& text) {
    RegistryKey reg(registry, Root::LocalMachine);
    // Rows that must find the key already there use the trailing-backslash name with no create
    // flag, so the key is never made by such a write.
    reg.openKey(row.createsKey ? kConfigKey : kConfigKeySlash, row.createsKey);
    reg.writeString(row.value.written(), text);
}

}  // namespace

void SettingsStore::write(Field f, const QString& text) {
    writeText(registry_, rowOf(f), text);
}

void SettingsStore::write(Box b, bool on) {
    writeText(registry_, rowOf(b), BoolText(on));
}

void SettingsStore::writeHotKey(ShortCut key) {
    RegistryKey reg(registry_, Root::LocalMachine);
    // The hot key always creates the key and is stored as an integer, not as text.
    reg.openKey(kConfigKey, true);
    reg.writeInteger(values::HotKey.written(), key);
}

// Static: rowOf needs no store, so callers can learn a value's names without a Registry.
const ConfigValue& SettingsStore::valueOf(Field f) {
    return rowOf(f).value;
}

const ConfigValue& SettingsStore::valueOf(Box b) {
    return rowOf(b).value;
}

}  // namespace quindra
