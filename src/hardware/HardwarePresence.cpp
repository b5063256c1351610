#include "hardware/HardwarePresence.h"

#include <utility>

#include "core/EventLoop.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "hardware/Alert.h"
#include "ports/WaveRoles.h"

namespace quindra {

HardwarePresence::HardwarePresence(Ports ports)
    : p_(std::move(ports)),
      hid_(std::make_unique<HidDeviceWatcher>(p_.devices, p_.loop)),
      guard_(p_.loop) {
    hid_->onUnplug = [this](HidDevice& d) { hidUnplugged(d); };
}

HardwarePresence::~HardwarePresence() = default;

void HardwarePresence::startUsbWatch() {
    usb_ = std::make_unique<UsbArrivalWatcher>(p_.devices);
    usb_->onArrival = [this](UsbDeviceId id) { usbArrived(id); };
}

void HardwarePresence::stopUsbWatch() {
    auto usb = std::move(usb_);
    if (!usb)
        return;
    try {
        usb->release();
    } catch (const std::exception&) {
        p_.log.write(QStringLiteral("Erro ao desligar analize USB"));
    }
}

void HardwarePresence::usbArrived(UsbDeviceId id) {
    if (id != kHoldHardwareId)
        return;
    // Back before a swap let its unplug act: the going is told first, and
    // the start timer brings the channel back on the device as it is now.
    if (std::exchange(unplugWaits_, false))
        sayGone();
    saidArrived_ = true;
    p_.log.write(QStringLiteral("O Hardware foi conectado."));
    p_.log.write(QStringLiteral("Aguarde incializando o stream."));
    p_.startTimer.setEnabled(true);
    p_.pluggedBack();
    p_.alert.setText(QStringLiteral("Canal 1 localizado e conectado com sucesso."));
    p_.alert.popUp();
}

void HardwarePresence::hidUnplugged(HidDevice& device) {
    const HidIdentity& id = device.identity();
    if (id.vendorId != kHoldHardwareId.vendorId || id.productId != kHoldHardwareId.productId)
        return;
    if (closing_)
        return;
    if (swapping_) {
        if (!std::exchange(unplugWaits_, true)) {
            p_.log.write(
                QStringLiteral("O Hardware da espera foi desconectado durante a troca "
                               "da mensagem; o canal será desligado ao fim da troca."));
        }
        return;
    }
    takeDown();
}

void HardwarePresence::swapUnderWay(bool on) {
    swapping_ = on;
    // Once the swap's handler is over: the swap ends here, and nothing that
    // may fail runs inside its end.
    if (!on && unplugWaits_)
        guard_.post([this] { swapEnded(); });
}

void HardwarePresence::swapEnded() {
    if (!swapping_ && std::exchange(unplugWaits_, false) && !closing_)
        takeDown();
}

void HardwarePresence::closing() {
    closing_ = true;
}

// Pulled out again before the channel reopened: the log said it came, so it
// says it went.
void HardwarePresence::sayGone() {
    if (p_.state.channel.active || saidArrived_) {
        saidArrived_ = false;
        p_.log.write(QStringLiteral("O Hardware da espera foi desconectado."));
        p_.unplugged();
    }
}

void HardwarePresence::takeDown() {
    sayGone();
    p_.channelUnplugged();
    try {
        p_.monitor.stopCapture();
        p_.loop.pause(kAfterStopCaptureMs);
    } catch (const std::exception&) {
    }
    p_.player.open(DeviceChoice::systemDefault(), DeviceChoice::systemDefault());
    p_.loop.pause(kBeforeStopMs);
    p_.player.stop();
}

}  // namespace quindra
