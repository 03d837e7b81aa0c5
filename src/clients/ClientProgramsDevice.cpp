// The device column of the Programs page: device state, registration, the device content
// tree, device session rows, transfers and deletions on the device.

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "AppContext.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "DeviceContentModel.h"
#include "DeviceSessionRows.h"
#include "HID_USBVelquin.h"
#include "MessageBox.h"
#include "ProgramListModel.h"
#include "ProgramTransfer.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"
#include "Strings.h"

namespace velquin {

// The page first detaches from the previous link and drops its transfer and device content. Only
// for a non-null controller does it build a new TProgramTransfer and connect the link's signals;
// null leaves the page with no link and no transfer.
void TClientProgramsPage::AttachController(THID_VelquinController* controller) {
    // Every connection from the old controller to this page goes, the destroyed handler included,
    // so a replaced link can no longer reach the page.
    if (FController) disconnect(FController, nullptr, this, nullptr);
    // The transfer refers to the controller, so it is dropped before FController changes.
    FTransfer.reset();
    FTransferActive = false;
    FDeviceModel->Clear();
    FController = controller;
    if (!controller) return;
    // Db, DataDef and Boxes are dereferenced here, so all three must be set before a non-null
    // controller is attached.
    FTransfer =
        std::make_unique<TProgramTransfer>(*FCtx.Db, *FCtx.DataDef, *controller, *FCtx.Boxes);
    // Each record pair written counts toward the one bar of the user's action; the page's
    // transfer state begins with the first frame, so an end reported while a box is still
    // open is never undone afterwards.
    FTransfer->OnWriteStarted = [this] { ProgressStepStarted(); };
    connect(controller, &THID_VelquinController::OnStatusChanged, this,
            &TClientProgramsPage::DeviceStatusChanged);
    connect(controller, &THID_VelquinController::OnProgramsReceived, this,
            &TClientProgramsPage::DeviceProgramsReceived);
    connect(controller, &THID_VelquinController::OnProgramSent, this,
            &TClientProgramsPage::DeviceProgramSent);
    connect(controller, &THID_VelquinController::OnError, this, &TClientProgramsPage::DeviceError);
    connect(controller, &THID_VelquinController::OnProgress, this,
            &TClientProgramsPage::DeviceProgress);
    // A write that ended without its acknowledgement: after an error the user also learns
    // when the slot now holds half of two programs (an unplug says it with its own box).
    connect(
        controller, &THID_VelquinController::OnWriteInterrupted, this,
        [this](int slot, bool incomplete) {
            // Only while a device is still connected. An empty device ID means it was unplugged,
            // and ShowDevConnStatus reports that case itself.
            if (incomplete && FController && !FController->ConnectedDeviceID().isEmpty())
                FCtx.Boxes->Information(StrF(S::DevSlotIncomplete, {static_cast<long long>(slot)}));
        });
    // A device removed from under the page takes its content with it.
    connect(controller, &QObject::destroyed, this, [this] {
        // The same reset as at the start of AttachController, with nothing new connected.
        FTransfer.reset();
        FTransferActive = false;
        FDeviceModel->Clear();
    });
}

// The check is called only for a real status report (not TS_None), and an empty function means no
// firmware offer is ever made.
void TClientProgramsPage::SetFirmwareCheck(std::function<bool()> newerFirmwareAvailable) {
    FNewerFirmwareAvailable = std::move(newerFirmwareAvailable);
}

// TS_None never leads to a firmware offer; it only refreshes the state and may read the program
// table.
void TClientProgramsPage::ShowDevConnStatus() {
    ShowDevConnStatus(TS_None);
}

// The delete button is disabled first and enabled again only at the end, for a connected device
// outside bootloader mode, so every early return leaves it off.
void TClientProgramsPage::ShowDevConnStatus(TVelquinStatus Status) {
    emit DeviceStateChanged();
    FDelOnDeviceBtn->setEnabled(false);
    THID_VelquinController* link = FController.data();
    if (!link || link->ConnectedDeviceID().isEmpty()) {
        FStatusLabel->setText(Str(S::CPNoDeviceConnected));
        FStatusLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
        // A device gone in the middle of a write or a delete chain ends it, and the user
        // learns that the slot may be half written.
        const bool interrupted = FTransferActive;
        if (interrupted) {
            if (FTransfer) FTransfer->Abort();
            FTransferActive = false;
            EndProgress(true);
        }
        // The device content always goes; the session rows go only when they show device data.
        FDeviceModel->Clear();
        if (FMode == TSessionInfoMode::Device) ClearSessionInfo();
        {
            // The blocker keeps the cleared choice from reaching the combo's index-changed
            // handlers.
            const QSignalBlocker block(FDeviceCombo);
            FDeviceCombo->setCurrentIndex(-1);
        }
        // A pending program read and a deferred firmware offer are forgotten along with the
        // device.
        FGettingPrograms = false;
        FStartFirmwareUpgrade = false;
        if (interrupted) {
            QString text = Str(S::CPTransferInterrupted);
            // When the link's last slot write was left incomplete, the box also names that slot's
            // number.
            if (link && link->LastSlotWrite().SlotIncomplete())
                text += u' ' + StrF(S::DevSlotIncomplete,
                                    {static_cast<long long>(link->LastSlotWrite().Slot)});
            FCtx.Boxes->Information(text);
        }
        return;
    }
    // The device is registered or updated in the database before its row is picked in the combo
    // below.
    Guarded([this] { RegisterDevice(); });
    FDeviceModel->Clear();
    {
        const QSignalBlocker block(FDeviceCombo);
        // The combo picks the row whose data is the connected device's database ID; the ID is -1
        // when the database is closed or the serial is unknown.
        const int device =
            FCtx.Db->Connected() ? FCtx.Db->GetDeviceIDBySerial(link->ConnectedDeviceID()) : -1;
        FDeviceCombo->setCurrentIndex(FDeviceCombo->findData(device));
    }
    FStatusLabel->setText(StrF(S::CPDeviceIsConnected, {link->ConnectedDeviceID()}));
    FStatusLabel->setStyleSheet(QStringLiteral("color: rgb(0,128,0)"));

    // The offer is made only for a real status change, outside bootloader mode, with flash
    // download allowed and a newer firmware reported. It returns before the delete button is
    // enabled and before the program read, and ResumeAfterFirmwareOffer does both later.
    if (Status != TS_None && !link->BootloaderMode() && !FDisableFlashDownload &&
        FNewerFirmwareAvailable && FNewerFirmwareAvailable()) {
        // While a program read runs, FStartFirmwareUpgrade defers the offer to
        // DeviceProgramsReceived.
        if (FGettingPrograms) {
            // The firmware window waits for the running program read.
            FStartFirmwareUpgrade = true;
        } else {
            FStartFirmwareUpgrade = false;
            emit FirmwareUpgradeDue();
        }
        return;
    }
    if (!link->BootloaderMode()) {
        FDelOnDeviceBtn->setEnabled(true);
        // The content was just cleared above, so every status report reads the table again, but
        // only while the page is shown and no other request is waiting.
        if (FShowing && FDeviceModel->IsEmpty() && !link->RequestPending()) {
            FGettingPrograms = true;
            link->GetProgramTable();
        }
    }
}

// An unknown serial gets a new row with empty owner texts. A known one is updated only when its
// serial or firmware differs, and the device list is then rebuilt in either case.
void TClientProgramsPage::RegisterDevice() {
    TDBDataModule& db = *FCtx.Db;
    if (!db.Connected() || !FController) return;
    const QString serial = FController->ConnectedDeviceID();
    const QString firmware = FController->ConnectedDeviceFirmware().FullTxt;
    const int id = db.GetDeviceIDBySerial(serial);
    if (id >= 0) {
        // The owner texts a user entered on the Devices page stay; only the firmware moves on.
        // A row that already holds these values is left alone: every visit of the page comes
        // here, and a write of the same values would still change the database file.
        const auto row = db.GetDevice(id);
        // When a known ID has no readable row, it is updated with empty owner texts.
        if (!row || row->Serial != serial || row->Firmware != firmware)
            db.UpdateDevice(id, serial, firmware, row ? row->OwnerInfo1 : QString(),
                            row ? row->OwnerInfo3 : QString());
    } else {
        db.InsertDevice(serial, firmware, QString(), QString());
    }
    FillDeviceList();
}

// The combo is rebuilt from the database, and the device shown before stays picked by its ID. With
// no previous choice, or a device no longer listed, no row is picked.
void TClientProgramsPage::FillDeviceList() {
    const QSignalBlocker block(FDeviceCombo);
    const QVariant shown = FDeviceCombo->currentData();
    FDeviceCombo->clear();
    // The item text is the serial and the item data is the database ID.
    for (const TDeviceRow& d : FCtx.Db->Devices()) FDeviceCombo->addItem(d.Serial, d.ID);
    FDeviceCombo->setCurrentIndex(shown.isValid() ? FDeviceCombo->findData(shown) : -1);
}

void TClientProgramsPage::DeviceStatusChanged(TVelquinStatus Status) {
    ShowDevConnStatus(Status);
}

// The received table fills the tree, and a firmware offer held back by ShowDevConnStatus is
// emitted now.
void TClientProgramsPage::DeviceProgramsReceived() {
    FillDeviceContentTree();
    FGettingPrograms = false;
    if (FStartFirmwareUpgrade) {
        FStartFirmwareUpgrade = false;
        emit FirmwareUpgradeDue();
    }
}

void TClientProgramsPage::DeviceError(const QString& text) {
    // The failed request is abandoned by the link; a chain of writes cannot go on after it.
    FGettingPrograms = false;
    // Only a running chain is aborted; a plain read error just ends the bar.
    if (FTransferActive) {
        if (FTransfer) FTransfer->Abort();
        FTransferActive = false;
    }
    // The bar and its label go with the box: they would only repeat what failed.
    EndProgress(true);
    FCtx.Boxes->Information(text);
}

// TProgramTransfer says whether more writes follow. ChainContinues returns before the clear timer
// starts, so the bar stays as it is. ChainDone refreshes the tree from the link's tables, and
// TransferDone shows the result line and reads the device again.
void TClientProgramsPage::DeviceProgramSent() {
    if (FTransfer) {
        switch (FTransfer->DeviceProgramSent()) {
            case TProgramTransfer::TSentResult::ChainContinues:
                return;
            case TProgramTransfer::TSentResult::ChainDone:
                FTransferActive = false;
                EndProgress(false);
                // The tables hold what the device now holds: no new read.
                FillDeviceContentTree();
                break;
            case TProgramTransfer::TSentResult::TransferDone:
                FTransferActive = false;
                // The result line is shown only for a download. A delete chain or a plan without
                // slots leaves it blank, while program A written to slot 3 gives the format filled
                // with A and 3.
                if (!FProgressPlan.DeleteChain && !FProgressPlan.Slots.empty()) {
                    // The whole line also as the hint, should the column be too narrow.
                    const QString done =
                        StrF(S::CPTransferDoneFmt,
                             {FProgressPlan.ProgName,
                              static_cast<long long>(FProgressPlan.Slots.front())});
                    FTransferResultLabel->setText(done);
                    FTransferResultLabel->setToolTip(done);
                }
                EndProgress(false);
                // TS_None clears the content and reads the table again without any firmware offer.
                ShowDevConnStatus(TS_None);
                break;
        }
    }
    // The clear timer later takes the finished bar away; ProgressStepStarted stops it when a new
    // write begins.
    FClearProgressTimer->start();
}

// The interval of the no-answer timer, which each step and each progress report restart.
void TClientProgramsPage::SetNoAnswerInterval(int ms) {
    FNoAnswerTimer->setInterval(ms);
}

// Each action starts from a fresh plan with Step 0; steps are counted from its first write on.
void TClientProgramsPage::PlanProgress(std::vector<int> slotList, bool deleteChain,
                                       const QString& progName) {
    FProgressPlan = TProgressPlan{};
    FProgressPlan.Slots = std::move(slotList);
    FProgressPlan.DeleteChain = deleteChain;
    FProgressPlan.ProgName = progName;
}

// Called by the transfer at each write; only the first step of a plan resets the bar and the
// result line.
void TClientProgramsPage::ProgressStepStarted() {
    FTransferActive = true;
    FClearProgressTimer->stop();
    TProgressPlan& plan = FProgressPlan;
    if (plan.Step == 0) {
        FProgressBar->setValue(0);
        FTransferResultLabel->clear();
        FTransferResultLabel->setToolTip(QString());
    }
    // Step grows by one but never past the slot count (at least 1). With two slots it goes 1, 2,
    // 2, so any further write stays on the last slot's line.
    plan.Step = std::min<int>(plan.Step + 1, std::max<int>(1, int(plan.Slots.size())));
    plan.Record = 0;
    plan.LastPercent = -1;
    // A download shows the slot of the current step, and an empty plan shows 0.
    const int slot = plan.Slots.empty() ? 0 : plan.Slots[size_t(plan.Step - 1)];
    FProgressLabel->setStyleSheet(QString());
    FProgressLabel->setText(
        plan.DeleteChain ? StrF(S::CPDeleteSlotFmt, {static_cast<long long>(plan.Step),
                                                     static_cast<long long>(plan.Slots.size())})
                         : StrF(S::CPTransferSlotFmt, {static_cast<long long>(slot)}));
    FProgressBar->show();
    FProgressLabel->show();
    FCancelTransferBtn->hide();
    // Each step restarts the wait for an answer.
    FNoAnswerTimer->start();
}

// With clearNow false, the bar is left full (when a step ran) for the clear timer to hide. With
// clearNow true, bar and label are hidden and emptied at once. Both reset the plan to Step 0.
void TClientProgramsPage::EndProgress(bool clearNow) {
    FNoAnswerTimer->stop();
    FCancelTransferBtn->hide();
    if (!clearNow) {
        if (FProgressPlan.Step > 0) FProgressBar->setValue(100);
        FProgressPlan = TProgressPlan{};
        return;
    }
    FClearProgressTimer->stop();
    FProgressPlan = TProgressPlan{};
    FProgressBar->hide();
    FProgressBar->setValue(0);
    FProgressLabel->hide();
    FProgressLabel->clear();
}

// Acts only while a transfer runs: the label turns red and the cancel button appears, and the next
// progress report hides both again.
void TClientProgramsPage::DeviceDoesNotAnswer() {
    if (!FTransferActive) return;
    FProgressLabel->setText(Str(S::CPDeviceNoAnswer));
    FProgressLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    FProgressLabel->show();
    FCancelTransferBtn->show();
}

// The box names the current step's slot, or 0 before any step. The link's request is cancelled
// before the transfer is aborted.
void TClientProgramsPage::CancelTransferBtnClick() {
    if (!FTransferActive) return;
    const TProgressPlan& plan = FProgressPlan;
    const int slot = plan.Step > 0 && size_t(plan.Step) <= plan.Slots.size()
                         ? plan.Slots[size_t(plan.Step - 1)]
                         : 0;
    if (FController) FController->CancelRequest();
    if (FTransfer) FTransfer->Abort();
    FTransferActive = false;
    EndProgress(true);
    FCtx.Boxes->Information(StrF(S::CPTransferCancelledFmt, {static_cast<long long>(slot)}));
    // The link's tables hold what was being written, not what the device holds: read again.
    ShowDevConnStatus(TS_None);
}

// In bootloader mode the percentage belongs to the firmware window and leaves the bar alone.
void TClientProgramsPage::DeviceProgress(int percent) {
    if (FController && FController->BootloaderMode()) {
        emit BootloaderProgress(percent);
        return;
    }
    if (!FTransferActive || FProgressPlan.Step == 0) {
        // A write the page did not start: the link's own percentage.
        FProgressBar->setValue(std::clamp(percent, 0, 100));
        return;
    }
    TProgressPlan& plan = FProgressPlan;
    // Within a record the percentage only grows: a smaller one is the slot's second record.
    if (percent < plan.LastPercent) plan.Record = std::min(plan.Record + 1, 1);
    plan.LastPercent = percent;
    // With an extension table each slot is two records, the extension control and then the program
    // control, weighted by their sizes. Without one there is a single program-control record with
    // nothing after it.
    const bool pair = FController && FController->HasExtensionTable();
    const double first =
        pair ? double(TAPP_ExtProgram_Control::kSize) : double(TAPP_Program_Control::kSize);
    const double second = pair ? double(TAPP_Program_Control::kSize) : 0.0;
    const double p = std::clamp(percent, 0, 100) / 100.0;
    const double slotDone = plan.Record == 0 ? p * first : first + p * second;
    const double steps = std::max<double>(1.0, double(plan.Slots.size()));
    // Overall is (finished steps + share of the current slot) / steps. With 2 slots, step 2, no
    // extension table and 50 %, that is (1 + 0.5) / 2 × 100 = 75.
    const int overall =
        static_cast<int>((plan.Step - 1 + slotDone / (first + second)) / steps * 100.0);
    // The bar never moves back, even when a record restarts its own percentage.
    FProgressBar->setValue(std::max(FProgressBar->value(), std::clamp(overall, 0, 100)));
    // An answer came: the device is there.
    FNoAnswerTimer->start();
    // An answer after the no-answer warning brings back the normal line.
    if (FCancelTransferBtn->isVisible()) {
        FCancelTransferBtn->hide();
        FProgressLabel->setStyleSheet(QString());
        FProgressLabel->setText(
            plan.DeleteChain
                ? StrF(S::CPDeleteSlotFmt, {static_cast<long long>(plan.Step),
                                            static_cast<long long>(plan.Slots.size())})
                : StrF(S::CPTransferSlotFmt,
                       {static_cast<long long>(plan.Slots.empty() ? 0 : plan.Slots[0])}));
    }
}

// Does what ShowDevConnStatus skipped for the firmware offer: it enables delete and reads the
// table on the same conditions.
void TClientProgramsPage::ResumeAfterFirmwareOffer() {
    FDelOnDeviceBtn->setEnabled(true);
    if (FShowing && FController && FDeviceModel->IsEmpty() && !FController->RequestPending()) {
        FGettingPrograms = true;
        FController->GetProgramTable();
    }
}

// Device session rows shown beside the tree would belong to the old content, so they are cleared.
void TClientProgramsPage::FillDeviceContentTree() {
    FDeviceModel->Fill(FController.data());
    if (FMode == TSessionInfoMode::Device) ClearSessionInfo();
}

// ----------------------------------------------------------------------- device session rows

void TClientProgramsPage::ClearSessionInfo() {
    // The edit is cancelled before the rows go, and FDeviceTag -1 makes the next device node load
    // again.
    FSessionView->CancelEdit();
    FSessionModel->Clear();
    FDeviceTag = -1;
}

// A node without a program, a program without an ID, or no link clears the panel and switches it
// to device mode.
void TClientProgramsPage::ShowDeviceSessionInfo(const QModelIndex& index) {
    const TClientProgramsListInfo* info = FDeviceModel->Info(index);
    const QModelIndex top = FDeviceModel->ProgramIndex(index);
    const TClientProgramsListInfo* program = FDeviceModel->Info(top);
    if (!info || !program || program->ProgInfo.ProgID < 0 || !FController) {
        FMode = TSessionInfoMode::Device;
        FShownProgID = -1;
        FShownDay = 0;
        ClearDayTitle();
        ClearSessionInfo();
        ColourSessionPanel(3);
        return;
    }
    // Days after kLastDay exist only in the extension table, so without one the day is capped at
    // kLastDay.
    int day = FDeviceModel->DayOf(index);
    if (day > TAPP_Program_Control::kLastDay && !FController->HasExtensionTable())
        day = TAPP_Program_Control::kLastDay;
    const int slot = program->ProgIdx;
    // The tag packs day and slot, e.g. slot 2, day 5 gives 131077. When the same tag is shown
    // again, only the panel colour is set.
    const int tag = day + slot * 65536;
    if (FMode == TSessionInfoMode::Device && FDeviceTag == tag) {
        ColourSessionPanel(3);
        return;
    }
    FSessionView->CancelEdit();
    FDeviceTag = tag;
    FMode = TSessionInfoMode::Device;
    FShownProgID = -1;
    FShownDay = 0;
    std::vector<TGridData> rows;
    for (int s = 1; s <= kSessionsPerDay; ++s) {
        TSessionRecord rec;
        // Days up to kLastDay come from Table_Progs and later days from Table_ProgsExt. A slot
        // beyond the table's size keeps a default-constructed record.
        if (day <= TAPP_Program_Control::kLastDay) {
            if (slot < static_cast<int>(FController->Table_Progs.size()))
                rec = FController->Table_Progs[static_cast<size_t>(slot)].Session(day, s);
        } else if (slot < static_cast<int>(FController->Table_ProgsExt.size())) {
            rec = FController->Table_ProgsExt[static_cast<size_t>(slot)].Session(day, s);
        }
        // Only sessions whose size field is set are shown; no extra free slot here.
        if (rec.RecSize() == 0) continue;
        rows.push_back(DeviceSessionRow(rec, s, *FCtx.DataDef));
    }
    FSessionModel->SetRows(std::move(rows));
    FSessionView->FitRowHeights();
    FDayTitle->setText(
        StrF(S::CPDayTitleFmt, {program->ProgInfo.ProgName, static_cast<long long>(day)}));
    ColourSessionPanel(3);
}

// ----------------------------------------------------------------------- transfers

bool TClientProgramsPage::RefuseWhileTransferring() {
    // Either the page's own flag or the transfer's Busy counts as running. The box is shown and
    // true returned.
    if (!FTransferActive && !(FTransfer && FTransfer->Busy())) return false;
    // A second write would interleave its frames with the running one.
    FCtx.Boxes->Information(Str(S::CPTransferRunning));
    return true;
}

void TClientProgramsPage::DownloadProgram(TProgramListModel* source, const QModelIndex& sourceNode,
                                          const QModelIndex& deviceNode) {
    // Both nodes must be program-level nodes that have info; otherwise nothing happens.
    if (!source || !FTransfer || !sourceNode.isValid() || !deviceNode.isValid()) return;
    const TClientProgramsListInfo* prog = source->Info(sourceNode);
    const TClientProgramsListInfo* slot = FDeviceModel->Info(deviceNode);
    if (!prog || !slot || source->Level(sourceNode) != TNodeLevel::Program ||
        FDeviceModel->Level(deviceNode) != TNodeLevel::Program)
        return;
    if (RefuseWhileTransferring()) return;
    TTransferSource kind = TTransferSource::ClientList;
    switch (source->Kind()) {
        case TProgramListKind::SR:
            kind = TTransferSource::SRList;
            break;
        case TProgramListKind::CUSTOM:
            kind = TTransferSource::CUSTOMList;
            break;
        case TProgramListKind::ER:
            kind = TTransferSource::ERList;
            break;
        case TProgramListKind::Client:
            kind = TTransferSource::ClientList;
            break;
    }
    TTransferChoices choices;
    // The session time is the checked button with the highest tag among 3..0, or -1 when none is
    // checked.
    choices.SessionTimeTag = -1;
    for (int tag = 3; tag >= 0; --tag)
        if (FSessionTime[tag]->isChecked()) {
            choices.SessionTimeTag = tag;
            break;
        }
    choices.Wired = FWired->isChecked();
    // PlayMode 1 is replay, 2 is random and any other value is forward.
    choices.PlayMode = PlayMode() == 1   ? TPlayMode::Replay
                       : PlayMode() == 2 ? TPlayMode::Random
                                         : TPlayMode::Forward;
    choices.CountPerSession = TimeCountSession();
    // The plan holds the single target slot before the write starts, so that ProgressStepStarted
    // can label it.
    PlanProgress({slot->ProgIdx}, false, prog->ProgInfo.ProgName);
    // The source warning is a modal box: the write may end while it is open, and its end
    // (DeviceProgramSent) has then already cleared the transfer state.
    if (!FTransfer->DownloadProgram(kind, prog->ProgInfo.ProgID, prog->ProgInfo.ProgName,
                                    CurrentClientName(), FCtx.PMDataLoaded, slot->ProgIdx,
                                    choices) &&
        !FTransfer->Busy()) {
        // A refusal with no write running means nothing will end the plan later, so it ends here.
        FTransferActive = false;
        EndProgress(true);
    }
}

// Only the first dragged node counts, and it must be a program. Any target node leads to its
// program node, and true is returned even when DownloadProgram then refuses.
bool TClientProgramsPage::DropOnDevice(const TProgramDragData& data, const QModelIndex& target) {
    TProgramListModel* source = ModelByIdentity(data.Source);
    if (!source || data.Nodes.empty() || !target.isValid()) return false;
    const TDraggedNode& n = data.Nodes.front();
    if (n.Level != TNodeLevel::Program) return false;
    DownloadProgram(source, source->FindProgram(n.ProgID), FDeviceModel->ProgramIndex(target));
    return true;
}

void TClientProgramsPage::DownloadBtnClick() {
    // The SR list while a template is shown, else the client's programs.
    TProgramListModel* source =
        FMode == TSessionInfoMode::Template ? FLists[0].get() : FClientModel.get();
    QTreeView* view = FMode == TSessionInfoMode::Template ? FListViews[0] : FClientTree;
    // Nothing selected in the source tree does nothing; an empty device selection is turned away
    // in DownloadProgram.
    const QModelIndex node = FirstSelected(view);
    if (!node.isValid()) return;
    DownloadProgram(source, node, FirstSelected(FDeviceTree));
}

// The slot numbers (ProgIdx) of top-level nodes, all of them or only the selected ones, in tree
// order; nodes without info are skipped.
std::vector<int> TClientProgramsPage::DeviceSlots(bool selectedOnly) const {
    std::vector<int> slotList;
    for (int r = 0; r < FDeviceModel->rowCount(); ++r) {
        const QModelIndex i = FDeviceModel->index(r, 0);
        if (selectedOnly && !FDeviceTree->selectionModel()->isSelected(i)) continue;
        if (const auto* info = FDeviceModel->Info(i)) slotList.push_back(info->ProgIdx);
    }
    return slotList;
}

// Only the first selected node is checked, but the deletion covers every selected top-level slot.
void TClientProgramsPage::DelProgOnDeviceBtnClick() {
    const QModelIndex first = FirstSelected(FDeviceTree);
    if (!first.isValid() || FDeviceModel->Level(first) != TNodeLevel::Program ||
        !FDeviceModel->Info(first)) {
        FCtx.Boxes->Information(Str(S::CPPleaseSelectProgram));
        return;
    }
    DeleteSelectedOnDevice();
}

void TClientProgramsPage::DeleteSelectedOnDevice() {
    if (!FTransfer || RefuseWhileTransferring()) return;
    const std::vector<int> slotList = DeviceSlots(true);
    if (slotList.empty()) return;
    PlanProgress(slotList, true);
    // As for a download, a refusal with no write running ends the plan here.
    if (!FTransfer->DeleteSelected(slotList) && !FTransfer->Busy()) {
        FTransferActive = false;
        EndProgress(true);
    }
}

// Every top-level slot, in tree order, becomes one step of a delete chain.
void TClientProgramsPage::DeleteAllOnDevice() {
    if (!FTransfer || RefuseWhileTransferring()) return;
    const std::vector<int> slotList = DeviceSlots(false);
    if (slotList.empty()) return;
    PlanProgress(slotList, true);
    if (!FTransfer->DeleteAll(slotList) && !FTransfer->Busy()) {
        FTransferActive = false;
        EndProgress(true);
    }
}

}  // namespace velquin
