#pragma once

#include "audio/LineStatus.h"
#include "window/LineTexts.h"

namespace quindra {

// Hands a notification to the desktop. It must return at once, whether or
// not anything shows it. Each notice takes the place of the one sent before
// it, if that one is still on screen: the line has one state at a time.
class NoticeSender {
public:
    virtual ~NoticeSender() = default;
    virtual void send(const DesktopNotice& notice) = 0;
};

// Decides which changes of the line are worth a desktop notification: the
// line off air by a fault, once, whether it fell silent or never reached the
// air at the start, and its return after such a notice. A pause the program
// makes on purpose (the start delay, a swap, the end of the program) is not,
// nor the line held by another user's program, which is playing it.
class LineNotices {
public:
    explicit LineNotices(NoticeSender& sender) : sender_(sender) {}

    void lineChanged(const LineState& line);

private:
    NoticeSender& sender_;
    bool offAirTold_ = false;
};

}  // namespace quindra
