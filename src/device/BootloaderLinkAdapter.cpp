/*
 * Adapts the controller link to the download's state machine. The constructor wires the link's
 * three bootloader signals to the machine and registers the adapter as the machine's link. The
 * destructor undoes the connections and the hex-file hand-off. Commands and reopen requests go
 * straight through to the link.
 */
#include "BootloaderLinkAdapter.h"

namespace velquin {

TControllerBootloaderLink::TControllerBootloaderLink(THID_VelquinController& link,
                                                     TBootloaderStateMachine& machine,
                                                     THexFile& hexFile)
    : FLink(link) {
    FLink.SetHexFile(&hexFile);
    // The machine is captured by reference, so it must outlive these connections, which the
    // destructor cuts.
    FNoResponse =
        QObject::connect(&FLink, &THID_VelquinController::OnBLNoResponse,
                         [&machine](TBootloaderCmds cmd) { machine.OnBLNoResponse(cmd); });
    FOkResponse = QObject::connect(&FLink, &THID_VelquinController::OnBLOKResponse,
                                   [&machine](TBootloaderCmds cmd, const QByteArray& data) {
                                       machine.OnBLOKResponse(cmd, data);
                                   });
    // While the link is in bootloader mode its progress belongs to the download.
    FProgress = QObject::connect(&FLink, &THID_VelquinController::OnProgress,
                                 [this, &machine](int percent) {
                                     if (FLink.BootloaderMode()) machine.OnProgress(percent);
                                 });
    machine.SetLink(this);
}

TControllerBootloaderLink::~TControllerBootloaderLink() {
    QObject::disconnect(FNoResponse);
    QObject::disconnect(FOkResponse);
    QObject::disconnect(FProgress);
    // The link keeps no pointer to a hex file the adapter's owner may destroy afterwards.
    FLink.SetHexFile(nullptr);
}

bool TControllerBootloaderLink::SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries,
                                                      uint16_t delayInMs) {
    return FLink.SendBootloaderCommand(cmd, retries, delayInMs);
}

bool TControllerBootloaderLink::Reopen() {
    FLink.Reopen();
    // Success means the device shows as connected once reopened.
    return FLink.DevConnected();
}

}  // namespace velquin
