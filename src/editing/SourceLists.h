#pragma once
// The five source lists beside the day grids: the audio files a session can play, sorted into
// lists by the beginning of their names. A source reaches a session by being dragged onto a
// grid's "Source" column or by its list's button, which the owner applies to the selected rows
// of its grids. The Days tab of the program configuration page and the full configuration
// window each hold one TSourceLists of their own; they differ only in column width and in
// what a press in the ACTIVES list means.

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "Data_def.h"
#include "SafeFile.h"
#include "User_u.h"

class QLabel;
class QMimeData;
class QToolButton;

namespace velquin {

struct TAppContext;

/// The file in the working folder that lists the content of the device's internal storage.
inline constexpr char CONTENT_TXT_FILE[] = "Content.txt";

// ---- Drag data --------------------------------------------------------------------------

/// MIME type of a dragged source list item; its data is the item's FName in UTF-8.
inline constexpr char SOURCE_FNAME_MIME_TYPE[] = "application/x-velquin-source-fname";
/// Drag data carrying one source's FName (the caller owns it, as QDrag does).
QMimeData* SourceMimeData(const QString& fname);
/// The FName a drag carries; empty when it carries none, or something no source file name
/// can be (empty, longer than 255 characters, control characters).
QString SourceFNameFromMime(const QMimeData* mime);

// ---- Rules without widgets ----------------------------------------------------------------

/// One list item: what the list shows and the whole source file name in upper case.
struct TSourceItem {
    QString DisplayName;
    QString FName;
    bool operator==(const TSourceItem&) const = default;
};

/// The items of the five lists, indexed by TSourceCategory (MU, ACTIVES, GM, EXT, VL), each
/// sorted by display name.
using TSourcePlacement = std::array<std::vector<TSourceItem>, SOURCE_LIST_COUNT>;

/// Places the lines of "Content.txt" and then those of the device content file into the lists
/// that SourceCategory names. Every line of "Content.txt" is added; a device line is skipped
/// when its display name is already an item of its target list. Blank lines are no sources.
TSourcePlacement PlaceSources(const TDataDef& data, const QStringList& contentLines,
                              const QStringList& deviceLines);

/// MU, GM + GFM, VL and EXT are shown from Level 3, ACTIVES from Level 2.
bool SourceListVisible(TSourceCategory list, TAccessLevel level);

/// Which of the two windows holds the lists.
enum class TSourceListsPlace {
    ConfigPage,        ///< the "Days" tab of the program configuration page
    FullConfigWindow,  ///< the full configuration window
};

/// What the owner does when a mouse button is pressed in one of its lists.
enum class TSourceListPressAction {
    None,                 ///< nothing beyond the list's own selection
    ForgetFocusGrid,      ///< forget the grid that had the keyboard focus
    ClearGridSelections,  ///< clear every grid's selection and end any open editor
};
/// On the page every press forgets the focus grid; in the full window so does a press in any
/// list but ACTIVES, where a right press clears the grids' selections as a right press in a
/// grid does, and other presses only select.
TSourceListPressAction SourceListPressAction(TSourceListsPlace place, TSourceCategory list,
                                             Qt::MouseButton button);

/// Lines of a content file ("Content.txt" or a device content file: single-byte text, one
/// name per line, any line end). nullopt when it is missing, is not a regular file, is larger
/// than MAX_CONTENT_FILE_BYTES or cannot be read (`check` tells which); a FIFO or a device
/// node cannot hold the program up.
inline constexpr qint64 MAX_CONTENT_FILE_BYTES = 4 * 1024 * 1024;
std::optional<QStringList> ReadContentFileLines(const QString& path, TFileCheck* check = nullptr);

// ---- Widgets ----------------------------------------------------------------------------

/// One source list: several columns, items dragged as their FName (copied, never moved).
class TSourceListBox final : public QListWidget {
    Q_OBJECT
public:
    TSourceListBox(int columnWidthDivisor, QWidget* parent);
    /// The number of columns: the list's width in pixels divided by the window's divisor.
    int Columns() const { return FColumns; }

signals:
    void OnMouseDown(Qt::MouseButton button);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateColumns();
    int FDivisor;
    int FColumns = 0;
};

class TSourceLists final : public QWidget {
    Q_OBJECT
public:
    TSourceLists(TSourceListsPlace place, TAppContext& ctx, QWidget* parent = nullptr);

