#pragma once

#include "ports/WaveRoles.h"

namespace quindra {

// The three wave roles in one object, as a backend (or a test's fake)
// provides them: each user is handed only the role it needs. Its sample
// listeners get whatever it plays and whatever it captures.
class WaveControl : public DeviceList, public InputCapture, public MessagePlayer {
public:
    ~WaveControl() override = default;
};

}  // namespace quindra
