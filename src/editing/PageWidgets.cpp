/*
 * Builds the pages' shared controls. Picture buttons are looked up by object name in one table
 * that gives each its picture and shortcut. PictureButton creates and sizes the button, and
 * DressPictureButton, also usable on buttons built elsewhere, applies the table's picture, key and
 * a tooltip that names the key. WithMnemonic marks an access key in a text, TitleLabel and
 * ProgramTree set up bold labels and program trees, and ProgramTreeExpanded reacts to an expanded
 * tree node. InstallStandardReordering gives a program list model the drop check and handler that
 * reorder its programs and save the order.
 */
#include "PageWidgets.h"

#include <QLabel>
#include <QToolButton>
#include <QTreeView>

#include "PMData_u.h"
#include "Pictures.h"
#include "ProgramListModel.h"
#include "ProgramTreeDelegate.h"
#include "Strings.h"

namespace velquin {

namespace {

/// Every picture button of the pages: its picture and its key. Keys are unique among the
/// controls a page shows at once (with the page buttons of the window: Alt+P, Alt+D, Alt+G,
/// Alt+T, Alt+B and Log On's Alt+L), so one press always reaches one button.
struct TPictureButtonEntry {
    // Matched against the button's object name with qstrcmp.
    const char* Name;
    TPicture Picture;
    QKeySequence::StandardKey Standard;  ///< QKeySequence::UnknownKey: use Key
    QKeyCombination Key;                 ///< Qt::Key_unknown: no key
};

// Some keys repeat (Alt+E, Alt+N, Alt+I, Alt+X), each time within a different page's section.
const TPictureButtonEntry kPictureButtons[] = {
    // Programs page.
    // The copy button's arrow points from the templates to the client: Alt+Right; Alt+C is
    // the device content's title.
    {"CopyBtn", TPicture::GiveToClient, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_Right},
    {"AddClientBtn", TPicture::AddClient, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_N},
    {"DelClientBtn", TPicture::DeleteClient, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_U},
    // Alt+O is the client programs' title.
    {"DelClientProgBtn", TPicture::Delete, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_Delete},
    {"ExcelBtn", TPicture::Spreadsheet, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_X},
    {"DownloadSpeedBtn1", TPicture::Transfer, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_E},
    {"DelProgOnDeviceSpeedBtn", TPicture::Delete, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_Z},
    // The session time buttons select their radio button, whose text carries the key.
    {"SessionTimeBtn", TPicture::SessionTime, QKeySequence::UnknownKey, Qt::Key_unknown},
    // Tools page.
    {"NewDBBtn", TPicture::CopyProgram, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_O},
    {"ImportCustomBtn", TPicture::Next, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_I},
    // Devices page.
    {"DeleteBtn", TPicture::Delete, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_E},
    // Program Configuration page.
    {"InsertProgBtn", TPicture::NewProgram, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_N},
    {"DelProgBtn", TPicture::Delete, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_E},
    {"DelCustomProgBtn", TPicture::Delete, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_M},
    {"CopyToCustomBtn", TPicture::CopyProgram, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_C},
    {"ImportProgBtn", TPicture::Import, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_I},
    {"ExportProgBtn", TPicture::Export, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_X},
    {"ConfigureBtn", TPicture::Configure, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_F},
    // Alt+W: the whole program in one window (Alt+U is the CUSTOM list's title).
    {"ConfigureFullBtn", TPicture::ConfigureFull, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_W},
    {"PrevDaysBtn", TPicture::Previous, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_PageUp},
    {"NextDaysBtn", TPicture::Next, QKeySequence::UnknownKey, Qt::ALT | Qt::Key_PageDown},
};

// Linear search; the first entry with the name wins, and an unknown name gives nullptr.
const TPictureButtonEntry* PictureButtonEntry(const char* name) {
    for (const TPictureButtonEntry& e : kPictureButtons)
        if (qstrcmp(e.Name, name) == 0) return &e;
    return nullptr;
}

/// The picture standing for a style pixmap, for buttons the table does not know.
TPicture PictureForPixmap(QStyle::StandardPixmap pixmap) {
    // Used only for names missing from the table; any pixmap not listed falls back to the delete
    // picture.
    switch (pixmap) {
        case QStyle::SP_FileDialogNewFolder:
            return TPicture::NewProgram;
        case QStyle::SP_FileDialogContentsView:
            return TPicture::CopyProgram;
        case QStyle::SP_DialogOpenButton:
            return TPicture::Import;
        case QStyle::SP_DialogSaveButton:
            return TPicture::Export;
        case QStyle::SP_ArrowBack:
        case QStyle::SP_ArrowLeft:
            return TPicture::Previous;
        case QStyle::SP_ArrowForward:
        case QStyle::SP_ArrowRight:
            return TPicture::Next;
        case QStyle::SP_TitleBarMaxButton:
            return TPicture::ConfigureFull;
        case QStyle::SP_DialogCloseButton:
            return TPicture::Close;
        case QStyle::SP_MediaPlay:
            return TPicture::SessionTime;
        case QStyle::SP_FileDialogDetailedView:
            return TPicture::Spreadsheet;
        case QStyle::SP_ArrowDown:
            return TPicture::Transfer;
        default:
            return TPicture::Delete;
    }
}

}  // namespace

QKeySequence PictureButtonKey(const char* name) {
    const TPictureButtonEntry* e = PictureButtonEntry(name);
    if (!e) return {};
    // A standard key wins over Key. CopyBtn has no standard key and yields Alt+Right, while
    // SessionTimeBtn's Key_unknown yields an empty sequence.
    if (e->Standard != QKeySequence::UnknownKey) return QKeySequence(e->Standard);
    return e->Key.key() != Qt::Key_unknown ? QKeySequence(e->Key) : QKeySequence();
}

void DressPictureButton(QToolButton* b, const char* name, const QString& hint) {
    // A name outside the table leaves the button's current icon.
    if (const TPictureButtonEntry* entry = PictureButtonEntry(name))
        b->setIcon(Picture(entry->Picture));
    const QKeySequence key = PictureButtonKey(name);
    // Without a key, the hint alone is the tooltip and no shortcut is set.
    if (key.isEmpty()) {
        b->setToolTip(hint);
        return;
    }
    b->setShortcut(key);
    const QString keyText = key.toString(QKeySequence::NativeText);
    // With an empty hint, the key's native text alone is the tooltip.
    b->setToolTip(hint.isEmpty() ? keyText : StrF(S::HintWithKeyFmt, {hint, keyText}));
}

QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap,
                           const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // The pixmap's picture is set first and is replaced by DressPictureButton for names the table
    // knows, so the pixmap matters only for the others.
    b->setIcon(Picture(PictureForPixmap(pixmap)));
    b->setIconSize(QSize(24, 24));
    DressPictureButton(b, name, hint);
    b->setAutoRaise(true);
    return b;
}

