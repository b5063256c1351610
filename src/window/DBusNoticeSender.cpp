#include "window/DBusNoticeSender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <optional>

namespace quindra {

namespace {

// The notification's urgency hint: 1 normal, 2 critical.
constexpr unsigned char kNormal = 1;
constexpr unsigned char kCritical = 2;

}  // namespace

// Lives on the sender's thread. The server's answer to a notice is the id
// the next one replaces; it is taken from the reply when it comes, never
// waited for. A notice sent meanwhile waits for that id, the latest only, so
// the screen never holds two.
class DBusNoticeSender::Slot final : public QObject {
public:
    void send(const DesktopNotice& notice) {
        if (answerDue_) {
            next_ = notice;
            return;
        }
        notify(notice);
    }

private:
    void notify(const DesktopNotice& notice) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        const QVariantMap hints{
            {QStringLiteral("urgency"), QVariant::fromValue(notice.urgent ? kCritical : kNormal)},
            {QStringLiteral("desktop-entry"), QStringLiteral("quindra")}};
        call << QStringLiteral("Quindra") << shownId_ << QStringLiteral("audio-speakers")
             << notice.summary << notice.body << QStringList() << hints << notice.expireMs;
        auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        answerDue_ = true;
        connect(answer, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusPendingReply<uint> reply = *finished;
                    // No service, or one that failed: nothing is on screen
                    // to replace.
                    shownId_ = reply.isError() ? 0u : reply.value();
                    answerDue_ = false;
                    if (next_)
                        notify(*std::exchange(next_, std::nullopt));
                });
    }

    uint shownId_ = 0;  // the notice on screen, as the server numbered it
    bool answerDue_ = false;
    std::optional<DesktopNotice> next_;
};

DBusNoticeSender::DBusNoticeSender() : slot_(std::make_unique<Slot>()) {
    thread_.setObjectName(QStringLiteral("desktop-notices"));
    slot_->moveToThread(&thread_);
    thread_.start();
}

DBusNoticeSender::~DBusNoticeSender() {
    thread_.quit();
    thread_.wait();
}

void DBusNoticeSender::send(const DesktopNotice& notice) {
    QMetaObject::invokeMethod(
        slot_.get(), [slot = slot_.get(), notice] { slot->send(notice); }, Qt::QueuedConnection);
}

}  // namespace quindra
