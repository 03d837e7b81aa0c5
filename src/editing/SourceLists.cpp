#include "SourceLists.h"

#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Ansi.h"
#include "AppContext.h"
#include "DistinctElide.h"
#include "HID_USBVelquin.h"
#include "PMData_u.h"
#include "PageWidgets.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {

namespace {

constexpr int kIndex(TSourceCategory c) {
    return static_cast<int>(c);
}

/// A source file name is short; anything longer in a drag is no source.
constexpr qsizetype kMaxFNameLength = 255;

/// Column width divisors in pixels: the page's lists are narrower than the full window's.
constexpr int kPageColumnWidth = 50;
constexpr int kFullWindowColumnWidth = 70;

/// The notifications of one rewrite of the device content file are taken together.
constexpr int kRefillDelayMs = 100;

struct TListLook {
    TSourceCategory Category;
    const char* ListName;
    const char* LabelName;
    const char* ButtonName;
    QColor Colour;
};

/// The lists from top to bottom, each with its names and the colour of its label and items.
const std::array<TListLook, SOURCE_LIST_COUNT> kLooks = {{
    {TSourceCategory::MU, "MuListbox", "MULabel", "MuBtn", QColor(0, 114, 206)},
    {TSourceCategory::ACTIVES, "BPListBox", "BPLabel", "BPBtn", QColor(129, 178, 62)},
    {TSourceCategory::GM, "GMListBox", "GMLabel", "GMBtn", QColor(213, 120, 39)},
    {TSourceCategory::VL, "VLListBox", "VLLabel", "VLBtn", QColor(109, 110, 115)},
    {TSourceCategory::EXT, "ExtListBox", "ExtLabel", "ExtBtn", QColor(107, 164, 213)},
}};

void SetColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

}  // namespace

// ---- Drag data --------------------------------------------------------------------------

QMimeData* SourceMimeData(const QString& fname) {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(SOURCE_FNAME_MIME_TYPE), fname.toUtf8());
    return mime;
}

QString SourceFNameFromMime(const QMimeData* mime) {
    const QString type = QString::fromLatin1(SOURCE_FNAME_MIME_TYPE);
    if (!mime || !mime->hasFormat(type)) return {};
    // Another program may offer data of this type too: it becomes a session's source only
    // when it can be a file name.
    const QByteArray bytes = mime->data(type);
    if (bytes.isEmpty() || bytes.size() > 4 * kMaxFNameLength) return {};
    const QString fname = QString::fromUtf8(bytes);
    if (fname.size() > kMaxFNameLength) return {};
    for (const QChar c : fname)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter)
            return {};
    return fname;
}

// ---- Rules without widgets ----------------------------------------------------------------

TSourcePlacement PlaceSources(const TDataDef& data, const QStringList& contentLines,
                              const QStringList& deviceLines) {
    TSourcePlacement placement;
    std::array<QSet<QString>, SOURCE_LIST_COUNT> shown;
    auto place = [&](const QString& line, bool fromDevice) {
        // Surrounding blanks are no part of a file name; a blank line names no source.
        const QString fname = line.trimmed().toUpper();
        if (fname.isEmpty()) return;
        const TSourceCategory category = SourceCategory(data, fname);
        if (category == TSourceCategory::None) return;
        const int i = kIndex(category);
        const QString display = SourceDisplayName(fname);
        // The device's own copy of a source the practice lists already is not offered twice.
        if (fromDevice && shown[i].contains(display)) return;
        shown[i].insert(display);
        placement[i].push_back({display, fname});
    };
    for (const QString& line : contentLines) place(line, false);
    for (const QString& line : deviceLines) place(line, true);
    for (auto& items : placement)
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.DisplayName.compare(b.DisplayName, Qt::CaseInsensitive) < 0;
        });
    return placement;
}

bool SourceListVisible(TSourceCategory list, TAccessLevel level) {
    switch (list) {
        case TSourceCategory::ACTIVES:
            return level >= LEVEL_2;
        case TSourceCategory::None:
            return false;
        default:
            return level >= LEVEL_3;
    }
}

TSourceListPressAction SourceListPressAction(TSourceListsPlace place, TSourceCategory list,
                                             Qt::MouseButton button) {
    if (place == TSourceListsPlace::ConfigPage || list != TSourceCategory::ACTIVES)
        return TSourceListPressAction::ForgetFocusGrid;
    return button == Qt::RightButton ? TSourceListPressAction::ClearGridSelections
                                     : TSourceListPressAction::None;
}

std::optional<QStringList> ReadContentFileLines(const QString& path, TFileCheck* check) {
    // Only a regular file of bounded size: a FIFO would hold the program up waiting for a
    // writer, a device node or a huge file would never end.
    const TFileContent content = ReadRegularFile(path, MAX_CONTENT_FILE_BYTES);
    if (check) *check = content.Check;
    if (!content.Ok()) return std::nullopt;
    const QByteArray& bytes = content.Data;
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && bytes[i] != '\r' && bytes[i] != '\n') continue;
        if (i < n || start < n) lines << FromAnsi(bytes.mid(start, i - start));
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

