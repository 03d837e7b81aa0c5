// The module's clients and devices.

#include "DBData.h"
#include "Data_def.h"

namespace velquin {

namespace {

// Gives `def` for a NULL column; the readers here use -1 to mean no device.
int IntOr(const TStatement& q, int column, int def) {
    return q.IsNull(column) ? def : static_cast<int>(q.Int(column));
}

// Columns are read by name from "SELECT *", so their order in the table does not matter. Device_ID
// becomes -1 when NULL, and UpdateClient turns -1 back into NULL.
TPatientRow ReadPatient(const TStatement& q) {
    TPatientRow r;
    // A column the table lacks (index below 0) is treated like a NULL and gives nullopt, so the
    // Def_* fields stay unset instead of failing.
    auto opt = [&](const char* name) -> std::optional<int> {
        const int c = q.ColumnIndex(name);
        if (c < 0 || q.IsNull(c)) return std::nullopt;
        return static_cast<int>(q.Int(c));
    };
    r.ID = static_cast<int>(q.Int("ID"));
    r.Name = q.Text("Name");
    r.FirstName = q.Text("FirstName");
    r.DeviceID = opt("Device_ID").value_or(-1);
    r.Pwd = q.Text("Pwd");
    r.Street = q.Text("Street");
    r.ZipCode = q.Text("ZipCode");
    r.City = q.Text("City");
    r.State = q.Text("State");
    r.Country = q.Text("Country");
    r.TelNr = q.Text("TelNr");
    r.Birthdate = q.DateTime(q.ColumnIndex("Birthdate"));
    r.Gender = q.Text("Gender");
    r.Def_Balance = opt("Def_Balance");
    r.Def_HeadsetType = opt("Def_HeadsetType");
    r.Def_MicTrigger = opt("Def_MicTrigger");
    r.ShortName = q.Text("ShortName");
    r.Comment = q.Text("Comment");
    return r;
}

TDeviceRow ReadDevice(const TStatement& q) {
    TDeviceRow r;
    r.ID = static_cast<int>(q.Int("ID"));
    r.Serial = q.Text("Serial");
    r.OwnerInfo1 = q.Text("OwnerInfo1");
    r.OwnerInfo3 = q.Text("OwnerInfo3");
    r.Firmware = q.Text("Firmware");
    return r;
}

}  // namespace

// ================================================================ lists

std::vector<TClientNameRow> TDBDataModule::PatientNames() {
    RequireConnection();
    // In SQL, "||" with a NULL operand gives NULL, so a client whose FirstName is NULL has no
    // FullName in the result; the check below handles that case.
    auto q = FDb->Prepare(QStringLiteral(
        "select ID,Name, FirstName, (Name || ' ' || FirstName) as FullName, Device_ID from "
        "Patient order by FullName;"));
    std::vector<TClientNameRow> rows;
    while (q.Step()) {
        TClientNameRow r;
        r.ID = static_cast<int>(q.Int(0));
        r.Name = q.Text(1);
        r.FirstName = q.Text(2);
        // A client without first name still shows its name.
        r.FullName = q.IsNull(3) ? r.Name : q.Text(3);
        // A client without a device gets -1.
        r.DeviceID = IntOr(q, 4, -1);
        rows.push_back(r);
    }
    return rows;
}

std::vector<TPatientRow> TDBDataModule::Patients() {
    RequireConnection();
    // Sorted by Name alone; PatientNames sorts by the joined full name instead.
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Patient ORDER BY Name ASC;"));
    std::vector<TPatientRow> rows;
    while (q.Step()) rows.push_back(ReadPatient(q));
    return rows;
}

std::optional<TPatientRow> TDBDataModule::GetPatient(int ClientID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Patient WHERE ID = ?1;"));
    q.Bind(1, ClientID);
    // No row with that ID gives nullopt, never an empty record.
    if (!q.Step()) return std::nullopt;
    return ReadPatient(q);
}

std::vector<TDeviceRow> TDBDataModule::Devices() {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Device ORDER BY ID;"));
    std::vector<TDeviceRow> rows;
    while (q.Step()) rows.push_back(ReadDevice(q));
    return rows;
}

std::optional<TDeviceRow> TDBDataModule::GetDevice(int DeviceID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Device WHERE ID = ?1;"));
    q.Bind(1, DeviceID);
    if (!q.Step()) return std::nullopt;
    return ReadDevice(q);
}

// ================================================================ clients

int TDBDataModule::InsertClient(const QString& Name, const QString& FirstName,
                                const QString& ShortName) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("INSERT INTO Patient (Name,FirstName,ShortName) VALUES(?1,?2,?3);"));
    q.Bind(1, Name).Bind(2, FirstName).Bind(3, ShortName).Run();
    // The new client's ID is the row ID the insert just produced.
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateClient(const TPatientRow& r) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Patient SET Name=?1,FirstName=?2,Device_ID=?3,Pwd=?4,Street=?5,ZipCode=?6,"
        "City=?7,State=?8,Country=?9,TelNr=?10,Birthdate=?11,Gender=?12,Def_Balance=?13,"
        "Def_HeadsetType=?14,Def_MicTrigger=?15,ShortName=?16,Comment=?17 WHERE ID=?18;"));
    // An empty optional is stored as NULL rather than as a number.
    auto optional = [&](int index, const std::optional<int>& v) {
        if (v)
            q.Bind(index, *v);
        else
            q.BindNull(index);
    };
    q.Bind(1, r.Name).Bind(2, r.FirstName);
    // A negative DeviceID means no device and is written as NULL, matching what ReadPatient reads
    // as -1.
    optional(3, r.DeviceID < 0 ? std::nullopt : std::optional<int>(r.DeviceID));
    q.Bind(4, r.Pwd).Bind(5, r.Street).Bind(6, r.ZipCode).Bind(7, r.City).Bind(8, r.State);
    q.Bind(9, r.Country).Bind(10, r.TelNr).Bind(11, r.Birthdate).Bind(12, r.Gender);
    optional(13, r.Def_Balance);
    optional(14, r.Def_HeadsetType);
    optional(15, r.Def_MicTrigger);
    q.Bind(16, r.ShortName).Bind(17, r.Comment).Bind(18, r.ID).Run();
}

