#pragma once
// A practice of its own for a window test: a fresh folder (also the working folder), its
// database module with scripted boxes, and the context the pages share, wired together. The
// database is opened by the test (where it can assert on it).

#include "AppContext.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "TempDir.h"
#include "User_u.h"

namespace velquin::test {

struct TPracticeContext {
    TempDir Dir;
    TFolders Folders{Dir.Path(), Dir.Path()};
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TUserSession User;
    TAppContext Ctx;

    TPracticeContext() {
        Ctx.Folders = Folders;
        Ctx.Boxes = &Boxes;
        Ctx.DataDef = &DataDef;
        Ctx.Db = &Db;
        Ctx.User = &User;
    }
};

}  // namespace velquin::test