    TSourceListsPlace Place() const { return FPlace; }

    /// Empties the five lists and fills them from the lines of "Content.txt" and of the device
    /// content file. Stops watching any device content file.
    void Fill(const QStringList& contentLines, const QStringList& deviceLines);

    /// Empties and fills the lists from "Content.txt" in the working folder and, when the
    /// device link knows a device ID, that device's content file in the working folder, then
    /// watches the device content file and fills the lists again whenever it changes.
    /// Returns one line for the user per file that is there but could not be read (not a
    /// regular file, too large, a read error); a missing file is no failure.
    QStringList FillFromFiles();
    /// The same with the two files named; an empty `deviceContentPath`: no device.
    QStringList FillFromPaths(const QString& contentPath, const QString& deviceContentPath);

    /// The device's content file was written again (a device was identified): when the lists
    /// were filled from the files, they are filled again, with the content file of the device
    /// the link knows now, or of the last one when it knows none. The lists keep their
    /// current items where those are still there. Nothing when the lists were never filled
    /// from the files.
    void DeviceContentChanged();

    /// Shows the lists the level permits; ACTIVES alone fills the panel at Level 2. Also
    /// takes the titles in force. Called when the Days tab or the full window is shown.
    void ApplyAccessLevel(TAccessLevel level);
    /// Takes the list titles in force (built in or from "SourceListFilters.ini").
    void UpdateTitles();

    TSourceListBox* List(TSourceCategory list) const;
    QLabel* Label(TSourceCategory list) const;
    QToolButton* Button(TSourceCategory list) const;
    /// FName of the list's current item; empty when it has none.
    QString CurrentFName(TSourceCategory list) const;
    /// Whether `source` (a drag's source) is one of these five lists: a grid takes drops only
    /// from the lists of its own window.
    bool IsOwnList(const QObject* source) const;
    /// The device content file being watched; empty when none.
    const QString& WatchedDeviceContentFile() const { return FDevicePath; }

signals:
    /// A list's button was pressed, whether or not the list has a current item.
    void OnSourceButtonClick(velquin::TSourceCategory list);
    /// A list's button was pressed while the list has a current item: put `fname` into the
    /// selected rows of the window's grids.
    void OnApplySource(const QString& fname);
    /// A mouse button was pressed in a list (see SourceListPressAction for what it means).
    void OnListMouseDown(velquin::TSourceCategory list, Qt::MouseButton button);

private:
    struct TListControls {
        QLabel* Label = nullptr;
        QToolButton* Button = nullptr;
        TSourceListBox* List = nullptr;
    };

    void ShowItems(const TSourcePlacement& placement, bool keepCurrent);
    QStringList Reload(bool keepCurrent);
    void WatchDeviceFile();
    void DeviceFileTouched();

    TSourceListsPlace FPlace;
    TAppContext& FCtx;
    std::array<TListControls, SOURCE_LIST_COUNT> FLists;  ///< by TSourceCategory

    bool FFilledFromFiles = false;
    QString FContentPath;
    QString FDevicePath;
    /// The device lines the lists were last filled with; a change of the file is a change of
    /// these (a write of the working folder's other files is none).
    std::optional<QStringList> FDeviceLines;
    QFileSystemWatcher FWatcher;
    /// A rewrite of the file comes as several notifications; they are taken together.
    QTimer FRefillTimer;
};

}  // namespace velquin

Q_DECLARE_METATYPE(velquin::TSourceCategory)
