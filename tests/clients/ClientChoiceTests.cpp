// The client choice of the Programs page under a user's keys on a real X server: typing any
// part of a name or first name lists the matching clients in the list's order, whatever the
// letter case and accents; Down and Return pick one and list its programs; typed text that
// picked nothing never changes the client.

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ClientChoice.h"
#include "GridInput.h"
#include "PageFixture.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// Waits for what a real event loop brings about (the window manager, the popup).
bool Eventually(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 3000);
}

TEST(ClientSearchKey, FoldsCaseAndAccents) {
    const struct {
        QString Typed, Key;
    } cases[] = {
        {"MÜLLER Jörg", "muller jorg"},
        {QString::fromUtf8("E\u0301mile"), "emile"},  // the accent typed as its own mark
        {"Øster Łucja", "oster lucja"},
        {"Straße", "strasse"},
        {"Ça Œuvre", "ca oeuvre"},
        {"Dvořák Ἀθηνᾶ", "dvorak αθηνα"},
        {"O'Brien-Smith 2", "o'brien-smith 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClientSearchKey(c.Typed), c.Key) << c.Typed.toStdString();
}

class ClientChoice : public PageTest {
protected:
    int Jorg = -1, Hans = -1, Anna = -1;

    void SetUp() override {
        PageTest::SetUp();
        Anna = Db.InsertClient("Zorn", "Anna", "");
        Jorg = Db.InsertClient("Müller", "Jörg", "");
        Hans = Db.InsertClient("Muller", "Hans", "");
        Db.InsertClient("Abel", "Émile", "");
        Db.InsertClient("Berg", "Mulan", "");
        ClientProgram(Jorg, "Morning calm", 2);
        OpenPage();
        ShowActive(Page.get());
        Choice()->setFocus();
        ASSERT_TRUE(Eventually([&] { return Choice()->hasFocus(); }));
    }

    TClientChoice* Choice() { return Page->ClientChoice(); }
    QAbstractItemView* Popup() { return Choice()->MatchCompleter()->popup(); }

    /// A key where a real one goes: the match list while it is open, else the focus.
    static void Key(Qt::Key key) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    static void Type(const QString& text) {
        for (const QChar c : text) {
            QWidget* target = QApplication::activePopupWidget();
            if (!target) target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClicks(target, QString(c));
        }
    }

    QStringList Matches() {
        QStringList out;
        for (int r = 0; r < Choice()->Matches()->rowCount(); ++r)
            out << Choice()->Matches()->index(r, 0).data().toString();
        return out;
    }
};

TEST_F(ClientChoice, ListsEveryClientByFullNameInTheQueryOrder) {
    QStringList shown;
    for (int r = 0; r < Choice()->count(); ++r) shown << Choice()->itemText(r);
    QStringList expected;
    for (const auto& c : Db.PatientNames()) expected << c.FullName;
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(shown.contains("Müller Jörg"));
    EXPECT_EQ(Page->CurrentClientID(), -1);
    EXPECT_EQ(Choice()->currentText(), "");
}

TEST_F(ClientChoice, TypingListsMatchesAndTheKeyboardPicksOne) {
    // "mul" is in two names and one first name, with and without accents.
    Type("mul");
    ASSERT_TRUE(Eventually([&] { return Popup()->isVisible(); }));
    EXPECT_EQ(Matches(), (QStringList{"Berg Mulan", "Muller Hans", "Müller Jörg"}));
    Type("ler j");
    EXPECT_EQ(Matches(), QStringList{"Müller Jörg"});
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return Page->CurrentClientID() == Jorg; }));
    EXPECT_EQ(Choice()->currentText(), "Müller Jörg");
    EXPECT_FALSE(Popup()->isVisible());
    ASSERT_EQ(Page->ClientProgramsModel()->rowCount(), 1);
    EXPECT_EQ(Page->ClientProgramsModel()->index(0, 0).data().toString(), "01 - Morning calm");
}

