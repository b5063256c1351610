/*
 * Reacts, for the window, to the hold hardware coming and going. The constructor wires the HID
 * watcher's unplug to hidUnplugged, and startUsbWatch routes USB arrivals to usbArrived. An
 * arrival of the hold id arms the start timer. An unplug outside a swap clears the channel, stops
 * capture, and moves the player to the system default devices before stopping it.
 */
#include "hardware/HardwarePresence.h"

#include "core/EventLoop.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "hardware/Alert.h"
#include "ports/WaveRoles.h"

namespace quindra {

HardwarePresence::HardwarePresence(Ports ports)
    : p_(std::move(ports)), hid_(std::make_unique<HidDeviceWatcher>(p_.devices, p_.loop)) {
    hid_->onUnplug = [this](HidDevice& d) { hidUnplugged(d); };
}

HardwarePresence::~HardwarePresence() = default;

void HardwarePresence::startUsbWatch() {
    usb_ = std::make_unique<UsbArrivalWatcher>(p_.devices);
    usb_->onArrival = [this](UsbDeviceId id) { usbArrived(id); };
}

void HardwarePresence::stopUsbWatch() {
    // Moving the watcher out first leaves usb_ null even if release throws, so a second call
    // returns at once.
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
    // Only vendor and product are compared; any other device's removal is ignored.
    if (id.vendorId != kHoldHardwareId.vendorId || id.productId != kHoldHardwareId.productId)
        return;
    // A swap in progress, or the program closing.
    if (p_.state.swap.replaySuspended)
        return;
    // Pulled out again before the channel reopened: the log said it came,
    // so it says it went.
    if (p_.state.channel.active || saidArrived_) {
        saidArrived_ = false;
        p_.log.write(QStringLiteral("O Hardware da espera foi desconectado."));
        p_.unplugged();
    }
    // Runs on every unplug outside a swap, logged or not.
    p_.channelUnplugged();
    try {
        p_.monitor.stopCapture();
        // When stopCapture throws, this pause is skipped as well.
        p_.loop.pause(kAfterStopCaptureMs);
    } catch (const std::exception&) {
    }
    p_.player.open(DeviceChoice::systemDefault(), DeviceChoice::systemDefault());
    // Both pauses block the loop's thread: 850 + 1500 = 2350 ms with nothing else running.
    p_.loop.pause(kBeforeStopMs);
    p_.player.stop();
}

}  // namespace quindra
