// The Programs page's rules without the page: which drags the client programs tree takes and
// what an edit of the microphone column switches.
#include <gtest/gtest.h>

#include <QVariant>

#include "ClientProgramsRules.h"
#include "GridData.h"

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