TEST_F(ClientChoice, AccentsAndCaseDoNotMatter) {
    const struct {
        QString Typed;
        QStringList Matches;
    } cases[] = {
        {"JÖRG", {"Müller Jörg"}},
        {"jorg", {"Müller Jörg"}},
        {"emile", {"Abel Émile"}},
        {"ÉMI", {"Abel Émile"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        Choice()->lineEdit()->selectAll();
        Key(Qt::Key_Backspace);
        Type(c.Typed);
        EXPECT_EQ(Matches(), c.Matches) << c.Typed.toStdString();
    }
}

TEST_F(ClientChoice, TextThatPickedNothingLeavesTheClient) {
    Page->SelectClient(Hans);
    ASSERT_EQ(Choice()->currentText(), "Muller Hans");
    Choice()->lineEdit()->selectAll();
    Type("zorn");
    ASSERT_TRUE(Eventually([&] { return Popup()->isVisible(); }));
    // Escape closes the list, a second one gives the field back to the chosen client.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Eventually([&] { return !Popup()->isVisible(); }));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page->CurrentClientID(), Hans);
    EXPECT_EQ(Choice()->currentText(), "Muller Hans");

    // Leaving the field with typed text shows the chosen client again.
    Choice()->lineEdit()->selectAll();
    Type("berg");
    ASSERT_TRUE(Eventually([&] { return Popup()->isVisible(); }));
    Key(Qt::Key_Escape);
    QWidget* tree = Page->findChild<QWidget*>("ClientProgsTree");
    tree->setFocus();
    ASSERT_TRUE(Eventually([&] { return tree->hasFocus(); }));
    EXPECT_EQ(Page->CurrentClientID(), Hans);
    EXPECT_EQ(Choice()->currentText(), "Muller Hans");
}

TEST_F(ClientChoice, NewClientIsChosenAndFoundAfterTheListChanged) {
    Dialogs.Clients.push_back(TNewClientAnswer{"Ångström", "Åsa", QDate(2026, 5, 1), -1});
    QTest::mouseClick(Find<QToolButton>("AddClientBtn"), Qt::LeftButton);
    const int asa = Page->CurrentClientID();
    ASSERT_GE(asa, 0);
    EXPECT_EQ(Choice()->currentText(), "Ångström Åsa");
    Page->SelectClient(-1);
    Choice()->setFocus();
    Type("angst");
    EXPECT_EQ(Matches(), QStringList{"Ångström Åsa"});
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return Page->CurrentClientID() == asa; }));
}

/// The arrow keys choose a day of a client program as a click does: the session grid shows the
/// day and its title names it. Leaving the page takes grid and title away together.
TEST_F(ClientChoice, ArrowKeysShowTheChosenDayAsAClickDoes) {
    Type("jorg");
    ASSERT_TRUE(Eventually([&] { return Popup()->isVisible(); }));
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return Page->CurrentClientID() == Jorg; }));

    auto* tree = Find<QTreeView>("ClientProgsTree");
    auto* title = Find<QLabel>("ProgDayTitleLabel");
    const QString before = title->text();
    tree->setFocus();
    ASSERT_TRUE(Eventually([&] { return tree->hasFocus(); }));
    Key(Qt::Key_Down);  // the program
    Key(Qt::Key_Right);  // opened
    Key(Qt::Key_Down);  // its day 1
    ASSERT_TRUE(Eventually([&] { return Page->SessionInfoModel()->rowCount() > 0; }));
    EXPECT_NE(title->text(), before);
    EXPECT_TRUE(title->text().contains("Morning calm")) << title->text().toStdString();
    Key(Qt::Key_Down);  // day 2
    ASSERT_TRUE(Eventually([&] { return title->text().contains('2'); }));

    // Shown again after another page: no client, an empty grid and no old day title.
    Page->PageShown();
    EXPECT_EQ(Page->SessionInfoModel()->rowCount(), 0);
    EXPECT_EQ(title->text(), before);
}

}  // namespace
