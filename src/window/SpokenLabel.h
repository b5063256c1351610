#pragma once

#include <QLabel>
#include <memory>

#include "core/EventLoop.h"

namespace quindra {

// A value label as a screen reader hears it: its name says what the value
// is and what it holds ("Arquivo Anterior: promo.wav"; "em branco" while it
// holds nothing), so an empty field never borrows a name from around it.
//
// A screen reader speaks every name change, so a figure that moves many
// times a second would never let it stop. A changed text is told at once
// when the label has been quiet for a second; further changes within that
// second are told together at its end, as the text then stands, and a text
// that came back to what was last told is not told again. What is drawn
// follows every change at once.
class SpokenLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 1000;

    // subject: what the value is; empty for a label whose text says it all.
    SpokenLabel(EventLoop& loop, const QString& subject, QWidget* parent = nullptr);
    ~SpokenLabel() override;

    // Hides QLabel::setText, which would change the text without a word to
    // the screen reader: the label is always set through this type.
    void setText(const QString& text);

    // The name for a text, as it is told.
    QString spokenName(const QString& text) const;

protected:
    // After each change of text, before it is drawn.
    virtual void textChanged() {}

private:
    void tell();
    void quietOver();

    QString subject_;
    std::unique_ptr<Timer> quiet_;
};

}  // namespace quindra
