// The keys of every page and dialog in English: every control is reached by an Alt key (or
// has no title to carry one and is reached by Tab), and no key reaches two controls shown at
// the same time.
#include "GuiTestSupport.h"
#include "KeyReachWalk.h"

using namespace velquin;
using namespace velquin::test;

namespace {

class KeyReach : public ShellTest {};

TEST_F(KeyReach, EveryControlHasItsOwnKeyOnEveryPageAndDialog) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    const QStringList problems =
        KeyReachProblems(frm, Db(), Boxes, [frm](int page) { ClickPage(frm, page); });
    EXPECT_EQ(problems.join("\n").toStdString(), "");
}

}  // namespace
