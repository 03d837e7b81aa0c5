/*
 * Draws the base cell first and then the session-type picture over its right end. Nodes without
 * SessionTypeRole, or with a type that has no picture, get only the base cell.
 */
#include "ProgramTreeDelegate.h"

#include <QPainter>

#include "ProgramListModel.h"

namespace velquin {

void TProgramTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    TDistinctElideDelegate::paint(painter, option, index);
    const QVariant type = index.data(TProgramListModel::SessionTypeRole);
    if (!type.isValid()) return;
    const QIcon icon = ProgramStatusIcon(type.toInt());
    if (icon.isNull()) return;
    // The picture is at most kPictureSize pixels square and shrinks on shorter rows: a 12-pixel
    // row gets a 12-pixel picture.
    const int side = std::min(kPictureSize, option.rect.height());
    const QRect r(option.rect.right() - 1 - side,
                  option.rect.top() + (option.rect.height() - side) / 2, side, side);
    icon.paint(painter, r);
}

}  // namespace velquin
