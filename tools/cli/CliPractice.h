#pragma once
// A practice opened by a command: its folders and database, with message boxes that become
// the command's one error line (the last text shown is kept; questions take their first
// button, as a script asking for a file means to have it).

#include <QString>
#include <memory>

#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"

namespace velquin::cli {

class TRecordingBoxes final : public TMessageBoxes {
public:
    QString LastText;
    MsgButton Show(MsgKind, const QString& text, unsigned buttons) override {
        LastText = text;
        return FirstButton(buttons);
    }
};

struct TPractice {
    TFolders Folders;
    TRecordingBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    explicit TPractice(const QString& dir) : Folders(TFolders::Resolve(dir)) {}
};

/// Opens the practice's database as the program's start-up does (creating a new one), or for
/// reading only; null after printing the error (its exit status in `status`).
std::unique_ptr<TPractice> OpenPractice(const QString& dir, bool readOnly, int& status);

}  // namespace velquin::cli
