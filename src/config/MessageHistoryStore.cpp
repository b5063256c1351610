/*
 * Reads and writes the on-air message history in the settings key, opening that key afresh for
 * each call through openConfigKey, which never creates it.
 */
#include "config/MessageHistoryStore.h"

#include "config/RegistryKey.h"
#include "config/Values.h"
#include "core/Runtime.h"

namespace quindra {

namespace {

// The message swap names the settings key with a trailing backslash, and
// never creates it.
RegistryKey openConfigKey(Registry& registry) {
    RegistryKey reg(registry, Root::LocalMachine);
    reg.openKey(kConfigKeySlash, false);
    return reg;
}

}  // namespace

QString MessageHistoryStore::onAirName() const {
    // Reads under the page name; names compare without case, so this reaches what write stores
    // under the written name.
    return openConfigKey(registry_).readString(values::ArquivoAtual.page());
}

QString MessageHistoryStore::since() const {
    return openConfigKey(registry_).readString(values::DataAtual.page());
}

void MessageHistoryStore::read(MessageHistory& history,
                               const std::function<void(const ConfigError&)>& badValue) const {
    RegistryKey reg = openConfigKey(registry_);
    // Each value is read under its page name; a ConfigError either goes to badValue and leaves
    // that field empty, or is rethrown, ending read before the later fields.
    const auto text = [&](const ConfigValue& value, QString& into) {
        try {
            into = reg.readString(value.page());
        } catch (const ConfigError& e) {
            if (!badValue)
                throw;
            badValue(e);
            into.clear();
        }
    };
    text(values::ArquivoAnterior, history.previousFile);
    text(values::DataAtual, history.since);
    text(values::DataAnteriorEntra, history.previousSince);
    text(values::DataAnteriorSai, history.previousUntil);
}

void MessageHistoryStore::write(const QString& onAirName, const MessageHistory& history) {
    // All five values go in one writeStrings call under their written names, including the on-air
    // name that read() does not fill in.
    openConfigKey(registry_).writeStrings(
        {{values::ArquivoAtual.written(), onAirName},
         {values::ArquivoAnterior.written(), history.previousFile},
         {values::DataAnteriorEntra.written(), history.previousSince},
         {values::DataAtual.written(), history.since},
         {values::DataAnteriorSai.written(), history.previousUntil}});
}

}  // namespace quindra
