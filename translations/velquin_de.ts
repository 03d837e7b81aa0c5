<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Strings</name>
    <message>
        <source>Velquin Program Manager</source>
        <comment>AppTitle</comment>
        <translation>Velquin Program Manager</translation>
    </message>
    <message>
        <source>Sorry, Program Manager is already opened!</source>
        <comment>AlreadyOpened</comment>
        <translation>Der Program Manager ist bereits geöffnet!</translation>
    </message>
    <message>
        <source>Version %d.%d.%d</source>
        <comment>VersionFmt</comment>
        <translation>Version %d.%d.%d</translation>
    </message>
    <message>
        <source>Update-Download in progress! Cancel?</source>
        <comment>UpdateDownloadCancel</comment>
        <translation>Update-Download läuft! Abbrechen?</translation>
    </message>
    <message>
        <source>Ignoring the command-line argument &quot;%s&quot;: it is neither true/false nor a number; the device content comparison stays off.</source>
        <comment>BadArgument</comment>
        <translation>Das Befehlszeilenargument „%s“ wird ignoriert: Es ist weder true/false noch eine Zahl; der Vergleich des Geräteinhalts bleibt ausgeschaltet.</translation>
    </message>
    <message>
        <source>SR</source>
        <comment>ListTitleSR</comment>
        <translation>SR</translation>
    </message>
    <message>
        <source>ER</source>
        <comment>ListTitleER</comment>
        <translation>ER</translation>
    </message>
    <message>
        <source>CUSTOM</source>
        <comment>ListTitleCUSTOM</comment>
        <translation>CUSTOM</translation>
    </message>
    <message>
        <source>SR Programs</source>
        <comment>ListTitleSRPrograms</comment>
        <translation>SR-Programme</translation>
    </message>
    <message>
        <source>ER Programs</source>
        <comment>ListTitleERPrograms</comment>
        <translation>ER-Programme</translation>
    </message>
    <message>
        <source>CUSTOM Programs</source>
        <comment>ListTitleCUSTOMPrograms</comment>
        <translation>CUSTOM-Programme</translation>
    </message>
    <message>
        <source>Programs</source>
        <comment>PagePrograms</comment>
        <translation>&amp;Programme</translation>
    </message>
    <message>
        <source>Devices</source>
        <comment>PageDevices</comment>
        <translation>&amp;Geräte</translation>
    </message>
    <message>
        <source>Program Configuration</source>
        <comment>PageProgramConfiguration</comment>
        <translation>Progr&amp;ammkonfiguration</translation>
    </message>
    <message>
        <source>Tools</source>
        <comment>PageTools</comment>
        <translation>Ex&amp;tras</translation>
    </message>
    <message>
        <source>About</source>
        <comment>PageAbout</comment>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>Programs</source>
        <comment>ActPrograms</comment>
        <translation>Programme</translation>
    </message>
    <message>
        <source>Configure programs</source>
        <comment>ActProgramsHint</comment>
        <translation>Programme einstellen</translation>
    </message>
    <message>
        <source>Devices</source>
        <comment>ActDevices</comment>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Device management</source>
        <comment>ActDevicesHint</comment>
        <translation>Geräteverwaltung</translation>
    </message>
    <message>
        <source>Program configuration</source>
        <comment>ActTherapyEdit</comment>
        <translation>Programmkonfiguration</translation>
    </message>
    <message>
        <source>Define programs</source>
        <comment>ActTherapyEditHint</comment>
        <translation>Programme festlegen</translation>
    </message>
    <message>
        <source>Reports</source>
        <comment>ActReport</comment>
        <translation>Berichte</translation>
    </message>
    <message>
        <source>Create data reports</source>
        <comment>ActReportHint</comment>
        <translation>Datenberichte erstellen</translation>
    </message>
    <message>
        <source>&amp;Log On</source>
        <comment>ActLogon</comment>
        <translation>Anmel&amp;den</translation>
    </message>
    <message>
        <source>Set access level</source>
        <comment>ActLogonHint</comment>
        <translation>Zugriffsstufe festlegen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <comment>ActAbout</comment>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <comment>ActExit</comment>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Your device</source>
        <comment>StatusYourDevice</comment>
        <translation>Ihr Gerät</translation>
    </message>
    <message>
        <source> is connected!</source>
        <comment>StatusIsConnected</comment>
        <translation> ist verbunden!</translation>
    </message>
    <message>
        <source> is not connected!</source>
        <comment>StatusIsNotConnected</comment>
        <translation> ist nicht verbunden!</translation>
    </message>
    <message>
        <source>Velquin Devices disabled</source>
        <comment>StatusDevicesDisabled</comment>
        <translation>Velquin-Geräte deaktiviert</translation>
    </message>
    <message>
        <source>You have </source>
        <comment>StatusYouHave</comment>
        <translation>Sie haben </translation>
    </message>
    <message>
        <source> access</source>
        <comment>StatusAccess</comment>
        <translation>-Zugriff</translation>
    </message>
    <message>
        <source>Data is changed. Do you want to apply changes?</source>
        <comment>DataChangedApply</comment>
        <translation>Die Daten wurden geändert. Möchten Sie die Änderungen übernehmen?</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>AboutClose</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Nothing is available here: the database could not be opened.</source>
        <comment>NothingAvailable</comment>
        <translation>Hier ist nichts verfügbar: Die Datenbank konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Database error: %s</source>
        <comment>DatabaseErrorFmt</comment>
        <translation>Datenbankfehler: %s</translation>
    </message>
    <message>
        <source>No access to your device: udev rule 60-velquin.rules</source>
        <comment>StatusDeviceNoPermission</comment>
        <translation>Kein Zugriff auf Ihr Gerät: udev-Regel 60-velquin.rules</translation>
    </message>
    <message>
        <source>%s already has a database (%s): the sample practice only goes into a folder without one</source>
        <comment>SampleHasDatabase</comment>
        <translation>%s hat bereits eine Datenbank (%s): Die Beispielpraxis kommt nur in einen Ordner ohne Datenbank</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%s&quot;</source>
        <comment>CliUnexpectedArgument</comment>
        <translation>unerwartetes Argument „%s“</translation>
    </message>
    <message>
        <source>cannot create the folder %s</source>
        <comment>CliCannotCreateFolder</comment>
        <translation>der Ordner %s kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Could not open Database!</source>
        <comment>CouldNotOpenDatabase</comment>
        <translation>Die Datenbank konnte nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>No database is open.</source>
        <comment>NoDatabase</comment>
        <translation>Es ist keine Datenbank geöffnet.</translation>
    </message>
    <message>
        <source>Empty</source>
        <comment>ProgramEmpty</comment>
        <translation>Leer</translation>
    </message>
    <message>
        <source>--</source>
        <comment>ProgramUnknown</comment>
        <translation>--</translation>
    </message>
    <message>
        <source>SR PROGRAM</source>
        <comment>KindSR</comment>
        <translation>SR PROGRAM</translation>
    </message>
    <message>
        <source>ER PROGRAM</source>
        <comment>KindER</comment>
        <translation>ER PROGRAM</translation>
    </message>
    <message>
        <source>CUSTOM</source>
        <comment>KindCUSTOM</comment>
        <translation>CUSTOM</translation>
    </message>
    <message>
        <source>PROGRAM</source>
        <comment>KindProgram</comment>
        <translation>PROGRAM</translation>
    </message>
    <message>
        <source>The database file %s does not exist.</source>
        <comment>DatabaseFileMissing</comment>
        <translation>Die Datenbankdatei %s existiert nicht.</translation>
    </message>
    <message>
        <source>%s is not a Program Manager database.</source>
        <comment>NotAProgramDatabase</comment>
        <translation>%s ist keine Datenbank des Program Managers.</translation>
    </message>
    <message>
        <source>The database on the server holds tables of another program.</source>
        <comment>ServerHoldsOtherTables</comment>
        <translation>Die Datenbank auf dem Server enthält Tabellen eines anderen Programms.</translation>
    </message>
    <message>
        <source>The database on the server holds no practice yet.</source>
        <comment>ServerHoldsNoPractice</comment>
        <translation>Die Datenbank auf dem Server enthält noch keine Praxis.</translation>
    </message>
    <message>
        <source>The settings file must not hold the database password: put it into ~/.pgpass or PGPASSWORD.</source>
        <comment>PasswordInSettings</comment>
        <translation>Das Datenbank-Kennwort gehört nicht in die Einstellungsdatei, sondern nach ~/.pgpass oder PGPASSWORD.</translation>
    </message>
    <message>
        <source>Table %s: %d of %d rows were copied.</source>
        <comment>RowsCopiedDiffer</comment>
        <translation>Tabelle %s: %d von %d Zeilen wurden kopiert.</translation>
    </message>
    <message>
        <source>The database %s lies on a network share. Used from several workstations at once it can be damaged: a practice with several workstations keeps its database on a PostgreSQL server ([Database] Path=postgresql://server/database in the settings file).</source>
        <comment>DatabaseOnNetworkShare</comment>
        <translation>Die Datenbank %s liegt auf einer Netzwerkfreigabe. Von mehreren Arbeitsplätzen zugleich benutzt, kann sie beschädigt werden: Eine Praxis mit mehreren Arbeitsplätzen hält ihre Datenbank auf einem PostgreSQL-Server ([Database] Path=postgresql://server/datenbank in der Einstellungsdatei).</translation>
    </message>
    <message>
        <source>File already exists! Overwrite (y/n)</source>
        <comment>ProgFileOverwrite</comment>
        <translation>Die Datei existiert bereits! Überschreiben?</translation>
    </message>
    <message>
        <source>Could not import program, data corrupt!</source>
        <comment>ProgFileCorrupt</comment>
        <translation>Das Programm konnte nicht importiert werden, die Daten sind beschädigt!</translation>
    </message>
    <message>
        <source>Importing this program is not allowed for %s!</source>
        <comment>ProgFileLevelNotAllowed</comment>
        <translation>Der Import dieses Programms ist für %s nicht erlaubt!</translation>
    </message>
    <message>
        <source>Importing SR programs is not allowed!</source>
        <comment>ProgFileImportSRNotAllowed</comment>
        <translation>Der Import von SR-Programmen ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Importing ER programs is not allowed!</source>
        <comment>ProgFileImportERNotAllowed</comment>
        <translation>Der Import von ER-Programmen ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Export of SR programs is not allowed!</source>
        <comment>ProgFileExportSRNotAllowed</comment>
        <translation>Der Export von SR-Programmen ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Export of ER programs is not allowed!</source>
        <comment>ProgFileExportERNotAllowed</comment>
        <translation>Der Export von ER-Programmen ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Only CUSTOM programs can be exported.</source>
        <comment>ProgFileExportOnlyCustom</comment>
        <translation>Nur CUSTOM-Programme können exportiert werden.</translation>
    </message>
    <message>
        <source>There is no program with ID %d.</source>
        <comment>ProgFileNoProgram</comment>
        <translation>Es gibt kein Programm mit der ID %d.</translation>
    </message>
    <message>
        <source>Could not write %s: %s</source>
        <comment>ProgFileWriteError</comment>
        <translation>%s konnte nicht geschrieben werden: %s</translation>
    </message>
    <message>
        <source>Could not read %s: %s</source>
        <comment>ProgFileReadError</comment>
        <translation>%s konnte nicht gelesen werden: %s</translation>
    </message>
    <message>
        <source>%s is not a program data file: it holds %d bytes, a program data file 132787.</source>
        <comment>ProgFileWrongSize</comment>
        <translation>%s ist keine Programmdatei: Sie enthält %d Bytes, eine Programmdatei 132787.</translation>
    </message>
    <message>
        <source>The file %s does not exist.</source>
        <comment>ProgFileMissing</comment>
        <translation>Die Datei %s existiert nicht.</translation>
    </message>
    <message>
        <source>Programs are not imported at Administrator level.</source>
        <comment>ProgFileAdminNotImported</comment>
        <translation>Auf der Stufe Administrator werden keine Programme importiert.</translation>
    </message>
    <message>
        <source>Unknown level &quot;%s&quot;.</source>
        <comment>ProgFileUnknownLevel</comment>
        <translation>Unbekannte Stufe „%s“.</translation>
    </message>
    <message>
        <source>Error: Tableindex invalid!</source>
        <comment>DevErrTableIndexInvalid</comment>
        <translation>Fehler: Tabellenindex ungültig!</translation>
    </message>
    <message>
        <source>Error: Unknown or incorrct Message</source>
        <comment>DevErrUnknownMessage</comment>
        <translation>Fehler: Unbekannte oder fehlerhafte Nachricht</translation>
    </message>
    <message>
        <source>Error: Incorrect Request for Serial-MemTable</source>
        <comment>DevErrSerialMemTable</comment>
        <translation>Fehler: Falsche Anfrage für die Serial-MemTable</translation>
    </message>
    <message>
        <source>Error: Incorrect Request for Serial-Table</source>
        <comment>DevErrSerialTable</comment>
        <translation>Fehler: Falsche Anfrage für die Serial-Table</translation>
    </message>
    <message>
        <source>Error: Incorrect Request for Program-MemTable</source>
        <comment>DevErrProgramMemTable</comment>
        <translation>Fehler: Falsche Anfrage für die Program-MemTable</translation>
    </message>
    <message>
        <source>Error: Incorrect Request for Program-Table</source>
        <comment>DevErrProgramTable</comment>
        <translation>Fehler: Falsche Anfrage für die Program-Table</translation>
    </message>
    <message>
        <source>Error: Incorrect Request for Filenames-Table</source>
        <comment>DevErrFilenamesTable</comment>
        <translation>Fehler: Falsche Anfrage für die Filenames-Table</translation>
    </message>
    <message>
        <source>Error writing to device - %s (%d)</source>
        <comment>DevErrWriteDevice</comment>
        <translation>Fehler beim Schreiben auf das Gerät - %s (%d)</translation>
    </message>
    <message>
        <source>Device VID=%.4x PID=%.4x</source>
        <comment>DevNameVidPid</comment>
        <translation>Gerät VID=%.4x PID=%.4x</translation>
    </message>
    <message>
        <source>ID=%s</source>
        <comment>DevNameID</comment>
        <translation>ID=%s</translation>
    </message>
    <message>
        <source>Device-ID not found!</source>
        <comment>DevNameIDNotFound</comment>
        <translation>Geräte-ID nicht gefunden!</translation>
    </message>
    <message>
        <source>Content-file differences! Please contact Orvanne.</source>
        <comment>DevContentDifferences</comment>
        <translation>Unterschiede in der Inhaltsdatei! Bitte wenden Sie sich an Orvanne.</translation>
    </message>
    <message>
        <source>Error: Incorrect Acknowledge while writing a Program-Table entry</source>
        <comment>DevErrWriteAck</comment>
        <translation>Fehler: Falsche Bestätigung beim Schreiben eines Eintrags der Program-Table</translation>
    </message>
    <message>
        <source>Error: The device is still busy with another request!</source>
        <comment>DevErrBusy</comment>
        <translation>Fehler: Das Gerät ist noch mit einer anderen Anfrage beschäftigt!</translation>
    </message>
    <message>
        <source>No device is connected</source>
        <comment>DevErrNoDevice</comment>
        <translation>Kein Gerät verbunden</translation>
    </message>
    <message>
        <source>Error opening device %s - %s</source>
        <comment>DevErrOpenDevice</comment>
        <translation>Fehler beim Öffnen des Geräts %s - %s</translation>
    </message>
    <message>
        <source>Content-file &quot;%s&quot; could not be read! The device content was not compared.</source>
        <comment>DevContentFileUnreadable</comment>
        <translation>Die Inhaltsdatei „%s“ konnte nicht gelesen werden! Der Geräteinhalt wurde nicht verglichen.</translation>
    </message>
    <message>
        <source>Error writing the device content file &quot;%s&quot;!</source>
        <comment>DevErrContentFileWrite</comment>
        <translation>Fehler beim Schreiben der Geräteinhaltsdatei „%s“!</translation>
    </message>
    <message>
        <source>Error! Data could not be downloaded!</source>
        <comment>DataNotDownloaded</comment>
        <translation>Fehler! Die Daten konnten nicht übertragen werden!</translation>
    </message>
    <message>
        <source>Warning: These sources defined in program &quot;%s&quot; were not found on the device!</source>
        <comment>SourcesNotOnDevice</comment>
        <translation>Warnung: Diese im Programm „%s“ festgelegten Quellen wurden auf dem Gerät nicht gefunden!</translation>
    </message>
    <message>
        <source>Do you really want to delete ALL programs on the device?</source>
        <comment>DeleteAllOnDevice</comment>
        <translation>Möchten Sie wirklich ALLE Programme auf dem Gerät löschen?</translation>
    </message>
    <message>
        <source>A transfer to the device is still running. Please wait until it has finished.</source>
        <comment>TransferStillRunning</comment>
        <translation>Eine Übertragung zum Gerät läuft noch. Bitte warten Sie, bis sie beendet ist.</translation>
    </message>
    <message>
        <source>The device was disconnected while slot %d was being written.</source>
        <comment>DevWriteDisconnected</comment>
        <translation>Die Verbindung zum Gerät wurde getrennt, während Platz %d geschrieben wurde.</translation>
    </message>
    <message>
        <source>The transfer to slot %d was cut short.</source>
        <comment>DevWriteCut</comment>
        <translation>Die Übertragung zu Platz %d wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Slot %d now holds an incomplete program. Please send the program again.</source>
        <comment>DevSlotIncomplete</comment>
        <translation>Platz %d enthält jetzt ein unvollständiges Programm. Bitte senden Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>Incomplete program - please send it again</source>
        <comment>DevSlotIncompleteName</comment>
        <translation>Unvollständiges Programm - bitte erneut senden</translation>
    </message>
    <message>
        <source>Slot 0 belongs to the device and cannot be written. Please choose another slot.</source>
        <comment>DevSlotZeroRefused</comment>
        <translation>Platz 0 gehört dem Gerät und kann nicht beschrieben werden. Bitte wählen Sie einen anderen Platz.</translation>
    </message>
    <message>
        <source>the Velquin device at %s cannot be opened: no permission (the udev rule 60-velquin.rules gives the logged-in user access; install the program&apos;s package, then plug the device in again)</source>
        <comment>DevNoPermission</comment>
        <translation>das Velquin-Gerät unter %s kann nicht geöffnet werden: keine Berechtigung (die udev-Regel 60-velquin.rules gibt dem angemeldeten Benutzer Zugriff; installieren Sie das Paket des Programms und schließen Sie das Gerät erneut an)</translation>
    </message>
    <message>
        <source>Day %d</source>
        <comment>DGTemplateDayFmt</comment>
        <translation>Tag %d</translation>
    </message>
    <message>
        <source>Day %d/Track %d</source>
        <comment>DGTemplateTrackFmt</comment>
        <translation>Tag %d/Track %d</translation>
    </message>
    <message>
        <source>Template selected</source>
        <comment>DGTemplateSelected</comment>
        <translation>Vorlage ausgewählt</translation>
    </message>
    <message>
        <source>columns autocopy</source>
        <comment>DGColumnsAutocopy</comment>
        <translation>Spalten automatisch kopieren</translation>
    </message>
    <message>
        <source>Sources</source>
        <comment>DGSources</comment>
        <translation>Quellen</translation>
    </message>
    <message>
        <source>Day %d</source>
        <comment>DGDayFmt</comment>
        <translation>Tag %d</translation>
    </message>
    <message>
        <source>Previous days</source>
        <comment>DGPrevDaysHint</comment>
        <translation>Vorherige Tage</translation>
    </message>
    <message>
        <source>Next days</source>
        <comment>DGNextDaysHint</comment>
        <translation>Nächste Tage</translation>
    </message>
    <message>
        <source>Velquin Program Manager - Program Configuration</source>
        <comment>FCCaption</comment>
        <translation>Velquin Program Manager - Programmkonfiguration</translation>
    </message>
    <message>
        <source>Days 1 - 14</source>
        <comment>FCPage1</comment>
        <translation>Tage 1 - 14</translation>
    </message>
    <message>
        <source>Days 15 - 20</source>
        <comment>FCPage2</comment>
        <translation>Tage 15 - 20</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>FCClose</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Put this list&apos;s chosen source into the selected sessions</source>
        <comment>SLApplyHint</comment>
        <translation>Die gewählte Quelle dieser Liste in die ausgewählten Sitzungen übernehmen</translation>
    </message>
    <message>
        <source>None</source>
        <comment>FMNone</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>HP</source>
        <comment>FMHighPass</comment>
        <translation>HP</translation>
    </message>
    <message>
        <source>LP</source>
        <comment>FMLowPass</comment>
        <translation>LP</translation>
    </message>
    <message>
        <source>BP</source>
        <comment>FMBandPass</comment>
        <translation>BP</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>FMScan</comment>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Cannot open the firmware file %s.</source>
        <comment>HexCannotOpen</comment>
        <translation>Die Firmwaredatei %s kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Cannot read the firmware file %s.</source>
        <comment>HexCannotRead</comment>
        <translation>Die Firmwaredatei %s kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>No firmware file is open.</source>
        <comment>HexNotOpen</comment>
        <translation>Es ist keine Firmwaredatei geöffnet.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file is not an Intel HEX record.</source>
        <comment>HexLineNotRecord</comment>
        <translation>Zeile %d der Firmwaredatei ist kein Intel-HEX-Datensatz.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file is too long for an Intel HEX record.</source>
        <comment>HexLineTooLong</comment>
        <translation>Zeile %d der Firmwaredatei ist zu lang für einen Intel-HEX-Datensatz.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file holds characters that are not hexadecimal digits.</source>
        <comment>HexLineNotHex</comment>
        <translation>Zeile %d der Firmwaredatei enthält Zeichen, die keine Hexadezimalziffern sind.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file has an odd number of hexadecimal digits.</source>
        <comment>HexLineOddDigits</comment>
        <translation>Zeile %d der Firmwaredatei hat eine ungerade Anzahl Hexadezimalziffern.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file: the record length does not match the line.</source>
        <comment>HexLineBadLength</comment>
        <translation>Zeile %d der Firmwaredatei: Die Datensatzlänge passt nicht zur Zeile.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file: the record checksum is wrong.</source>
        <comment>HexLineBadChecksum</comment>
        <translation>Zeile %d der Firmwaredatei: Die Prüfsumme des Datensatzes ist falsch.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file: an address record must carry 2 data bytes.</source>
        <comment>HexLineBadAddressRecord</comment>
        <translation>Zeile %d der Firmwaredatei: Ein Adressdatensatz muss 2 Datenbytes enthalten.</translation>
    </message>
    <message>
        <source>Line %d of the firmware file: data at 0x%s lies outside the program memory.</source>
        <comment>HexRecordOutside</comment>
        <translation>Zeile %d der Firmwaredatei: Die Daten bei 0x%s liegen außerhalb des Programmspeichers.</translation>
    </message>
    <message>
        <source>The firmware image reaches past the end of the program memory.</source>
        <comment>HexImageEndOutside</comment>
        <translation>Das Firmware-Abbild reicht über das Ende des Programmspeichers hinaus.</translation>
    </message>
    <message>
        <source>The firmware file holds no data for the program memory.</source>
        <comment>HexNoData</comment>
        <translation>Die Firmwaredatei enthält keine Daten für den Programmspeicher.</translation>
    </message>
    <message>
        <source>Download Firmware</source>
        <comment>BLWindowTitle</comment>
        <translation>Firmware laden</translation>
    </message>
    <message>
        <source>Please do not disconnect the Velquin® !</source>
        <comment>BLDoNotDisconnect</comment>
        <translation>Bitte trennen Sie das Velquin® nicht!</translation>
    </message>
    <message>
        <source>New Version</source>
        <comment>BLNewVersion</comment>
        <translation>Neue Version</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <comment>BLDownloadProgress</comment>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <comment>BLDownloading</comment>
        <translation>Wird übertragen...</translation>
    </message>
    <message>
        <source>Please click here to run update</source>
        <comment>BLClickToRun</comment>
        <translation>Bitte hier klicken, um das Update auszuführen</translation>
    </message>
    <message>
        <source>Error opening %s!</source>
        <comment>BLErrorOpening</comment>
        <translation>Fehler beim Öffnen von %s!</translation>
    </message>
    <message>
        <source>Error opening Firmwarefile %s!</source>
        <comment>BLErrorOpeningLog</comment>
        <translation>Fehler beim Öffnen der Firmwaredatei %s!</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <comment>BLConnecting</comment>
        <translation>Verbindung wird hergestellt...</translation>
    </message>
    <message>
        <source>Error BootInfo-Cmd</source>
        <comment>BLErrorBootInfoCmd</comment>
        <translation>Fehler beim BootInfo-Befehl</translation>
    </message>
    <message>
        <source>Cannot connect to device!</source>
        <comment>BLCannotConnect</comment>
        <translation>Keine Verbindung zum Gerät möglich!</translation>
    </message>
    <message>
        <source>Error erasing</source>
        <comment>BLErrorErasing</comment>
        <translation>Fehler beim Löschen</translation>
    </message>
    <message>
        <source>Error programming</source>
        <comment>BLErrorProgramming</comment>
        <translation>Fehler beim Programmieren</translation>
    </message>
    <message>
        <source>Bootloader Version %d.%d</source>
        <comment>BLBootloaderVersion</comment>
        <translation>Bootloader-Version %d.%d</translation>
    </message>
    <message>
        <source>Flash erased.</source>
        <comment>BLFlashErased</comment>
        <translation>Flash gelöscht.</translation>
    </message>
    <message>
        <source>Flash programmed.</source>
        <comment>BLFlashProgrammed</comment>
        <translation>Flash programmiert.</translation>
    </message>
    <message>
        <source>Verify Error!</source>
        <comment>BLVerifyError</comment>
        <translation>Fehler bei der Prüfung!</translation>
    </message>
    <message>
        <source>unknown answer.</source>
        <comment>BLUnknownAnswer</comment>
        <translation>unbekannte Antwort.</translation>
    </message>
    <message>
        <source>Can&apos;t connect to device.</source>
        <comment>BLCantConnect</comment>
        <translation>Keine Verbindung zum Gerät möglich.</translation>
    </message>
    <message>
        <source>Erasing...</source>
        <comment>BLErasing</comment>
        <translation>Wird gelöscht...</translation>
    </message>
    <message>
        <source>Programming...</source>
        <comment>BLProgramming</comment>
        <translation>Wird programmiert...</translation>
    </message>
    <message>
        <source>No Flashinfo found.</source>
        <comment>BLNoFlashinfo</comment>
        <translation>Keine Flash-Information gefunden.</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <comment>BLVerifying</comment>
        <translation>Wird geprüft...</translation>
    </message>
    <message>
        <source>Device programmed successful.</source>
        <comment>BLProgrammedSuccessful</comment>
        <translation>Gerät erfolgreich programmiert.</translation>
    </message>
    <message>
        <source>Download successful</source>
        <comment>BLDownloadSuccessful</comment>
        <translation>Übertragung erfolgreich</translation>
    </message>
    <message>
        <source>Error downloading program!</source>
        <comment>BLErrorDownloading</comment>
        <translation>Fehler beim Übertragen des Programms!</translation>
    </message>
    <message>
        <source>No device link for the firmware download.</source>
        <comment>BLNoLink</comment>
        <translation>Keine Geräteverbindung für die Firmwareübertragung.</translation>
    </message>
    <message>
        <source>The file %s does not exist.</source>
        <comment>FileMissing</comment>
        <translation>Die Datei %s existiert nicht.</translation>
    </message>
    <message>
        <source>%s is not a regular file.</source>
        <comment>FileNotRegular</comment>
        <translation>%s ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>%s is larger than %d bytes.</source>
        <comment>FileTooLarge</comment>
        <translation>%s ist größer als %d Bytes.</translation>
    </message>
    <message>
        <source>%s cannot be read.</source>
        <comment>FileUnreadable</comment>
        <translation>%s kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>None</source>
        <comment>FiltNone</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>HP %d/%ddB</source>
        <comment>FiltHighPass</comment>
        <translation>HP %d/%ddB</translation>
    </message>
    <message>
        <source>LP 0-%d/%ddB</source>
        <comment>FiltLowPass</comment>
        <translation>LP 0-%d/%ddB</translation>
    </message>
    <message>
        <source>BP %d-%d/%ddB</source>
        <comment>FiltBandPass</comment>
        <translation>BP %d-%d/%ddB</translation>
    </message>
    <message>
        <source>BP %d-%d/%d-%ddB</source>
        <comment>FiltBandPassTwoSlopes</comment>
        <translation>BP %d-%d/%d-%ddB</translation>
    </message>
    <message>
        <source>Scan %d-%d/%ddB</source>
        <comment>FiltScan</comment>
        <translation>Scan %d-%d/%ddB</translation>
    </message>
    <message>
        <source>Scan %d-%d-%d/%ddB</source>
        <comment>FiltScanPeak</comment>
        <translation>Scan %d-%d-%d/%ddB</translation>
    </message>
    <message>
        <source>None</source>
        <comment>LevelTextNone</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>Low</source>
        <comment>LevelTextLow</comment>
        <translation>Low</translation>
    </message>
    <message>
        <source>Medium</source>
        <comment>LevelTextMedium</comment>
        <translation>Medium</translation>
    </message>
    <message>
        <source>High</source>
        <comment>LevelTextHigh</comment>
        <translation>High</translation>
    </message>
    <message>
        <source>High++</source>
        <comment>LevelTextHighPlus</comment>
        <translation>High++</translation>
    </message>
    <message>
        <source>%d%%</source>
        <comment>BoneAirPercentFmt</comment>
        <translation>%d%%</translation>
    </message>
    <message>
        <source>MU</source>
        <comment>SourceListTitleMU</comment>
        <translation>MU</translation>
    </message>
    <message>
        <source>ACTIVES</source>
        <comment>SourceListTitleACTIVES</comment>
        <translation>ACTIVES</translation>
    </message>
    <message>
        <source>GM + GFM</source>
        <comment>SourceListTitleGM</comment>
        <translation>GM + GFM</translation>
    </message>
    <message>
        <source>EXT</source>
        <comment>SourceListTitleEXT</comment>
        <translation>EXT</translation>
    </message>
    <message>
        <source>VL, MD and others</source>
        <comment>SourceListTitleVL</comment>
        <translation>VL, MD und andere</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%s&quot;. %s</source>
        <comment>StandardSortWriteError</comment>
        <translation>Die Datei „%s“ kann nicht angelegt werden. %s</translation>
    </message>
    <message>
        <source>%s (%s)</source>
        <comment>HintWithKeyFmt</comment>
        <translation>%s (%s)</translation>
    </message>
    <message>
        <source>Database saved in %s.</source>
        <comment>BackupSaved</comment>
        <translation>Datenbank in %s gesichert.</translation>
    </message>
    <message>
        <source>Database could not be saved!</source>
        <comment>BackupNotSaved</comment>
        <translation>Die Datenbank konnte nicht gesichert werden!</translation>
    </message>
    <message>
        <source>Please select a backup database first.</source>
        <comment>RestoreSelectFirst</comment>
        <translation>Bitte wählen Sie zuerst eine Sicherung aus.</translation>
    </message>
    <message>
        <source>All programs or clients created since the last backup will be lost. Do you really want to proceed?</source>
        <comment>RestoreConfirm</comment>
        <translation>Alle seit der letzten Sicherung angelegten Programme und Klienten gehen verloren. Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Database %s restored.</source>
        <comment>RestoreDone</comment>
        <translation>Datenbank %s wiederhergestellt.</translation>
    </message>
    <message>
        <source>The database could not be saved: %s</source>
        <comment>BackupCopyFailed</comment>
        <translation>Die Datenbank konnte nicht gesichert werden: %s</translation>
    </message>
    <message>
        <source>Database %s could not be restored (%s). The previous database is still open.</source>
        <comment>RestoreFailedKept</comment>
        <translation>Die Datenbank %s konnte nicht wiederhergestellt werden (%s). Die bisherige Datenbank bleibt geöffnet.</translation>
    </message>
    <message>
        <source>Select database file</source>
        <comment>ImportSelectTitle</comment>
        <translation>Datenbankdatei auswählen</translation>
    </message>
    <message>
        <source>Database (*.db)|*.db|Backup (*.bak)|*.bak|All Files (*.*)|*.*</source>
        <comment>ImportFileFilter</comment>
        <translation>Datenbank (*.db)|*.db|Sicherung (*.bak)|*.bak|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Could not open import database!</source>
        <comment>ImportCouldNotOpen</comment>
        <translation>Die Importdatenbank konnte nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>Please select a database with magnifying glass first!</source>
        <comment>ImportSelectFirst</comment>
        <translation>Bitte wählen Sie zuerst mit der Lupe eine Datenbank aus!</translation>
    </message>
    <message>
        <source>Importing custom programs ...</source>
        <comment>ImportingCustom</comment>
        <translation>CUSTOM-Programme werden importiert ...</translation>
    </message>
    <message>
        <source>Importing clients and client programs ...</source>
        <comment>ImportingClients</comment>
        <translation>Klienten und ihre Programme werden importiert ...</translation>
    </message>
    <message>
        <source>Importing clients and custom programs finished.</source>
        <comment>ImportFinished</comment>
        <translation>Import der Klienten und CUSTOM-Programme abgeschlossen.</translation>
    </message>
    <message>
        <source>Select database file</source>
        <comment>ImportChooseHint</comment>
        <translation>Datenbankdatei auswählen</translation>
    </message>
    <message>
        <source>Import custom programs, clients and client programs</source>
        <comment>ImportCustomHint</comment>
        <translation>CUSTOM-Programme, Klienten und ihre Programme importieren</translation>
    </message>
    <message>
        <source>Import failed, nothing of this step was imported: %s</source>
        <comment>ImportFailedNothing</comment>
        <translation>Import fehlgeschlagen, aus diesem Schritt wurde nichts importiert: %s</translation>
    </message>
    <message>
        <source>Error: Excel-Templatesheet %s not found!</source>
        <comment>SheetTemplateMissing</comment>
        <translation>Fehler: Excel-Vorlage %s nicht gefunden!</translation>
    </message>
    <message>
        <source>Error starting or exporting data to Excel! Please close Excel if it is running and try again.</source>
        <comment>SheetExportFailed</comment>
        <translation>Fehler beim Starten von Excel oder beim Export der Daten! Bitte schließen Sie Excel, falls es läuft, und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Error: No Data found!</source>
        <comment>SheetNoData</comment>
        <translation>Error: No Data found!</translation>
    </message>
    <message>
        <source>The program was written to %s. No spreadsheet program could open it; open the file from there.</source>
        <comment>SheetSavedAt</comment>
        <translation>Das Programm wurde in %s geschrieben. Kein Tabellenprogramm konnte es öffnen; öffnen Sie die Datei von dort.</translation>
    </message>
    <message>
        <source>Velquin Program Manager - Add new client</source>
        <comment>ClientFormCaption</comment>
        <translation>Velquin Program Manager - Neuen Klienten anlegen</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>ClientFormName</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>First Name</source>
        <comment>ClientFormFirstName</comment>
        <translation>&amp;Vorname</translation>
    </message>
    <message>
        <source>(max. 15 characters)</source>
        <comment>DlgMax15Hint</comment>
        <translation>(max. 15 Zeichen)</translation>
    </message>
    <message>
        <source>(max. 20 characters)</source>
        <comment>DlgMax20Hint</comment>
        <translation>(max. 20 Zeichen)</translation>
    </message>
    <message>
        <source>Id Program</source>
        <comment>DlgIdProgram</comment>
        <translation>Programm-ID</translation>
    </message>
    <message>
        <source>Start date</source>
        <comment>DlgStartDate</comment>
        <translation>Startdatum</translation>
    </message>
    <message>
        <source>Select a Program</source>
        <comment>ClientFormSelectProgram</comment>
        <translation>Programm auswählen</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>DlgColumnName</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>DlgOK</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>DlgCancel</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Day %d</source>
        <comment>DlgDayFmt</comment>
        <translation>Tag %d</translation>
    </message>
    <message>
        <source>Mic only</source>
        <comment>DlgMicOnly</comment>
        <translation>Nur Mikrofon</translation>
    </message>
    <message>
        <source>Associate program with client</source>
        <comment>NewProgFormCaption</comment>
        <translation>Programm dem Klienten zuordnen</translation>
    </message>
    <message>
        <source>Rename program</source>
        <comment>DlgRenameProgram</comment>
        <translation>Programm umbenennen</translation>
    </message>
    <message>
        <source>Empty program name not allowed!</source>
        <comment>EmptyProgramName</comment>
        <translation>Ein leerer Programmname ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Rename Program</source>
        <comment>CopyProgFormCaption</comment>
        <translation>Programm umbenennen</translation>
    </message>
    <message>
        <source>Modify Daycount</source>
        <comment>DlgModifyDaycount</comment>
        <translation>Anzahl der &amp;Tage ändern</translation>
    </message>
    <message>
        <source>Devices</source>
        <comment>DevPageTitle</comment>
        <translation>Ger&amp;äte</translation>
    </message>
    <message>
        <source>Serial</source>
        <comment>DevPageSerialColumn</comment>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <comment>DevPageSerialNumber</comment>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Owner</source>
        <comment>DevPageOwner</comment>
        <translation>Bes&amp;itzer</translation>
    </message>
    <message>
        <source>Firmware</source>
        <comment>DevPageFirmware</comment>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>DevPageApply</comment>
        <translation>Übe&amp;rnehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>DevPageCancel</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete selected devices</source>
        <comment>DevPageDelete</comment>
        <translation>Ausgewählte Geräte löschen</translation>
    </message>
    <message>
        <source>No device selected for deleting!</source>
        <comment>NoDeviceSelected</comment>
        <translation>Kein Gerät zum Löschen ausgewählt!</translation>
    </message>
    <message>
        <source>Confirm to delete selected devices?</source>
        <comment>ConfirmDeleteDevices</comment>
        <translation>Die ausgewählten Geräte wirklich löschen?</translation>
    </message>
    <message>
        <source>Last device of owner &quot;%s&quot; must not be deleted!</source>
        <comment>LastDeviceOfOwner</comment>
        <translation>Das letzte Gerät des Besitzers „%s“ darf nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>CPColumnName</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>%.2d - %s</source>
        <comment>CPClientProgNodeFmt</comment>
        <translation>%.2d - %s</translation>
    </message>
    <message>
        <source>Day %d</source>
        <comment>CPDayNodeFmt</comment>
        <translation>Tag %d</translation>
    </message>
    <message>
        <source>Empty</source>
        <comment>CPSlotEmpty</comment>
        <translation>Leer</translation>
    </message>
    <message>
        <source>Mic only</source>
        <comment>CPSlotMicOnly</comment>
        <translation>Nur Mikrofon</translation>
    </message>
    <message>
        <source>Client</source>
        <comment>CPTitleClient</comment>
        <translation>Klient</translation>
    </message>
    <message>
        <source>Device</source>
        <comment>CPTitleDevice</comment>
        <translation>Ger&amp;ät</translation>
    </message>
    <message>
        <source>Available Programs</source>
        <comment>CPAvailablePrograms</comment>
        <translation>Verfügbare Programme</translation>
    </message>
    <message>
        <source>%s - Day %d:</source>
        <comment>CPDayTitleFmt</comment>
        <translation>%s - Tag %d:</translation>
    </message>
    <message>
        <source>You have to select a client first!</source>
        <comment>CPSelectClientFirst</comment>
        <translation>Sie müssen zuerst einen Klienten auswählen!</translation>
    </message>
    <message>
        <source>Only %d days per program allowed!</source>
        <comment>CPOnlyDaysAllowed</comment>
        <translation>Nur %d Tage pro Programm erlaubt!</translation>
    </message>
    <message>
        <source>Day can not be deleted because of access-level or program template!</source>
        <comment>CPDayCannotBeDeleted</comment>
        <translation>Der Tag kann wegen der Zugriffsstufe oder der Programmvorlage nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>Confirm to delete this client?</source>
        <comment>CPConfirmDeleteClient</comment>
        <translation>Diesen Klienten wirklich löschen?</translation>
    </message>
    <message>
        <source>Headset type</source>
        <comment>CPHeadsetType</comment>
        <translation>Kopfhörertyp</translation>
    </message>
    <message>
        <source>Wired</source>
        <comment>CPWired</comment>
        <translation>Wired</translation>
    </message>
    <message>
        <source>Wireless</source>
        <comment>CPWireless</comment>
        <translation>Wire&amp;less</translation>
    </message>
    <message>
        <source>Session time</source>
        <comment>CPSessionTime</comment>
        <translation>Sitzungsdauer</translation>
    </message>
    <message>
        <source>%d min</source>
        <comment>CPMinutesFmt</comment>
        <translation>%d min</translation>
    </message>
    <message>
        <source>Play mode</source>
        <comment>CPPlayMode</comment>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Forward</source>
        <comment>CPForward</comment>
        <translation>&amp;Vorwärts</translation>
    </message>
    <message>
        <source>Replay</source>
        <comment>CPReplay</comment>
        <translation>Wieder&amp;holen</translation>
    </message>
    <message>
        <source>Random</source>
        <comment>CPRandom</comment>
        <translation>Zu&amp;fällig</translation>
    </message>
    <message>
        <source>Time count</source>
        <comment>CPTimeCount</comment>
        <translation>Zeitzählung</translation>
    </message>
    <message>
        <source>Session</source>
        <comment>CPTimeSession</comment>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>Track</source>
        <comment>CPTimeTrack</comment>
        <translation>Track</translation>
    </message>
    <message>
        <source>Give the selected program to the client</source>
        <comment>CPCopyHint</comment>
        <translation>Das ausgewählte Programm dem Klienten geben</translation>
    </message>
    <message>
        <source>Add a new client</source>
        <comment>CPAddClientHint</comment>
        <translation>Neuen Klienten anlegen</translation>
    </message>
    <message>
        <source>Delete the client</source>
        <comment>CPDelClientHint</comment>
        <translation>Den Klienten löschen</translation>
    </message>
    <message>
        <source>Delete the client program or day</source>
        <comment>CPDelProgHint</comment>
        <translation>Das Programm des Klienten oder den Tag löschen</translation>
    </message>
    <message>
        <source>Export to Excel</source>
        <comment>CPExcelHint</comment>
        <translation>Nach Excel exportieren</translation>
    </message>
    <message>
        <source>Send the program to the device</source>
        <comment>CPDownloadHint</comment>
        <translation>Das Programm an das Gerät senden</translation>
    </message>
    <message>
        <source>Delete programs on the device</source>
        <comment>CPDelOnDeviceHint</comment>
        <translation>Programme auf dem Gerät löschen</translation>
    </message>
    <message>
        <source>No Device connected ...</source>
        <comment>CPNoDeviceConnected</comment>
        <translation>Kein Gerät verbunden ...</translation>
    </message>
    <message>
        <source>ID %s is connected.</source>
        <comment>CPDeviceIsConnected</comment>
        <translation>ID %s ist verbunden.</translation>
    </message>
    <message>
        <source>P %d: %s</source>
        <comment>CPDeviceProgFmt</comment>
        <translation>P %d: %s</translation>
    </message>
    <message>
        <source>Delete selected programs on device</source>
        <comment>CPDeleteSelectedOnDevice</comment>
        <translation>Ausgewählte Programme auf dem Gerät löschen</translation>
    </message>
    <message>
        <source>Delete all programs on device</source>
        <comment>CPDeleteAllOnDevice</comment>
        <translation>Alle Programme auf dem Gerät löschen</translation>
    </message>
    <message>
        <source>Please select program first!</source>
        <comment>CPPleaseSelectProgram</comment>
        <translation>Bitte wählen Sie zuerst ein Programm aus!</translation>
    </message>
    <message>
        <source>A program transfer to the device is still running. Please wait until it has finished before starting another one.</source>
        <comment>CPTransferRunning</comment>
        <translation>Eine Programmübertragung zum Gerät läuft noch. Bitte warten Sie, bis sie beendet ist, bevor Sie eine weitere starten.</translation>
    </message>
    <message>
        <source>min</source>
        <comment>CPColMin</comment>
        <translation>min</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>CPColSource</comment>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>A/B</source>
        <comment>CPColAB</comment>
        <translation>A/B</translation>
    </message>
    <message>
        <source>Preset</source>
        <comment>CPColPreset</comment>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Mic</source>
        <comment>CPColMic</comment>
        <translation>Mik</translation>
    </message>
    <message>
        <source>D</source>
        <comment>CPColD</comment>
        <translation>D</translation>
    </message>
    <message>
        <source>P</source>
        <comment>CPColP</comment>
        <translation>P</translation>
    </message>
    <message>
        <source>Filter</source>
        <comment>CPColFilter</comment>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Bal</source>
        <comment>CPColBal</comment>
        <translation>Bal</translation>
    </message>
    <message>
        <source>Bone</source>
        <comment>CPColBone</comment>
        <translation>KL</translation>
    </message>
    <message>
        <source>#</source>
        <comment>CPColNr</comment>
        <translation>#</translation>
    </message>
    <message>
        <source>C1:1</source>
        <comment>CPColC11</comment>
        <translation>C1:1</translation>
    </message>
    <message>
        <source>C1:2</source>
        <comment>CPColC12</comment>
        <translation>C1:2</translation>
    </message>
    <message>
        <source>C2:1</source>
        <comment>CPColC21</comment>
        <translation>C2:1</translation>
    </message>
    <message>
        <source>C2:2</source>
        <comment>CPColC22</comment>
        <translation>C2:2</translation>
    </message>
    <message>
        <source>The device was disconnected before the transfer to it had ended. What the device holds in that program slot may be incomplete; please send the program again.</source>
        <comment>CPTransferInterrupted</comment>
        <translation>Die Verbindung zum Gerät wurde getrennt, bevor die Übertragung beendet war. Der Inhalt dieses Programmplatzes auf dem Gerät ist möglicherweise unvollständig; bitte senden Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>Sending to P %d</source>
        <comment>CPTransferSlotFmt</comment>
        <translation>Sende an P %d</translation>
    </message>
    <message>
        <source>Slot %d of %d</source>
        <comment>CPDeleteSlotFmt</comment>
        <translation>Platz %d von %d</translation>
    </message>
    <message>
        <source>The device does not answer.</source>
        <comment>CPDeviceNoAnswer</comment>
        <translation>Das Gerät antwortet nicht.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>CPCancelTransfer</comment>
        <translation>Abb&amp;rechen</translation>
    </message>
    <message>
        <source>The transfer was cancelled. Program slot P %d of the device may now hold an incomplete program; please send the program again or delete it.</source>
        <comment>CPTransferCancelledFmt</comment>
        <translation>Die Übertragung wurde abgebrochen. Programmplatz P %d des Geräts enthält jetzt möglicherweise ein unvollständiges Programm; bitte senden Sie das Programm erneut oder löschen Sie es.</translation>
    </message>
    <message>
        <source>Set Level for Program export</source>
        <comment>ELCaption</comment>
        <translation>Stufe für den Programmexport festlegen</translation>
    </message>
    <message>
        <source>select Level for export</source>
        <comment>ELTitle</comment>
        <translation>Stufe für den Export wählen</translation>
    </message>
    <message>
        <source>Edit Programs</source>
        <comment>PCTabEditPrograms</comment>
        <translation>Programme bearbeiten</translation>
    </message>
    <message>
        <source>Days</source>
        <comment>PCTabDays</comment>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Program name</source>
        <comment>PCProgramNameLabel</comment>
        <translation>Pr&amp;ogrammname</translation>
    </message>
    <message>
        <source>Daycount</source>
        <comment>PCDaycountLabel</comment>
        <translation>Anza&amp;hl Tage</translation>
    </message>
    <message>
        <source>Destination</source>
        <comment>PCDestinationLabel</comment>
        <translation>Zie&amp;l</translation>
    </message>
    <message>
        <source>Confirm to delete this program?</source>
        <comment>PCConfirmDelete</comment>
        <translation>Dieses Programm wirklich löschen?</translation>
    </message>
    <message>
        <source>Confirm to delete this custom program?</source>
        <comment>PCConfirmDeleteCustom</comment>
        <translation>Dieses CUSTOM-Programm wirklich löschen?</translation>
    </message>
    <message>
        <source>Day can not be deleted because of access-level or program template!</source>
        <comment>PCDayNotDeletable</comment>
        <translation>Der Tag kann wegen der Zugriffsstufe oder der Programmvorlage nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>Copy of SR programs in not allowed!</source>
        <comment>PCCopySRNotAllowed</comment>
        <translation>Das Kopieren von SR-Programmen ist nicht erlaubt!</translation>
    </message>
    <message>
        <source>Export Program</source>
        <comment>PCExportDlgTitle</comment>
        <translation>Programm exportieren</translation>
    </message>
    <message>
        <source>Import Program</source>
        <comment>PCImportDlgTitle</comment>
        <translation>Programm importieren</translation>
    </message>
    <message>
        <source>Program data (*.dat);;All Files (*.*)</source>
        <comment>PCDatFilter</comment>
        <translation>Programmdaten (*.dat);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Program Name:</source>
        <comment>PCProgNameCaption</comment>
        <translation>Programmname:</translation>
    </message>
    <message>
        <source>Exit program configuration</source>
        <comment>PCExitConfiguration</comment>
        <translation>Programmkonfiguration verlassen</translation>
    </message>
    <message>
        <source>Days %d - %d</source>
        <comment>PCDayPageFmt</comment>
        <translation>Tage %d - %d</translation>
    </message>
    <message>
        <source>Create a new program</source>
        <comment>PCInsertHint</comment>
        <translation>Neues Programm anlegen</translation>
    </message>
    <message>
        <source>Delete the selected SR or ER program</source>
        <comment>PCDelProgHint</comment>
        <translation>Das ausgewählte SR- oder ER-Programm löschen</translation>
    </message>
    <message>
        <source>Delete the selected CUSTOM programs</source>
        <comment>PCDelCustomHint</comment>
        <translation>Die ausgewählten CUSTOM-Programme löschen</translation>
    </message>
    <message>
        <source>Copy the selected program into a new CUSTOM program</source>
        <comment>PCCopyToCustomHint</comment>
        <translation>Das ausgewählte Programm in ein neues CUSTOM-Programm kopieren</translation>
    </message>
    <message>
        <source>Import a program file</source>
        <comment>PCImportHint</comment>
        <translation>Eine Programmdatei importieren</translation>
    </message>
    <message>
        <source>Export the selected CUSTOM program to a file</source>
        <comment>PCExportHint</comment>
        <translation>Das ausgewählte CUSTOM-Programm in eine Datei exportieren</translation>
    </message>
    <message>
        <source>Configure the days of the selected program</source>
        <comment>PCConfigureHint</comment>
        <translation>Die Tage des ausgewählten Programms einstellen</translation>
    </message>
    <message>
        <source>Configure the selected program in the full window</source>
        <comment>PCConfigureFullHint</comment>
        <translation>Das ausgewählte Programm im großen Fenster einstellen</translation>
    </message>
    <message>
        <source>Found new Software Version %d.%d.%d Download and install?</source>
        <comment>UpdFoundNewVersion</comment>
        <translation>Neue Softwareversion %d.%d.%d gefunden. Herunterladen und installieren?</translation>
    </message>
    <message>
        <source>Version: %d.%d.%d</source>
        <comment>UpdVersionLabel</comment>
        <translation>Version: %d.%d.%d</translation>
    </message>
    <message>
        <source>Do you want close Program Manager and install the new version now?</source>
        <comment>UpdInstallNow</comment>
        <translation>Möchten Sie den Program Manager schließen und die neue Version jetzt installieren?</translation>
    </message>
    <message>
        <source>The installer %s could not be started.</source>
        <comment>UpdInstallerNotStarted</comment>
        <translation>Das Installationsprogramm %s konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Download Program Manager</source>
        <comment>UpdSWWindowTitle</comment>
        <translation>Program Manager herunterladen</translation>
    </message>
    <message>
        <source>Download Progress:</source>
        <comment>UpdSWDownloadProgress</comment>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>Level 0</source>
        <comment>LevelName0</comment>
        <translation>Stufe 0</translation>
    </message>
    <message>
        <source>Level 1</source>
        <comment>LevelName1</comment>
        <translation>Stufe 1</translation>
    </message>
    <message>
        <source>Level 2</source>
        <comment>LevelName2</comment>
        <translation>Stufe 2</translation>
    </message>
    <message>
        <source>Level 3</source>
        <comment>LevelName3</comment>
        <translation>Stufe 3</translation>
    </message>
    <message>
        <source>Level 4</source>
        <comment>LevelName4</comment>
        <translation>Stufe 4</translation>
    </message>
    <message>
        <source>Administrator</source>
        <comment>LevelNameAdmin</comment>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Enter password</source>
        <comment>PwdCaption</comment>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Password:</source>
        <comment>PwdLabel</comment>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>PwdOK</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>PwdCancel</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Change password</source>
        <comment>PwdChange</comment>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Another program replaced the database %s. It has been opened again; the lists show its data now.</source>
        <comment>DatabaseReplacedReopened</comment>
        <translation>Ein anderes Programm hat die Datenbank %s ersetzt. Sie wurde neu geöffnet; die Listen zeigen jetzt ihre Daten.</translation>
    </message>
    <message>
        <source>Another program replaced the database %s, and the new file cannot be opened: %s</source>
        <comment>DatabaseReplacedNotOpened</comment>
        <translation>Ein anderes Programm hat die Datenbank %s ersetzt, und die neue Datei kann nicht geöffnet werden: %s</translation>
    </message>
    <message>
        <source>Your device is in its bootloader: a firmware update finishes it.</source>
        <comment>StatusDeviceInBootloader</comment>
        <translation>Ihr Gerät ist im Bootloader: Ein Firmware-Update schließt ihn ab.</translation>
    </message>
    <message>
        <source>the device is in its bootloader: a firmware update (velquin-cli flash-firmware FILE) finishes it</source>
        <comment>CliDeviceInBootloader</comment>
        <translation>das Gerät ist im Bootloader: Ein Firmware-Update (velquin-cli flash-firmware FILE) schließt ihn ab</translation>
    </message>
    <message>
        <source>The database is busy: another program kept it locked for %d seconds. Please try again later.</source>
        <comment>DatabaseBusyNow</comment>
        <translation>Die Datenbank ist belegt: Ein anderes Programm hat sie %d Sekunden lang gesperrt. Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>The database file cannot be written: it is read-only or was replaced by another program.</source>
        <comment>DatabaseNotWritable</comment>
        <translation>Die Datenbankdatei kann nicht geschrieben werden: Sie ist schreibgeschützt oder wurde von einem anderen Programm ersetzt.</translation>
    </message>
    <message>
        <source>The database could not be written: the disk is full.</source>
        <comment>DatabaseDiskFull</comment>
        <translation>Die Datenbank konnte nicht geschrieben werden: Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The database file is damaged.</source>
        <comment>DatabaseDamaged</comment>
        <translation>Die Datenbankdatei ist beschädigt.</translation>
    </message>
    <message>
        <source>The database file could not be read or written.</source>
        <comment>DatabaseNotAccessible</comment>
        <translation>Die Datenbankdatei konnte nicht gelesen oder geschrieben werden.</translation>
    </message>
    <message>
        <source>The database %s is busy: another program kept it locked for %d seconds. Please try again later.</source>
        <comment>DatabaseBusy</comment>
        <translation>Die Datenbank %s ist belegt: Ein anderes Programm hat sie %d Sekunden lang gesperrt. Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>The program &quot;%s&quot; (ID %d) of the import database has a missing or wrong day count or day and session numbers.</source>
        <comment>ImportProgramUnsound</comment>
        <translation>Das Programm „%s“ (ID %d) der Importdatenbank hat eine fehlende oder falsche Tageszahl oder falsche Tages- und Sitzungsnummern.</translation>
    </message>
    <message>
        <source>%d is not the ID of an SR program of the import database; nothing was imported.</source>
        <comment>ImportNotSRTemplate</comment>
        <translation>%d ist nicht die ID eines SR-Programms der Importdatenbank; es wurde nichts importiert.</translation>
    </message>
    <message>
        <source>Importing custom programs failed, nothing of this step was imported: %s</source>
        <comment>ImportCustomStepFailed</comment>
        <translation>Der Import der Custom-Programme ist fehlgeschlagen, von diesem Schritt wurde nichts importiert: %s</translation>
    </message>
    <message>
        <source>Importing clients and client programs failed, nothing of this step was imported: %s</source>
        <comment>ImportClientsStepFailed</comment>
        <translation>Der Import der Klienten und Klientenprogramme ist fehlgeschlagen, von diesem Schritt wurde nichts importiert: %s</translation>
    </message>
    <message>
        <source>Custom programs imported and kept: %d.</source>
        <comment>ImportCustomStepDone</comment>
        <translation>Importierte und behaltene Custom-Programme: %d.</translation>
    </message>
    <message>
        <source>SR programs imported and kept: %d.</source>
        <comment>ImportSRStepDone</comment>
        <translation>Importierte und behaltene SR-Programme: %d.</translation>
    </message>
    <message>
        <source>The spreadsheet template %s cannot be used: %s</source>
        <comment>SheetTemplateUnusable</comment>
        <translation>Die Tabellenvorlage %s kann nicht verwendet werden: %s</translation>
    </message>
    <message>
        <source>it has no %s, so it is no Excel workbook (.xlsx).</source>
        <comment>SheetPartMissing</comment>
        <translation>Ihr fehlt %s, sie ist also keine Excel-Arbeitsmappe (.xlsx).</translation>
    </message>
    <message>
        <source>its active sheet is no worksheet.</source>
        <comment>SheetNoWorksheet</comment>
        <translation>Ihr aktives Blatt ist kein Tabellenblatt.</translation>
    </message>
    <message>
        <source>Error: Excel-Templatesheet %s not found! %s is an Excel 97 file, which cannot be filled: open it in LibreOffice Calc, choose File &gt; Save As, file type &quot;Excel 2007-365 (.xlsx)&quot;, and save it as %s in the same folder.</source>
        <comment>SheetTemplateOldFormat</comment>
        <translation>Fehler: Excel-Vorlage %s nicht gefunden! %s ist eine Excel-97-Datei, die nicht gefüllt werden kann: Öffnen Sie sie in LibreOffice Calc, wählen Sie Datei &gt; Speichern unter, Dateityp „Excel 2007-365 (.xlsx)“, und speichern Sie sie als %s im selben Ordner.</translation>
    </message>
    <message>
        <source>The server answered with HTTP status %d.</source>
        <comment>DlHttpStatus</comment>
        <translation>Der Server antwortete mit HTTP-Status %d.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate was refused: %s</source>
        <comment>DlCertificateRefused</comment>
        <translation>Das Zertifikat des Servers wurde abgelehnt: %s</translation>
    </message>
    <message>
        <source>The server %s refused the connection.</source>
        <comment>DlConnectionRefused</comment>
        <translation>Der Server %s hat die Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>No connection to the server %s could be made: %s</source>
        <comment>DlNoConnection</comment>
        <translation>Zum Server %s konnte keine Verbindung hergestellt werden: %s</translation>
    </message>
    <message>
        <source>The server %s was not found.</source>
        <comment>DlHostUnknown</comment>
        <translation>Der Server %s wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The download timed out: less than %d bytes a second for %d seconds.</source>
        <comment>DlTimedOut</comment>
        <translation>Zeitüberschreitung beim Herunterladen: weniger als %d Bytes pro Sekunde während %d Sekunden.</translation>
    </message>
    <message>
        <source>The server %s did not answer in time.</source>
        <comment>DlNoAnswer</comment>
        <translation>Der Server %s hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The server ended the download after %d of %d bytes.</source>
        <comment>DlCutShort</comment>
        <translation>Der Server hat den Download nach %d von %d Bytes beendet.</translation>
    </message>
    <message>
        <source>The disk is full: %s could not be written.</source>
        <comment>DlDiskFull</comment>
        <translation>Der Datenträger ist voll: %s konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%s could not be written: %s</source>
        <comment>DlWriteFailed</comment>
        <translation>%s konnte nicht geschrieben werden: %s</translation>
    </message>
    <message>
        <source>%s is not a regular file; it was left as it is.</source>
        <comment>DlDestNotRegular</comment>
        <translation>%s ist keine normale Datei; sie wurde nicht verändert.</translation>
    </message>
    <message>
        <source>The download was cancelled.</source>
        <comment>DlCancelled</comment>
        <translation>Der Download wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not the file asked for.</source>
        <comment>DlAnswerRefused</comment>
        <translation>Die Antwort des Servers war nicht die angeforderte Datei.</translation>
    </message>
    <message>
        <source>The download failed: %s</source>
        <comment>DlFailed</comment>
        <translation>Der Download ist fehlgeschlagen: %s</translation>
    </message>
    <message>
        <source>%s could not be fetched: %s</source>
        <comment>DlCouldNotFetch</comment>
        <translation>%s konnte nicht heruntergeladen werden: %s</translation>
    </message>
    <message>
        <source>Change password</source>
        <comment>PwdChangeCaption</comment>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Level:</source>
        <comment>PwdChangeLevel</comment>
        <translation>Stufe:</translation>
    </message>
    <message>
        <source>New password:</source>
        <comment>PwdChangeNew</comment>
        <translation>Neues Passwort:</translation>
    </message>
    <message>
        <source>Repeat password:</source>
        <comment>PwdChangeRepeat</comment>
        <translation>Passwort wiederholen:</translation>
    </message>
    <message>
        <source>The two passwords are not the same. Please enter the new password twice.</source>
        <comment>PwdChangeMismatch</comment>
        <translation>Die beiden Passwörter stimmen nicht überein. Bitte geben Sie das neue Passwort zweimal ein.</translation>
    </message>
    <message>
        <source>Please enter a password.</source>
        <comment>PwdChangeEmpty</comment>
        <translation>Bitte geben Sie ein Passwort ein.</translation>
    </message>
    <message>
        <source>This password is already the password of another level. Please choose another one.</source>
        <comment>PwdChangeInUse</comment>
        <translation>Dieses Passwort ist bereits das Passwort einer anderen Stufe. Bitte wählen Sie ein anderes.</translation>
    </message>
    <message>
        <source>The passwords could not be saved in %s. The old passwords stay valid.</source>
        <comment>PwdChangeNotWritten</comment>
        <translation>Die Passwörter konnten nicht in %s gespeichert werden. Die alten Passwörter bleiben gültig.</translation>
    </message>
    <message>
        <source>The password of %s cannot be changed.</source>
        <comment>PwdChangeNotChangeable</comment>
        <translation>Das Passwort von %s kann nicht geändert werden.</translation>
    </message>
    <message>
        <source>The password of %s has been changed.</source>
        <comment>PwdChangeDone</comment>
        <translation>Das Passwort von %s wurde geändert.</translation>
    </message>
    <message>
        <source>Made with Qt (LGPL-3.0), SQLite (public domain), hidapi (BSD-3-Clause), libcurl (curl licence), libpq (PostgreSQL licence), zlib (zlib licence) and the Breeze icons (LGPL-3.0 or later).</source>
        <comment>AboutLicences</comment>
        <translation>Erstellt mit Qt (LGPL-3.0), SQLite (gemeinfrei), hidapi (BSD-3-Clause), libcurl (curl-Lizenz), libpq (PostgreSQL-Lizenz), zlib (zlib-Lizenz) und den Breeze-Symbolen (LGPL-3.0 oder neuer).</translation>
    </message>
    <message>
        <source>its active sheet is damaged: %s</source>
        <comment>SheetSheetDamaged</comment>
        <translation>Ihr aktives Blatt ist beschädigt: %s</translation>
    </message>
    <message>
        <source>its workbook part is damaged: %s</source>
        <comment>SheetWorkbookDamaged</comment>
        <translation>Ihr Arbeitsmappen-Teil ist beschädigt: %s</translation>
    </message>
    <message>
        <source>its active sheet holds no table of cells.</source>
        <comment>SheetNoCells</comment>
        <translation>Ihr aktives Blatt enthält keine Zellentabelle.</translation>
    </message>
    <message>
        <source>&amp;Save Database</source>
        <comment>ToolsSaveDatabase</comment>
        <translation>Datenbank &amp;sichern</translation>
    </message>
    <message>
        <source>S&amp;elect backup</source>
        <comment>ToolsSelectBackup</comment>
        <translation>Sicherung a&amp;uswählen</translation>
    </message>
    <message>
        <source>&amp;Restore Database</source>
        <comment>ToolsRestoreDatabase</comment>
        <translation>Datenbank &amp;wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Content of selected Database</source>
        <comment>ImportContentTitle</comment>
        <translation>I&amp;nhalt der ausgewählten Datenbank</translation>
    </message>
    <message>
        <source>SR Progra&amp;ms</source>
        <comment>ImportSRProgramsTitle</comment>
        <translation>SR-Progra&amp;mme</translation>
    </message>
    <message>
        <source>Client Pr&amp;ograms</source>
        <comment>CPTitleClientPrograms</comment>
        <translation>Pr&amp;ogramme des Klienten</translation>
    </message>
    <message>
        <source>Device &amp;content</source>
        <comment>CPTitleDeviceContent</comment>
        <translation>Progra&amp;mme auf dem Gerät</translation>
    </message>
    <message>
        <source>&quot;%s&quot; was sent to P %d.</source>
        <comment>CPTransferDoneFmt</comment>
        <translation>„%s“ wurde an P %d gesendet.</translation>
    </message>
    <message>
        <source>Give to client</source>
        <comment>AccCopyToClient</comment>
        <translation>Dem Klienten geben</translation>
    </message>
    <message>
        <source>New client</source>
        <comment>AccAddClient</comment>
        <translation>Neuer Klient</translation>
    </message>
    <message>
        <source>Delete client</source>
        <comment>AccDelClient</comment>
        <translation>Klient löschen</translation>
    </message>
    <message>
        <source>Delete client program</source>
        <comment>AccDelClientProg</comment>
        <translation>Klientenprogramm löschen</translation>
    </message>
    <message>
        <source>Excel export</source>
        <comment>AccExcel</comment>
        <translation>Excel-Export</translation>
    </message>
    <message>
        <source>Send to device</source>
        <comment>AccSendToDevice</comment>
        <translation>An das Gerät senden</translation>
    </message>
    <message>
        <source>Delete on device</source>
        <comment>AccDelOnDevice</comment>
        <translation>Auf dem Gerät löschen</translation>
    </message>
    <message>
        <source>Delete devices</source>
        <comment>AccDeleteDevices</comment>
        <translation>Geräte löschen</translation>
    </message>
    <message>
        <source>New program</source>
        <comment>AccNewProgram</comment>
        <translation>Neues Programm</translation>
    </message>
    <message>
        <source>Delete program</source>
        <comment>AccDelProgram</comment>
        <translation>Programm löschen</translation>
    </message>
    <message>
        <source>Delete CUSTOM programs</source>
        <comment>AccDelCustom</comment>
        <translation>CUSTOM-Programme löschen</translation>
    </message>
    <message>
        <source>Copy to CUSTOM</source>
        <comment>AccCopyToCustom</comment>
        <translation>In CUSTOM kopieren</translation>
    </message>
    <message>
        <source>Import program</source>
        <comment>AccImportProgram</comment>
        <translation>Programm importieren</translation>
    </message>
    <message>
        <source>Export program</source>
        <comment>AccExportProgram</comment>
        <translation>Programm exportieren</translation>
    </message>
    <message>
        <source>Configure</source>
        <comment>AccConfigure</comment>
        <translation>Konfigurieren</translation>
    </message>
    <message>
        <source>Configure in the full window</source>
        <comment>AccConfigureFull</comment>
        <translation>Im großen Fenster konfigurieren</translation>
    </message>
    <message>
        <source>Shows the days before the ones shown</source>
        <comment>AccPrevDaysDesc</comment>
        <translation>Zeigt die Tage vor den angezeigten</translation>
    </message>
    <message>
        <source>Shows the days after the ones shown</source>
        <comment>AccNextDaysDesc</comment>
        <translation>Zeigt die Tage nach den angezeigten</translation>
    </message>
    <message>
        <source>Choose database</source>
        <comment>AccChooseDatabase</comment>
        <translation>Datenbank wählen</translation>
    </message>
    <message>
        <source>Import</source>
        <comment>AccImportCustom</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Columns autocopy is on</source>
        <comment>AccAutoCopyOn</comment>
        <translation>Spalten automatisch kopieren ist an</translation>
    </message>
    <message>
        <source>Click to switch columns autocopy off</source>
        <comment>AccAutoCopyOnDesc</comment>
        <translation>Klicken, um das automatische Kopieren der Spalten auszuschalten</translation>
    </message>
    <message>
        <source>Columns autocopy is off</source>
        <comment>AccAutoCopyOff</comment>
        <translation>Spalten automatisch kopieren ist aus</translation>
    </message>
    <message>
        <source>Click to switch columns autocopy on</source>
        <comment>AccAutoCopyOffDesc</comment>
        <translation>Klicken, um das automatische Kopieren der Spalten einzuschalten</translation>
    </message>
    <message>
        <source>Closes the About window</source>
        <comment>AccAboutCloseDesc</comment>
        <translation>Schließt das Fenster „Über“</translation>
    </message>
    <message>
        <source>Download firmware</source>
        <comment>AccDownloadFirmware</comment>
        <translation>Firmware herunterladen</translation>
    </message>
    <message>
        <source>Download messages</source>
        <comment>AccFirmwareMessages</comment>
        <translation>Meldungen des Herunterladens</translation>
    </message>
    <message>
        <source>Database file to import</source>
        <comment>AccImportDatabaseFile</comment>
        <translation>Zu importierende Datenbankdatei</translation>
    </message>
    <message>
        <source>SR programs</source>
        <comment>AccSRPrograms</comment>
        <translation>SR-Programme</translation>
    </message>
    <message>
        <source>ER programs</source>
        <comment>AccERPrograms</comment>
        <translation>ER-Programme</translation>
    </message>
    <message>
        <source>CUSTOM programs</source>
        <comment>AccCustomPrograms</comment>
        <translation>CUSTOM-Programme</translation>
    </message>
    <message>
        <source>Client programs</source>
        <comment>AccClientPrograms</comment>
        <translation>Klientenprogramme</translation>
    </message>
    <message>
        <source>Programs on the device</source>
        <comment>AccDevicePrograms</comment>
        <translation>Programme auf dem Gerät</translation>
    </message>
    <message>
        <source>Sessions of the day</source>
        <comment>AccSessions</comment>
        <translation>Sitzungen des Tages</translation>
    </message>
    <message>
        <source>The day&apos;s sessions; a click on a cell edits it</source>
        <comment>AccDayGridDesc</comment>
        <translation>Die Sitzungen des Tages; ein Klick auf eine Zelle bearbeitet sie</translation>
    </message>
    <message>
        <source>Days of the program</source>
        <comment>AccFullDays</comment>
        <translation>Tage des Programms</translation>
    </message>
    <message>
        <source>Put %s source</source>
        <comment>AccSourceApplyFmt</comment>
        <translation>%s-Quelle einsetzen</translation>
    </message>
    <message>
        <source>%s sources</source>
        <comment>AccSourceListFmt</comment>
        <translation>%s-Quellen</translation>
    </message>
    <message>
        <source>The change was not saved: an earlier step of it failed.</source>
        <comment>DbCommitAfterError</comment>
        <translation>Die Änderung wurde nicht gespeichert: ein früherer Schritt davon ist fehlgeschlagen.</translation>
    </message>
</context>
</TS>
