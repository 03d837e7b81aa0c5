#pragma once
// The device link as the firmware download sees it: commands go to the link's bootloader
// mode, and the link's answers, silences and progress go back to the download's state
// machine. Owned by whoever runs a download (the firmware window, velquin-cli).

#include <QMetaObject>

#include "BootloaderState.h"
#include "HID_USBVelquin.h"

namespace velquin {

class TControllerBootloaderLink final : public IBootloaderLink {
public:
    /// Connects the link's bootloader events to `machine` for the adapter's lifetime and
    /// hands the machine's firmware file to the link.
    TControllerBootloaderLink(THID_VelquinController& link, TBootloaderStateMachine& machine,
                              THexFile& hexFile);
    ~TControllerBootloaderLink() override;
    TControllerBootloaderLink(const TControllerBootloaderLink&) = delete;
    TControllerBootloaderLink& operator=(const TControllerBootloaderLink&) = delete;

    bool SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries, uint16_t delayInMs) override;
    bool Reopen() override;
    bool BootloaderMode() const override { return FLink.BootloaderMode(); }
    void SetBootloaderMode(bool on) override { FLink.SetBootloaderMode(on); }

private:
    THID_VelquinController& FLink;
    QMetaObject::Connection FNoResponse, FOkResponse, FProgress;
};

}  // namespace velquin