// ---- One list ---------------------------------------------------------------------------

TSourceListBox::TSourceListBox(int columnWidthDivisor, QWidget* parent)
    : QListWidget(parent), FDivisor(std::max(1, columnWidthDivisor)) {
    setFlow(QListView::TopToBottom);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // The columns are narrow and the names of one list differ in their last characters.
    setItemDelegate(new TDistinctElideDelegate(this));
    UpdateColumns();
}

QStringList TSourceListBox::mimeTypes() const {
    return {QString::fromLatin1(SOURCE_FNAME_MIME_TYPE)};
}

QMimeData* TSourceListBox::mimeData(const QList<QListWidgetItem*>& items) const {
    if (items.isEmpty() || !items.first()) return nullptr;
    return SourceMimeData(items.first()->data(Qt::UserRole).toString());
}

Qt::DropActions TSourceListBox::supportedDropActions() const {
    return Qt::CopyAction;
}

void TSourceListBox::startDrag(Qt::DropActions) {
    // Always a copy: a target answering with a move must not take the item out of the list.
    QListWidgetItem* item = currentItem();
    if (!item) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TSourceListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    emit OnMouseDown(event->button());
}

void TSourceListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    UpdateColumns();
}

void TSourceListBox::UpdateColumns() {
    FColumns = width() / FDivisor;
    // Below one column's width the list is one column that scrolls down; otherwise the items
    // run down the columns and the list scrolls sideways.
    setWrapping(FColumns > 0);
    const int cellWidth = std::max(1, viewport()->width() / std::max(1, FColumns));
    setGridSize(QSize(cellWidth, fontMetrics().height() + 2));
}

// ---- The five lists -----------------------------------------------------------------------

TSourceLists::TSourceLists(TSourceListsPlace place, TAppContext& ctx, QWidget* parent)
    : QWidget(parent), FPlace(place), FCtx(ctx) {
    setObjectName(QStringLiteral("SourceLists"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const int divisor =
        place == TSourceListsPlace::ConfigPage ? kPageColumnWidth : kFullWindowColumnWidth;
    for (const TListLook& look : kLooks) {
        TListControls& c = FLists[kIndex(look.Category)];
        c.Label = TitleLabel(this, look.LabelName, QString());
        SetColour(c.Label, QPalette::WindowText, look.Colour);
        c.Button = PictureButton(this, look.ButtonName, QStyle::SP_ArrowBack, Str(S::SLApplyHint));
        c.Button->setIconSize(QSize(16, 16));
        c.Button->setCursor(Qt::PointingHandCursor);
        c.List = new TSourceListBox(divisor, this);
        c.List->setObjectName(QString::fromLatin1(look.ListName));
        SetColour(c.List, QPalette::Text, look.Colour);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->addWidget(c.Label);
        header->addStretch(1);
        header->addWidget(c.Button);
        layout->addLayout(header);
        // Equal shares of the height: a list left alone takes all of it.
        layout->addWidget(c.List, 1);

        const TSourceCategory category = look.Category;
        connect(c.Button, &QToolButton::clicked, this, [this, category] {
            emit OnSourceButtonClick(category);
            const QString fname = CurrentFName(category);
            if (!fname.isEmpty()) emit OnApplySource(fname);
        });
        connect(
            c.List, &TSourceListBox::OnMouseDown, this,
            [this, category](Qt::MouseButton button) { emit OnListMouseDown(category, button); });
    }

    FRefillTimer.setSingleShot(true);
    FRefillTimer.setInterval(kRefillDelayMs);
    connect(&FRefillTimer, &QTimer::timeout, this, &TSourceLists::DeviceFileTouched);
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { FRefillTimer.start(); });
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { FRefillTimer.start(); });

    ApplyAccessLevel(FCtx.User ? FCtx.User->CurrentAccessLevel : LEVEL_4);
}

TSourceListBox* TSourceLists::List(TSourceCategory list) const {
    return list == TSourceCategory::None ? nullptr : FLists[kIndex(list)].List;
}

QLabel* TSourceLists::Label(TSourceCategory list) const {
    return list == TSourceCategory::None ? nullptr : FLists[kIndex(list)].Label;
}

QToolButton* TSourceLists::Button(TSourceCategory list) const {
    return list == TSourceCategory::None ? nullptr : FLists[kIndex(list)].Button;
}

