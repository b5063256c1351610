#include "app/PostOffice.h"

#include "window/MessageBoxes.h"

namespace quindra {

PostOffice::PostOffice(Ports ports)
    : p_(std::move(ports)),
      errors_(p_.boxes),
      notices_(p_.loop),
      office_(notices_, {.log = p_.log,
                         .clock = p_.clock,
                         .formats = p_.formats,
                         .onAir = onAir_,
                         .boxes = p_.boxes}) {}

PostOffice::~PostOffice() = default;

}  // namespace quindra
