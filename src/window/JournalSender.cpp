/*
 * Writes entries to the journal as single datagrams on a non-blocking Unix datagram socket. The
 * socket is made once in the constructor and aimed at one fixed address. encode builds the
 * datagram from name/value pairs, and send hands it over in one call with no retry.
 */
#include "window/JournalSender.h"

#include <sys/stat.h>

#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quindra {

QByteArray JournalSender::defaultSocket() {
    // An empty variable counts as unset, so the standard path is used.
    const QByteArray own = qgetenv("QUINDRA_JOURNAL_SOCKET");
    return own.isEmpty() ? QByteArrayLiteral("/run/systemd/journal/socket") : own;
}

bool JournalSender::runsAt(const QByteArray& socketPath) {
    struct stat st {};
    // stat follows symbolic links, so a link to a socket also counts. A missing path or a plain
    // file gives false.
    return ::stat(socketPath.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

JournalSender::JournalSender(const QByteArray& socketPath)
    : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    address_.sun_family = AF_UNIX;
    // A longer path is cut to one byte less than sun_path. That leaves room for the closing zero,
    // which the zeroed address_ already holds, and the address size counts that zero.
    const std::size_t size =
        std::min(static_cast<std::size_t>(socketPath.size()), sizeof(address_.sun_path) - 1);
    std::memcpy(address_.sun_path, socketPath.constData(), size);
    addressSize_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + 1);
}

bool JournalSender::send(const Fields& fields) const {
    if (!fd_.ok())
        return false;
    const QByteArray datagram = encode(fields);
    // MSG_DONTWAIT as well as the socket's own flag: a full journal queue
    // answers EAGAIN instead of holding the caller.
    const ssize_t n = ::sendto(
        fd_.get(), datagram.constData(), static_cast<std::size_t>(datagram.size()),
        MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address_), addressSize_);
    // A failed sendto returns -1, which never equals the size, so a refusal gives false.
    return n == datagram.size();
}

QByteArray JournalSender::encode(const Fields& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        out += name;
        if (!value.contains('\n')) {
            out += '=' + value + '\n';
            continue;
        }
        // With the name MESSAGE, the value "a\nb" gives "MESSAGE\n", then the bytes
        // 3,0,0,0,0,0,0,0, then "a\nb\n". The value "x" instead gives "MESSAGE=x\n".
        out += '\n';
        quint64 size = static_cast<quint64>(value.size());
        for (int i = 0; i < 8; ++i, size >>= 8)
            out += static_cast<char>(size & 0xff);
        out += value + '\n';
    }
    return out;
}

}  // namespace quindra
