#pragma once
// Paints a program tree's node and, on a session slot, the picture of its session type at
// the right end of the cell, vertically centred, one pixel left of the right edge. A text
// too long for the cell keeps what tells it from its siblings (DistinctElide.h).

#include "DistinctElide.h"

namespace velquin {

class TProgramTreeDelegate final : public TDistinctElideDelegate {
    Q_OBJECT
public:
    using TDistinctElideDelegate::TDistinctElideDelegate;
    static constexpr int kPictureSize = 16;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace velquin
