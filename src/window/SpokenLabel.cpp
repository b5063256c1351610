/*
 * Gives the label an accessible name that a screen reader hears at most once per quiet period.
 * setText redraws at once, and tell renames only when the timer is off or when it expires.
 */
#include "window/SpokenLabel.h"

#include <QAccessible>

namespace quindra {

SpokenLabel::SpokenLabel(EventLoop& loop, const QString& subject, QWidget* parent)
    : QLabel(parent),
      subject_(subject),
      quiet_(loop.createTimer(kQuietMs, [this] { quietOver(); })) {
    // Never empty from here on, which also keeps QLabel from telling each
    // change of text itself.
    setAccessibleName(spokenName(QString()));
}

SpokenLabel::~SpokenLabel() = default;

QString SpokenLabel::spokenName(const QString& text) const {
    const QString value = text.isEmpty() ? QStringLiteral("em branco") : text;
    if (subject_.isEmpty())
        return value;
    return subject_ + QStringLiteral(": ") + value;
}

void SpokenLabel::setText(const QString& text) {
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    textChanged();
    // While the timer runs, the change waits for quietOver, which tells the text as it then
    // stands.
    if (!quiet_->enabled())
        tell();
}

void SpokenLabel::tell() {
    const QString name = spokenName(text());
    // An unchanged name leaves the timer off, so the next change is told at once.
    if (name == accessibleName())
        return;
    setAccessibleName(name);
    quiet_->setEnabled(true);
}

void SpokenLabel::quietOver() {
    quiet_->setEnabled(false);
    tell();
}

}  // namespace quindra
