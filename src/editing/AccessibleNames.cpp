/*
 * Gives screen-reader names and descriptions to controls, matched by object name. NameControls
 * visits the root and every widget under it. A name matching "Day<n>Tree" gets its day's title;
 * any other name uses the first table row with exactly that object name. Name only fills what is
 * still empty, so a control named by hand keeps its names and a second call changes nothing.
 */
#include "AccessibleNames.h"

#include <QRegularExpression>
#include <QWidget>
#include <optional>

#include "Strings.h"

namespace velquin {

namespace {

// One table row: Name is compared exactly, case included, and an empty Description means no
// description is set.
struct TAccessibleEntry {
    const char* Name;  ///< object name of the control
    S AccessibleName;
    std::optional<S> Description;
};

// Some strings serve several object names (the SR, ER and custom lists appear on more than one
// page), and lookup stops at the first match, so a repeated Name would never reach its later rows.
const TAccessibleEntry kAccessibleEntries[] = {
    // Programs page.
    {"CopyBtn", S::AccCopyToClient, S::CPCopyHint},
    {"AddClientBtn", S::AccAddClient, S::CPAddClientHint},
    {"DelClientBtn", S::AccDelClient, S::CPDelClientHint},
    {"DelClientProgBtn", S::AccDelClientProg, S::CPDelProgHint},
    {"ExcelBtn", S::AccExcel, S::CPExcelHint},
    {"DownloadSpeedBtn1", S::AccSendToDevice, S::CPDownloadHint},
    {"DelProgOnDeviceSpeedBtn", S::AccDelOnDevice, S::CPDelOnDeviceHint},
    {"SRList", S::AccSRPrograms, std::nullopt},
    {"ERList", S::AccERPrograms, std::nullopt},
    {"CustomList", S::AccCustomPrograms, std::nullopt},
    {"ClientProgsTree", S::AccClientPrograms, std::nullopt},
    {"DeviceContentVTree", S::AccDevicePrograms, std::nullopt},
    {"SessionInfoVTree", S::AccSessions, std::nullopt},
    // Devices page.
    {"DeviceGrid", S::DevPageTitle, std::nullopt},
    {"SerialEdit", S::DevPageSerialNumber, std::nullopt},
    {"OwnerEdit", S::DevPageOwner, std::nullopt},
    {"FirmwareEdit", S::DevPageFirmware, std::nullopt},
    {"DeleteBtn", S::AccDeleteDevices, S::DevPageDelete},
    // Program Configuration page and the full window.
    {"ProgCfgStandardList", S::AccSRPrograms, std::nullopt},
    {"ProgCfgCRList", S::AccERPrograms, std::nullopt},
    {"ProgCfgCustomizedList", S::AccCustomPrograms, std::nullopt},
    {"InsertProgBtn", S::AccNewProgram, S::PCInsertHint},
    {"DelProgBtn", S::AccDelProgram, S::PCDelProgHint},
    {"DelCustomProgBtn", S::AccDelCustom, S::PCDelCustomHint},
    {"CopyToCustomBtn", S::AccCopyToCustom, S::PCCopyToCustomHint},
    {"ImportProgBtn", S::AccImportProgram, S::PCImportHint},
    {"ExportProgBtn", S::AccExportProgram, S::PCExportHint},
    {"ConfigureBtn", S::AccConfigure, S::PCConfigureHint},
    {"ConfigureFullBtn", S::AccConfigureFull, S::PCConfigureFullHint},
    {"PrevDaysBtn", S::DGPrevDaysHint, S::AccPrevDaysDesc},
    {"NextDaysBtn", S::DGNextDaysHint, S::AccNextDaysDesc},
    {"ColAutoCopyChecked", S::AccAutoCopyOn, S::AccAutoCopyOnDesc},
    {"ColAutocopyUnchecked", S::AccAutoCopyOff, S::AccAutoCopyOffDesc},
    {"GridScroller", S::AccFullDays, std::nullopt},
    {"SourceScroller", S::DGSources, std::nullopt},
    // Tools page.
    {"SelBackupComboBox", S::ToolsSelectBackup, std::nullopt},
    {"NewDBBtn", S::AccChooseDatabase, S::ImportChooseHint},
    {"ImportDBEdit", S::AccImportDatabaseFile, std::nullopt},
    {"ContentList", S::ImportContentTitle, std::nullopt},
    {"StandardProgsList", S::ImportSRProgramsTitle, std::nullopt},
    {"ImportCustomBtn", S::AccImportCustom, S::ImportCustomHint},
    // Client and program dialogs.
    {"PatientNameEdit", S::ClientFormName, std::nullopt},
    {"PatientFirstNameEdit", S::ClientFormFirstName, std::nullopt},
    {"IdProgSpinEdit", S::DlgIdProgram, std::nullopt},
    {"StartDateTimePicker", S::DlgStartDate, std::nullopt},
    {"ProgramsVTree", S::AccSRPrograms, std::nullopt},
    {"ERProgramsVTree", S::AccERPrograms, std::nullopt},
    {"ProgNameEdit", S::DlgRenameProgram, std::nullopt},
    {"DayCountSpinEdit", S::DlgModifyDaycount, std::nullopt},
};

/// A field's title without the colon it ends with beside its field.
QString Spoken(const QString& text) {
    // Trimming first means "Owner: " still loses its colon; only one trailing colon goes, so
    // "Name::" becomes "Name:".
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t;
}

void Name(QWidget* w, const QString& name, const QString& description) {
    // The name and the description are each filled only when empty, and the description is never
    // set to an empty text.
    if (w->accessibleName().isEmpty()) w->setAccessibleName(Spoken(name));
    if (w->accessibleDescription().isEmpty() && !description.isEmpty())
        w->setAccessibleDescription(description);
}

}  // namespace

void NameControls(QWidget* root) {
    if (!root) return;
    // Static, so the pattern is compiled once for all calls; the anchors cover the whole name, so
    // "Day12Tree" captures "12" but "Day12TreeX" does not match.
    static const QRegularExpression dayGrid(QStringLiteral("^Day(\\d+)Tree$"));
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself, so it is added at the front.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QString object = w->objectName();
        if (object.isEmpty()) continue;
        if (const QRegularExpressionMatch m = dayGrid.match(object); m.hasMatch()) {
            // The captured digits give the day number, e.g. "Day3Tree" formats S::DGDayFmt with 3;
            // continue skips the table.
            Name(w, StrF(S::DGDayFmt, {m.captured(1).toLongLong()}), Str(S::AccDayGridDesc));
            continue;
        }
        for (const TAccessibleEntry& e : kAccessibleEntries) {
            if (object != QLatin1String(e.Name)) continue;
            Name(w, Str(e.AccessibleName), e.Description ? Str(*e.Description) : QString());
            break;
        }
    }
}

}  // namespace velquin
