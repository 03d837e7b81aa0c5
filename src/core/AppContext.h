#pragma once
// What the windows of the running program share: the folders, settings and process-wide
// values decided at start-up and the long-lived objects (database module, model lists,
// user session, device link). The application creates them in start-up order and hands
// this context to every page and dialog; nobody reaches for a global instead.

#include <QString>

#include "Folders.h"
#include "Settings.h"

namespace velquin {

class TMessageBoxes;
class TDataDef;
class TDBDataModule;
class TUserSession;
class THID_VelquinController;

struct TAppContext {
    TFolders Folders;
    TSettings Settings;
    TMessageBoxes* Boxes = nullptr;
    TDataDef* DataDef = nullptr;
    TDBDataModule* Db = nullptr;
    TUserSession* User = nullptr;
    /// The optional list-names library was loaded (widens some choices at Level 2).
    bool PMDataLoaded = false;
    /// Compare the device content with "Content.txt" on connection (command line).
    bool CheckContentFile = false;
    /// Owned by the main window; null until it exists.
    THID_VelquinController* Controller = nullptr;
};

}  // namespace velquin
