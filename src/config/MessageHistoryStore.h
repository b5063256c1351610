#pragma once

#include <QString>
#include <functional>

#include "config/RegistryKey.h"  // ConfigError, what its calls throw

namespace quindra {

struct MessageHistory;

// The history of the message on air as the settings store keeps it: the
// name of the message on air, the one before it, and when each went on air
// and off. Each call opens the settings key, uses it and lets it go; a value
// that is not text, or a write the store refuses, is a ConfigError with the
// store's own text.
class MessageHistoryStore {
public:
    explicit MessageHistoryStore(Registry& registry) : registry_(registry) {}

    // The name of the message the history says is on air; empty when none
    // is stored.
    QString onAirName() const;
    // When the message on air went on air, as stored.
    QString since() const;

    // Fills `history` value by value. A value that is not text is handed to
    // `badValue` and read as none; without `badValue` it is thrown, and the
    // values after it are left as they were.
    void read(MessageHistory& history,
              const std::function<void(const ConfigError&)>& badValue = {}) const;

    // A new message on air, as one change: after a crash the store holds the
    // old history or the new one, never a mix.
    void write(const QString& onAirName, const MessageHistory& history);

private:
    Registry& registry_;
};

}  // namespace quindra
