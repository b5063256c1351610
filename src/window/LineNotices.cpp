/*
 * Sends an off-air notice once for each faulty outage, and a back-on-air notice only after one;
 * offAirTold_ remembers which was sent last.
 */
#include "window/LineNotices.h"

namespace quindra {

void LineNotices::lineChanged(const LineState& line) {
    if (line.onAir) {
        if (offAirTold_)
            sender_.send(BackOnAirNotice(line));
        offAirTold_ = false;
        return;
    }
    if (line.onPurpose || line.reason == OffAirReason::LineTaken || offAirTold_)
        return;
    sender_.send(OffAirNotice(line));
    offAirTold_ = true;
}

}  // namespace quindra
