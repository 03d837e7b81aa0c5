#pragma once
// The modal dialogs the Programs page opens, behind one small interface so that tests answer
// them like the message boxes: the add-new-client dialog and the associate-program dialog.

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace velquin {

/// What the associate-program dialog returns on OK.
struct TNewProgramAnswer {
    QString Name;  ///< not empty
    QDate StartDate;
};

/// What the add-new-client dialog returns on OK.
struct TNewClientAnswer {
    QString Name;
    QString FirstName;
    QDate StartDate;
    /// The program of the node selected in the dialog's SR list, else its ER list; -1 none.
    int ProgramID = -1;
};

class TClientProgramsDialogs {
public:
    virtual ~TClientProgramsDialogs() = default;
    /// Associate-program dialog preset with the template's name, the program number and the
    /// date; nullopt on cancel.
    virtual std::optional<TNewProgramAnswer> AskNewProgram(QWidget* parent, const QString& name,
                                                           int number, const QDate& date) = 0;
    /// Add-new-client dialog; nullopt on cancel.
    virtual std::optional<TNewClientAnswer> AskNewClient(QWidget* parent) = 0;
};

}  // namespace velquin
