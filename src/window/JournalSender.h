#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <QByteArray>
#include <utility>
#include <vector>

#include "core/UniqueFd.h"

namespace quindra {

// Entries for the journal, sent as datagrams of its native protocol on its
// socket, and never waited for: a journal that does not read (stuck,
// overloaded, gone) refuses the entry at once, and the caller counts it.
class JournalSender {
public:
    using Fields = std::vector<std::pair<QByteArray, QByteArray>>;

    // The journal's socket: /run/systemd/journal/socket, or the path that
    // QUINDRA_JOURNAL_SOCKET names (tests, with a journal of their own).
    static QByteArray defaultSocket();
    // Whether `socketPath` names a socket to send to.
    static bool runsAt(const QByteArray& socketPath);

    explicit JournalSender(const QByteArray& socketPath = defaultSocket());

    // One entry; false when the journal did not take it (or no socket could
    // be made), without any wait.
    bool send(const Fields& fields) const;

    // The datagram for `fields`: "NAME=value\n" each, or, for a value that
    // holds a newline, the name, a newline, the value's length as 64 bits in
    // little-endian order, the value and a newline.
    static QByteArray encode(const Fields& fields);

private:
    UniqueFd fd_;
    sockaddr_un address_{};
    socklen_t addressSize_ = 0;
};

}  // namespace quindra
