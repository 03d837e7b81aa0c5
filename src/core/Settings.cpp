#include "Settings.h"

#include "IniFile.h"

namespace velquin {

TSettings TSettings::Read(const QString& iniPath) {
    TSettings s;
    TIniFile ini;
    if (!ini.Load(iniPath)) return s;
    s.AutomaticSWInstall = ini.BoolValue("Update", "AutomaticSWInstall", false);
    s.PMDataDllName = ini.Value("PMData-DLL", "Name");
    s.IgnoreVelquinDevice = ini.BoolValue("VelquinDev", "IgnoreVelquinDevice", false);
    s.DatabasePath = ini.Value("Database", "Path");
    return s;
}

}  // namespace velquin
