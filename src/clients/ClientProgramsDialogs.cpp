/*
 * Connects the dialog interface to the application's own forms. Each method builds its form on the
 * stack with the shared context and runs it modally. An accepted form becomes an answer struct,
 * and any other result becomes nullopt.
 */
#include "ClientProgramsDialogs.h"

#include "ClientFrm.h"
#include "ClientProgramsBuiltInDialogs.h"
#include "NewProgFrm.h"

namespace velquin {

std::optional<TNewProgramAnswer> TBuiltInClientProgramsDialogs::AskNewProgram(QWidget* parent,
                                                                              const QString& name,
                                                                              int number,
                                                                              const QDate& date) {
    TNewProgForm form(FCtx, parent);
    form.SetProgramName(name);
    form.SetIdProgram(number);
    form.SetStartDate(date);
    // Any result other than Accepted, closing the window included, counts as cancel; the fields
    // are read only after acceptance.
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return TNewProgramAnswer{form.ProgramName(), form.StartDate()};
}

std::optional<TNewClientAnswer> TBuiltInClientProgramsDialogs::AskNewClient(QWidget* parent) {
    TClientForm form(FCtx, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return TNewClientAnswer{form.ClientName(), form.ClientFirstName(), form.StartDate(),
                            form.SelectedProgramID()};
}

}  // namespace velquin
