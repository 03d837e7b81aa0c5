#pragma once
// Pieces the pages are built from: picture buttons, bold titles, program list trees, the busy
// cursor, and the SR reordering every SR list shares.

#include <QApplication>
#include <QKeySequence>
#include <QString>
#include <QStyle>
#include <functional>

#include "User_u.h"

class QLabel;
class QModelIndex;
class QToolButton;
class QTreeView;
class QWidget;

namespace velquin {

class TDataDef;
class TProgramListModel;

/// Busy mouse cursor for the life of the object.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

/// A picture button of a page. Its picture and its key come from the pages' one table of
/// picture buttons, found by `name`; `pixmap` only stands for the picture of a button the
/// table does not know. The key (Alt and a letter, or another key where it fits) is added
/// to the hint.
QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap,
                           const QString& hint);
/// The key of a named picture button; empty when it has none.
QKeySequence PictureButtonKey(const char* name);
/// Gives a button made elsewhere its table picture, key and hint (as PictureButton does).
void DressPictureButton(QToolButton* button, const char* name, const QString& hint);
/// `text` as a button's or label's text whose key is Alt and `letter` (the first letter of
/// the text that equals it, whatever its case); the text reads the same. A text that marks
/// its own letter with "&" (a translation whose words lack `letter`) keeps that one.
QString WithMnemonic(const QString& text, QChar letter);
QLabel* TitleLabel(QWidget* parent, const char* name, const QString& text);
/// A program list tree: one column without header, single selection, drag source.
QTreeView* ProgramTree(QWidget* parent, const QString& name);

/// A program list tree's node was expanded: a program expands all its days; a day read before
/// is read again, as its sessions may have changed meanwhile.
void ProgramTreeExpanded(QTreeView* view, TProgramListModel* model, const QModelIndex& index);

/// SR reordering by drag and drop within one SR list, from Level 3 up: the dragged program
/// nodes move just before the program node they are dropped on, and the new order is written
/// to "StandardSort.txt". `report` shows a failure to write it.
void InstallStandardReordering(TProgramListModel& list, std::function<TAccessLevel()> level,
                               TDataDef& dataDef, std::function<void(const QString&)> report);

}  // namespace velquin