void TDBDataModule::SetClientDevice(int ClientID, int DeviceID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Patient SET Device_ID=?1 WHERE ID=?2;"));
    // A negative DeviceID removes the client's device assignment by writing NULL.
    if (DeviceID < 0)
        q.BindNull(1);
    else
        q.Bind(1, DeviceID);
    q.Bind(2, ClientID).Run();
}

void TDBDataModule::DeleteClient(int ClientID) {
    RequireConnection();
    // The program deletes and the client delete share one transaction: Commit is reached only when
    // every step has run.
    TTransaction tx(*FDb);
    std::vector<int> programs;
    {
        // The program IDs are collected and the statement is released before any DeleteProgram
        // call, so Therapy rows are not deleted while this query still steps over them.
        auto q = FDb->Prepare(QStringLiteral("SELECT ID FROM Therapy WHERE (Client_ID = ?1);"));
        q.Bind(1, ClientID);
        while (q.Step()) programs.push_back(static_cast<int>(q.Int(0)));
    }
    for (int id : programs) DeleteProgram(id, ClientID);
    auto del = FDb->Prepare(QStringLiteral("DELETE FROM Patient WHERE ID=?1"));
    del.Bind(1, ClientID).Run();
    tx.Commit();
}

int TDBDataModule::InsertClientProgram(int ProgID, int ClientID, const QString& Name,
                                       const QString& AliasName, const QDateTime& CreateDate) {
    RequireConnection();
    // Copies the template row ProgID: DayCount, Comment, AllowReplay and AutoPlay come from it.
    // The new row gets Template '0', Status 0, the client, its own name and alias, and Source_ID
    // pointing back to the template.
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Therapy (Client_ID,Source_ID,Name,Template,DayCount,Comment,Status,"
        "AliasTherapyName,AllowReplay,AutoPlay,CreateDate) SELECT "
        "?1,?2,?3,'0',DayCount,Comment,?4,?5,AllowReplay,AutoPlay,:CD FROM Therapy WHERE ID = ?7"));
    q.Bind(1, ClientID).Bind(2, ProgID).Bind(3, Name).Bind(4, 0).Bind(5, AliasName);
    q.Bind(":CD", CreateDate).Bind(7, ProgID).Run();
    // When no Therapy row has ID ProgID, the SELECT yields nothing and no row is inserted, so the
    // call returns -1 instead of an ID.
    if (FDb->Changes() == 0) return -1;  // no such template
    return static_cast<int>(FDb->LastInsertRowId());
}

// ================================================================ devices

int TDBDataModule::GetDeviceIDBySerial(const QString& Serial) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT ID FROM Device WHERE Serial = ?1;"));
    q.Bind(1, Serial);
    // Gives -1 when no device has that serial. If several share it, the first row returned is
    // used.
    return q.Step() ? static_cast<int>(q.Int(0)) : -1;
}

int TDBDataModule::GetDeviceOwnerCount() {
    RequireConnection();
    // A device registered on connection gets an empty owner text: that is no owner, just
    // as a missing one, or two such devices would let the maker's last devices go.
    auto q = FDb->Prepare(QStringLiteral(
        "SELECT count(*) FROM Device WHERE (OwnerInfo1 <> ?1) AND (trim(OwnerInfo1) <> '');"));
    q.Bind(1, QString::fromLatin1(kMakerOwner));
    // Gives 0 when the count query yields no row.
    return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

int TDBDataModule::InsertDevice(const QString& Serial, const QString& Firmware,
                                const QString& Owner, const QString& Owner3) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Device (Serial,Firmware,OwnerInfo1,OwnerInfo3) VALUES (?1,?2,?3,?4);"));
    q.Bind(1, Serial).Bind(2, Firmware).Bind(3, Owner).Bind(4, Owner3).Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateDevice(int ID, const QString& Serial, const QString& Firmware,
                                 const QString& Owner, const QString& Owner3) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Device SET Serial=?1,Firmware=?2,OwnerInfo1=?3,OwnerInfo3=?4 WHERE ID=?5;"));
    // All four fields are overwritten; an empty Owner3 replaces the stored one.
    q.Bind(1, Serial).Bind(2, Firmware).Bind(3, Owner).Bind(4, Owner3).Bind(5, ID).Run();
}

void TDBDataModule::DeleteDevice(int ID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("DELETE FROM Device WHERE ID=?1;"));
    // Only the Device row goes; clients whose Device_ID names it are not changed here.
    q.Bind(1, ID).Run();
}

}  // namespace velquin
