// The Programs page's rules without the page: which drags the client programs tree takes,
// what an edit of the microphone column switches, and what giving a template to a client stores.
#include <gtest/gtest.h>

#include <QVariant>

#include "ClientProgramsRules.h"
#include "DBData.h"
#include "Data_def.h"
#include "GridData.h"
#include "MessageBox.h"
#include "TempDir.h"

using namespace velquin;

namespace {

TProgramDragData Drag(TProgramListKind kind, std::initializer_list<TNodeLevel> levels) {
    TProgramDragData d;
    d.SourceKind = kind;
    for (TNodeLevel l : levels) d.Nodes.push_back({l, 7, 1, 0, false, 3, QStringLiteral("P")});
    return d;
}

}  // namespace

TEST(ClientProgramsRules, WhatTheClientTreeTakes) {
    using K = TProgramListKind;
    using L = TNodeLevel;
    TClientProgramsListInfo clientProgram, templ;
    templ.ProgInfo.Template = true;
    const struct {
        TProgramDragData data;
        bool clientChosen, fromList, fromTree;
        TAccessLevel level;
        const TClientProgramsListInfo* target;
        bool takes;
    } cases[] = {
        // Template programs, at any level and anywhere, once a client is chosen.
        {Drag(K::SR, {L::Program}), true, true, false, LEVEL_1, nullptr, true},
        {Drag(K::ER, {L::Program}), false, true, false, LEVEL_4, nullptr, false},
        {Drag(K::CUSTOM, {L::Day}), true, true, false, LEVEL_4, &clientProgram, false},
        {Drag(K::SR, {}), true, true, false, LEVEL_4, &clientProgram, false},
        // A drag from somewhere else.
        {Drag(K::SR, {L::Program}), true, false, false, LEVEL_4, &clientProgram, false},
        // The client's days onto a client program, from Level 3 up.
        {Drag(K::Client, {L::Day, L::Day}), true, true, true, LEVEL_3, &clientProgram, true},
        {Drag(K::Client, {L::Day}), true, true, true, LEVEL_2, &clientProgram, false},
        {Drag(K::Client, {L::Day}), true, true, true, LEVEL_4, nullptr, false},
        {Drag(K::Client, {L::Day}), true, true, true, LEVEL_4, &templ, false},
        {Drag(K::Client, {L::Day, L::Program}), true, true, true, LEVEL_4, &clientProgram, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(
            ClientTreeTakesDrop(c.data, c.clientChosen, c.fromList, c.fromTree, c.level, c.target),
            c.takes)
            << "case " << i;
        ++i;
    }
    EXPECT_TRUE(IsTemplateProgramDrag(Drag(K::ER, {L::Program})));
    EXPECT_FALSE(IsTemplateProgramDrag(Drag(K::Client, {L::Program})));
    EXPECT_FALSE(IsTemplateProgramDrag(Drag(K::SR, {L::Day})));
    EXPECT_FALSE(IsTemplateProgramDrag(std::nullopt));
}

TEST(ClientProgramsRules, AnEditOfTheMicrophoneColumnSwitchesTheMicrophone) {
    EXPECT_EQ(MicOnAfterEdit(COL_MIC, QStringLiteral("0")), std::optional<bool>(false));
    EXPECT_EQ(MicOnAfterEdit(COL_MIC, QStringLiteral(" 1 ")), std::optional<bool>(true));
    for (const QString& v :
         {QStringLiteral("-1"), QString::number(MIC_VALUE_COUNT), QStringLiteral("ten"), QString()})
        EXPECT_EQ(MicOnAfterEdit(COL_MIC, v), std::nullopt) << v.toStdString();
    EXPECT_EQ(MicOnAfterEdit(COL_BAL, QStringLiteral("1")), std::nullopt);
    EXPECT_FALSE(ThirtyMinutesOffered(LEVEL_2, false));
    EXPECT_TRUE(ThirtyMinutesOffered(LEVEL_2, true));
    EXPECT_FALSE(ThirtyMinutesOffered(LEVEL_1, true));
    EXPECT_TRUE(ThirtyMinutesOffered(LEVEL_3, false));
}

// A template given to a client from a list that shows fewer days than the template holds now
// (another workstation added one since the list was read): the client's program gets every
// stored day, as many as its day count says.
TEST(ClientProgramsStore, AClientProgramGetsTheTemplatesStoredDays) {
    velquin::test::TempDir dir;
    TFolders folders{dir.Path(), dir.Path()};
    TScriptedMessageBoxes boxes;
    TDataDef dataDef;
    TDBDataModule db(folders, boxes, dataDef);
    ASSERT_TRUE(db.DataModuleCreate());
    const int tpl = db.CreateNewTherapy("Weeks", 2, "", true, 0, "", -1, false, false,
                                        QDateTime::currentDateTime(), true, 0);
    db.InsertTherapyDays(tpl, 0, 2, true);
    const int client = db.InsertClient("Rossi", "Anna", "");
    // The other workstation's third day.
    db.InsertTherapyDays(tpl, 2, 3, true);
    db.UpdateTherapyDayCount(tpl);

    TClientProgramsStore(db).CreateClientProgram(client, tpl, 2, "Anna weeks", "Rossi Anna",
                                                 QDateTime::currentDateTime());
    const auto programs = db.ClientPrograms(client);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].DayCount, 3);
    EXPECT_EQ(db.ProgramSessions(programs[0].ID).size(), 12u);
}