QString TSourceLists::CurrentFName(TSourceCategory list) const {
    const TSourceListBox* box = List(list);
    const QListWidgetItem* item = box ? box->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool TSourceLists::IsOwnList(const QObject* source) const {
    if (!source) return false;
    return std::any_of(FLists.begin(), FLists.end(),
                       [source](const TListControls& c) { return c.List == source; });
}

void TSourceLists::UpdateTitles() {
    if (!FCtx.DataDef) return;
    for (int i = 0; i < SOURCE_LIST_COUNT; ++i) {
        const QString& title = FCtx.DataDef->SourceListTitles[i];
        FLists[i].Label->setText(title);
        // The list and its picture button are known by the list's title.
        FLists[i].List->setAccessibleName(StrF(S::AccSourceListFmt, {title}));
        FLists[i].Button->setAccessibleName(StrF(S::AccSourceApplyFmt, {title}));
        FLists[i].Button->setAccessibleDescription(Str(S::SLApplyHint));
    }
}

void TSourceLists::ApplyAccessLevel(TAccessLevel level) {
    UpdateTitles();
    // Hidden lists give up their share of the height, so ACTIVES alone (Level 2) fills the
    // panel and all five share it from Level 3.
    for (int i = 0; i < SOURCE_LIST_COUNT; ++i) {
        const bool visible = SourceListVisible(static_cast<TSourceCategory>(i), level);
        FLists[i].Label->setHidden(!visible);
        FLists[i].Button->setHidden(!visible);
        FLists[i].List->setHidden(!visible);
    }
}

void TSourceLists::ShowItems(const TSourcePlacement& placement, bool keepCurrent) {
    for (int i = 0; i < SOURCE_LIST_COUNT; ++i) {
        TSourceListBox* box = FLists[i].List;
        const QString current =
            keepCurrent ? CurrentFName(static_cast<TSourceCategory>(i)) : QString();
        const int scroll = box->horizontalScrollBar()->value();
        box->clear();
        for (const TSourceItem& source : placement[i]) {
            auto* item = new QListWidgetItem(source.DisplayName, box);
            item->setData(Qt::UserRole, source.FName);
            if (!current.isEmpty() && !box->currentItem() && source.FName == current)
                box->setCurrentItem(item);
        }
        if (keepCurrent) box->horizontalScrollBar()->setValue(scroll);
    }
}

void TSourceLists::Fill(const QStringList& contentLines, const QStringList& deviceLines) {
    FFilledFromFiles = false;
    FContentPath.clear();
    FDevicePath.clear();
    FDeviceLines.reset();
    WatchDeviceFile();
    if (!FCtx.DataDef) return;
    ShowItems(PlaceSources(*FCtx.DataDef, contentLines, deviceLines), false);
}

namespace {

/// The content file of the device the link has identified; empty when it knows none.
QString ConnectedDeviceContentPath(const TAppContext& ctx) {
    if (!ctx.Controller || ctx.Controller->ConnectedDeviceID().isEmpty()) return {};
    return ctx.Folders.InWorkingDir(
        THID_VelquinController::DeviceContentFileName(ctx.Controller->ConnectedDeviceID()));
}

}  // namespace

QStringList TSourceLists::FillFromFiles() {
    return FillFromPaths(FCtx.Folders.InWorkingDir(QString::fromLatin1(CONTENT_TXT_FILE)),
                         ConnectedDeviceContentPath(FCtx));
}

QStringList TSourceLists::FillFromPaths(const QString& contentPath,
                                        const QString& deviceContentPath) {
    FFilledFromFiles = true;
    FContentPath = contentPath;
    FDevicePath = deviceContentPath;
    return Reload(false);
}

void TSourceLists::DeviceContentChanged() {
    if (!FFilledFromFiles) return;
    // A device that is gone takes nothing out of the lists: they keep what its file held.
    const QString path = ConnectedDeviceContentPath(FCtx);
    if (!path.isEmpty()) FDevicePath = path;
    Reload(true);
}

QStringList TSourceLists::Reload(bool keepCurrent) {
    QStringList unreadable;
    auto read = [&unreadable](const QString& path) -> std::optional<QStringList> {
        if (path.isEmpty()) return std::nullopt;
        TFileCheck check = TFileCheck::Ok;
        std::optional<QStringList> lines = ReadContentFileLines(path, &check);
        // A missing file is no failure: it simply adds no sources.
        if (!lines && check != TFileCheck::Missing)
            unreadable << FileCheckText(check, path, MAX_CONTENT_FILE_BYTES);
        return lines;
    };
    const std::optional<QStringList> content = read(FContentPath);
    FDeviceLines = read(FDevicePath);
    if (FCtx.DataDef)
        ShowItems(PlaceSources(*FCtx.DataDef, content.value_or(QStringList()),
                               FDeviceLines.value_or(QStringList())),
                  keepCurrent);
    WatchDeviceFile();
    return unreadable;
}

void TSourceLists::WatchDeviceFile() {
    const QStringList watched = FWatcher.files() + FWatcher.directories();
    if (!watched.isEmpty()) FWatcher.removePaths(watched);
    if (FDevicePath.isEmpty()) return;
    // The link replaces the file by renaming a new one over it, after which the old name is
    // no longer watched: the folder tells when the name comes back.
    const QFileInfo info(FDevicePath);
    FWatcher.addPath(info.absolutePath());
    if (info.exists()) FWatcher.addPath(FDevicePath);
}

void TSourceLists::DeviceFileTouched() {
    if (FDevicePath.isEmpty()) return;
    if (!FWatcher.files().contains(FDevicePath) && QFileInfo::exists(FDevicePath))
        FWatcher.addPath(FDevicePath);
    // The folder also changes when the practice's other files are written; only a change
    // of what the device holds refills the lists.
    if (ReadContentFileLines(FDevicePath) == FDeviceLines) return;
    Reload(true);
}

}  // namespace velquin