QString WithMnemonic(const QString& text, QChar letter) {
    // A translation whose words lack the letter marks a letter of its own ("&Geräte").
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return text;
        ++i;
    }
    QString out = text;
    // Every ampersand is doubled so none turns into an access key.
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (int i = 0; i < out.size(); ++i) {
        if (out[i] == QLatin1Char('&')) {
            ++i;  // an escaped ampersand
            continue;
        }
        // The first character equal to letter, ignoring case, gets the '&': "Close" with 'c'
        // becomes "&Close", and a text without such a character gets no key.
        if (out[i].toCaseFolded() == letter.toCaseFolded()) {
            out.insert(i, QLatin1Char('&'));
            break;
        }
    }
    return out;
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
        // The busy cursor is restored when this branch ends, after every day has been expanded.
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
    // Only the first dragged node's level is checked. The target must be a program node of the
    // same list, and the level function is asked on each check.
    sr->CanDropHandler = [sr, level](const TProgramDragData& d, const QModelIndex& t) {
        // Own program nodes onto a program node, from Level 3 up.
        return d.Source == sr->Identity() && !d.Nodes.empty() &&
               d.Nodes.front().Level == TNodeLevel::Program && t.isValid() &&
               sr->Level(t) == TNodeLevel::Program && level() >= LEVEL_3;
    };
    // The handler holds dataDef by reference, so dataDef must outlive the list's use of the
    // handler.
    sr->DropHandler = [sr, &dataDef, report](const TProgramDragData& d, const QModelIndex& t,
                                             bool) {
        QList<int> ids;
        for (const TDraggedNode& n : d.Nodes)
            if (n.Level == TNodeLevel::Program) ids << n.ProgID;
        sr->MoveProgramsBefore(ids, sr->Info(t)->ProgInfo.ProgID);
        QString error;
        // The new order is written after the move; a failed write goes to report when one is
        // given, and the drop still counts as done.
        if (!SaveStandardSort(dataDef, sr->ProgramIDs(), &error) && report) report(error);
        return true;
    };
}

}  // namespace velquin
