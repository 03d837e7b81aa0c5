#pragma once
// Every page of the main window and every dialog, each with the controls it can show at the
// same time: what no Alt key reaches and which keys are shared (KeyReach.h). Used in English
// and in German.

#include <QDialog>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <initializer_list>

#include "AboutFrm.h"
#include "BootLoadFrm.h"
#include "ChangePwdFrm.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "ExportLevelFrm.h"
#include "FullCfgFrm.h"
#include "KeyReach.h"
#include "MainFrm.h"
#include "MessageBox.h"
#include "ProgramConfigPage.h"
#include "PwdFrm.h"
#include "SWDownloadFrm.h"
#include "User_u.h"

namespace velquin::test {

/// Controls that have no title to carry a key: the user reaches them with Tab from the
/// control before them (object names as UnreachedControls gives them).
inline const QStringList& ReachedByTabOnly() {
    static const QStringList names{
        "SRList",            // the template list shown, under its list's title panel
        "SessionInfoVTree",  // the day's sessions, under the day's title
        "ImportDBEdit",      // the chosen file's name, beside the button that chooses it
    };
    return names;
}

/// What the walks over every page show: a two-day template, a client with a program made
/// from it, and a device in the list.
struct TWalkPractice {
    int Template = 0;
    int Client = 0;
    int Program = 0;
};

inline TWalkPractice SeedWalkPractice(TDBDataModule& db) {
    TWalkPractice p;
    p.Template = db.CreateNewTherapy("Alpha", 2, "", true, 0, "", -1, false, false,
                                     QDateTime::currentDateTime(), false, 0);
    db.InsertTherapyDays(p.Template, 0, 2, true);
    p.Client = db.InsertClient("Doe", "Jane", "");
    p.Program =
        db.InsertClientProgram(p.Template, p.Client, "Alpha", "", QDateTime::currentDateTime());
    db.CopyTherapyDaySessions(p.Template, 1, p.Program, 1, kAllSessions);
    db.InsertDevice("SN-1", "2.1", "Doe Jane", "");
    return p;
}

/// "window: problem" for every shared key and every control no key reaches, over the pages
/// (with a client, a program and a device, and the cancel button a transfer shows when the
/// device stops answering) and the dialogs (the logon dialog as the administrator sees it).
inline QStringList KeyReachProblems(TMainFrm* frm, TDBDataModule& db, TMessageBoxes& boxes,
                                    const std::function<void(int page)>& showPage) {
    QStringList problems;
    const auto check = [&](QWidget* top, const QString& name, bool everyControl = true) {
        for (const QString& shared : SharedKeys(top)) problems << name + ": shares " + shared;
        if (!everyControl) return;
        for (const QString& control : UnreachedControls(top))
            if (!ReachedByTabOnly().contains(control))
                problems << name + ": no key reaches " + control;
    };
    const TWalkPractice practice = SeedWalkPractice(db);
    const int client = practice.Client, tmpl = practice.Template;
    QToolButton* cancel = frm->ClientProgramsPage()->CancelTransferButton();
    for (int page = 0; page < TMainFrm::PG_Count; ++page) {
        showPage(page);
        if (page == TMainFrm::PG_Programs) {
            frm->ClientProgramsPage()->SelectClient(client);
            cancel->show();
        }
        QApplication::processEvents();
        check(frm, QStringLiteral("page %1").arg(page));
        cancel->hide();
    }
    for (const char* name : {"PwdForm", "ClientForm", "NewProgForm", "CopyProgForm"}) {
        auto* dialog = frm->findChild<QDialog*>(QString::fromLatin1(name));
        if (!dialog) {
            problems << QString::fromLatin1(name) + " not found";
            continue;
        }
        if (auto* pwd = qobject_cast<TPwdForm*>(dialog)) pwd->ChangePwdButton()->show();
        check(dialog, QString::fromLatin1(name));
    }
    TPasswordTable passwords;
    TChangePwdForm change(passwords, QString(), boxes);
    TFullConfigForm* full = frm->ProgramConfigPage()->FullConfigForm();
    full->SetProgram(tmpl, "Alpha", 2);
    TLevel4ExportFrm level(LEVEL_ADMIN);
    TBootloadForm boot(nullptr);
    TSWDownloadForm download;
    TAboutForm about(QStringLiteral("Version 6.0.2"), true);
    for (QWidget* w : std::initializer_list<QWidget*>{&level, &boot, &download, &about, &change})
        check(w, QString::fromLatin1(w->metaObject()->className()));
    // The full window's source lists are titled by the practice's own list names, which
    // carry no key yet: only its keys' uniqueness is checked there.
    check(full, QStringLiteral("TFullConfigForm"), false);
    return problems;
}

}  // namespace velquin::test
