#pragma once
// The dialogs of the running program behind the Programs page's dialog interface.

#include "ClientProgramsDialogs.h"

namespace velquin {

struct TAppContext;

class TBuiltInClientProgramsDialogs final : public TClientProgramsDialogs {
public:
    explicit TBuiltInClientProgramsDialogs(TAppContext& ctx) : FCtx(ctx) {}
    std::optional<TNewProgramAnswer> AskNewProgram(QWidget* parent, const QString& name, int number,
                                                   const QDate& date) override;
    std::optional<TNewClientAnswer> AskNewClient(QWidget* parent) override;

private:
    TAppContext& FCtx;
};

}  // namespace velquin
