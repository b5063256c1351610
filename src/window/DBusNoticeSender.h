#pragma once

#include <QObject>
#include <QThread>
#include <memory>

#include "window/LineNotices.h"

namespace quindra {

// Desktop notifications through the freedesktop notification service on the
// session bus. Connecting to the bus, calling the service and reading its
// answers happen on a thread of their own, and no answer is awaited: a bus
// that is missing or slow, or no service on it, never holds up the caller,
// and the notice is simply not shown. Each notice replaces the one before
// it by the id the server gave that one.
class DBusNoticeSender final : public NoticeSender {
public:
    DBusNoticeSender();
    ~DBusNoticeSender() override;
    DBusNoticeSender(const DBusNoticeSender&) = delete;
    DBusNoticeSender& operator=(const DBusNoticeSender&) = delete;

    void send(const DesktopNotice& notice) override;

private:
    class Slot;
    QThread thread_;
    std::unique_ptr<Slot> slot_;  // lives on thread_
};

}  // namespace quindra
