#include "PageWidgets.h"

#include <QLabel>
#include <QToolButton>
#include <QTreeView>

#include "PMData_u.h"
#include "ProgramListModel.h"
#include "ProgramTreeDelegate.h"

namespace velquin {

QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap,
                           const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(pixmap));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QLabel* TitleLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QTreeView* ProgramTree(QWidget* parent, const QString& name) {
    auto* t = new QTreeView(parent);
    t->setObjectName(name);
    t->setHeaderHidden(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setDragEnabled(true);
    t->setDragDropMode(QAbstractItemView::DragDrop);
    t->setDefaultDropAction(Qt::CopyAction);
    t->setUniformRowHeights(true);
    t->setExpandsOnDoubleClick(true);
    t->setItemDelegate(new TProgramTreeDelegate(t));
    return t;
}

void ProgramTreeExpanded(QTreeView* view, TProgramListModel* model, const QModelIndex& index) {
    if (model->Level(index) == TNodeLevel::Program) {
        TBusyCursor busy;
        const int days = model->rowCount(index);
        for (int d = 0; d < days; ++d) view->expand(model->index(d, 0, index));
    } else if (model->Level(index) == TNodeLevel::Day && !model->canFetchMore(index)) {
        model->LoadDaySlots(index);
    }
}

void InstallStandardReordering(TProgramListModel& list, std::function<TAccessLevel()> level,
                               TDataDef& dataDef, std::function<void(const QString&)> report) {
    TProgramListModel* sr = &list;
    sr->CanDropHandler = [sr, level](const TProgramDragData& d, const QModelIndex& t) {
        // Own program nodes onto a program node, from Level 3 up.
        return d.Source == sr->Identity() && !d.Nodes.empty() &&
               d.Nodes.front().Level == TNodeLevel::Program && t.isValid() &&
               sr->Level(t) == TNodeLevel::Program && level() >= LEVEL_3;
    };
    sr->DropHandler = [sr, &dataDef, report](const TProgramDragData& d, const QModelIndex& t,
                                             bool) {
        QList<int> ids;
        for (const TDraggedNode& n : d.Nodes)
            if (n.Level == TNodeLevel::Program) ids << n.ProgID;
        sr->MoveProgramsBefore(ids, sr->Info(t)->ProgInfo.ProgID);
        QString error;
        if (!SaveStandardSort(dataDef, sr->ProgramIDs(), &error) && report) report(error);
        return true;
    };
}

}  // namespace velquin
