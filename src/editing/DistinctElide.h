#pragma once
// Shortening a text that does not fit its cell without hiding what tells it apart. The
// vocabularies the grids and lists show are families of near-equal names ("HP 250/24dB",
// "HP 2500/24dB", "Scan 1000-2000-1000/24dB", "MUSIC001", "MUSIC002", slot texts of one
// client's programs): cutting them at the right end leaves the same stump for several of them.
// Here a text keeps its head and its tail and loses a piece in between, chosen so that no
// other text of its family could be shortened to the same thing; the changed-from-defaults
// marker " *" and a kept head (a slot's "P k: ") always stay. The whole text is the cell's
// tooltip whenever it is shortened. Where no such shortening fits, the cell's font is made a
// little smaller first (down to four fifths), as the titles are.
//
// One delegate does this for every view: the day grids and the session information tree
// (through the cell editor delegate), the program and device trees, and the source lists.

#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

namespace velquin {

/// Role through which a model names the texts a cell's text must stay distinct from (a
/// QStringList, e.g. the whole vocabulary of the column). Without it the other rows of the
/// same column under the same parent are taken.
inline constexpr int ElideSiblingsRole = Qt::UserRole + 200;
/// Role with the number of leading characters that always stay (int; a slot's "P k: "). The
/// siblings then are the texts after such a head.
inline constexpr int ElideKeptHeadRole = Qt::UserRole + 201;

/// The marker a text carries when the session differs from its preset's defaults.
inline const QString kChangedMarker = QStringLiteral(" *");

struct TElidedText {
    QString Text;
    /// No other text of the family can be shown as `Text` (false: only as much as fits).
    bool Distinct = true;
};

/// `text` as it fits in `width`: unchanged when it fits; otherwise head + "…" + tail of the
/// text after its first `keptHead` characters (and before a trailing " *"), with as much kept
/// as fits and no text of `siblings` able to give the same result. `siblings` are compared
/// after the kept head and without their own marker.
TElidedText ElideKeepingDifference(const QString& text, const QStringList& siblings,
                                   const QFontMetricsF& fm, qreal width, int keptHead = 0);

class TDistinctElideDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// How the cell is drawn with `option` (its rectangle and font): the text it shows and
    /// the font it is shown in.
    QStyleOptionViewItem ShownOption(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const;
    QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        return ShownOption(option, index).text;
    }
    /// The cell's tooltip: the model's own, or the whole text when the cell shows less.
    QString ToolTipText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    /// Width left for the text in a cell laid out as `option` (already initialised).
    static qreal TextWidth(const QStyleOptionViewItem& option);
};

}  // namespace velquin
