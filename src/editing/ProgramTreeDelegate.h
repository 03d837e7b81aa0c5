#pragma once
// Paints a program tree's node and, on a session slot, the picture of its session type at
// the right end of the cell, vertically centred, one pixel left of the right edge.

#include <QStyledItemDelegate>

namespace velquin {

class TProgramTreeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kPictureSize = 16;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace velquin
