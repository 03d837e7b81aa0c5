#include "DistinctElide.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace velquin {

namespace {

const QChar kEllipsis(0x2026);

/// A text without its trailing marker.
QString WithoutMarker(const QString& text) {
    return text.endsWith(kChangedMarker) ? text.left(text.size() - kChangedMarker.size()) : text;
}

/// Another text of the family could be shortened to `head` + "…" + `tail` as well.
bool Ambiguous(const QString& body, qsizetype head, qsizetype tail, const QStringList& siblings) {
    const QStringView headPart = QStringView(body).left(head);
    const QStringView tailPart = QStringView(body).right(tail);
    for (const QString& s : siblings) {
        if (s == body || s.size() <= head + tail) continue;
        if (s.startsWith(headPart) && s.endsWith(tailPart)) return true;
    }
    return false;
}

}  // namespace

TElidedText ElideKeepingDifference(const QString& text, const QStringList& siblings,
                                   const QFontMetricsF& fm, qreal width, int keptHead) {
    if (text.isEmpty() || fm.horizontalAdvance(text) <= width) return {text, true};
    const QString marker = text.endsWith(kChangedMarker) ? kChangedMarker : QString();
    const QString bare = text.left(text.size() - marker.size());
    const QString head = bare.left(std::clamp<qsizetype>(keptHead, 0, bare.size()));
    const QString body = bare.mid(head.size());
    QStringList others;
    others.reserve(siblings.size());
    for (const QString& s : siblings) others << WithoutMarker(s);

    const qreal avail = width - fm.horizontalAdvance(head) - fm.horizontalAdvance(marker);
    const auto shortened = [&](qsizetype a, qsizetype t) {
        return body.left(a) + kEllipsis + body.right(t);
    };
    const qsizetype n = body.size();
    // For each head length the longest tail that fits: the tail can only shrink as the head
    // grows, so one pass over both is enough.
    qsizetype bestHead = -1, bestTail = -1, fallbackHead = -1, fallbackTail = -1;
    qsizetype t = n - 1;
    for (qsizetype a = 0; a < n; ++a) {
        t = std::min(t, n - a - 1);
        while (t >= 0 && fm.horizontalAdvance(shortened(a, t)) > avail) --t;
        if (t < 0) break;
        // The most kept wins; between equals the longer head, which reads more naturally.
        if (fallbackHead < 0 || a + t >= fallbackHead + fallbackTail) {
            fallbackHead = a;
            fallbackTail = t;
        }
        if (!Ambiguous(body, a, t, others) && (bestHead < 0 || a + t >= bestHead + bestTail)) {
            bestHead = a;
            bestTail = t;
        }
    }
    if (bestHead >= 0) return {head + shortened(bestHead, bestTail) + marker, true};
    // Where head and tail together cannot tell it apart, a piece from the middle that no
    // other text holds: "…" + piece + "…".
    QString bestPiece;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        for (qsizetype len = n - i - 1; len > bestPiece.size(); --len) {
            const QString piece = body.mid(i, len);
            if (fm.horizontalAdvance(kEllipsis + piece + kEllipsis) > avail) continue;
            const bool unique = std::none_of(others.cbegin(), others.cend(), [&](const QString& s) {
                return s != body && s.contains(piece);
            });
            if (unique) bestPiece = piece;
            break;  // shorter pieces of this start are no better
        }
    }
    if (!bestPiece.isEmpty()) return {head + kEllipsis + bestPiece + kEllipsis + marker, true};
    // Too narrow for any shortening that stays distinct: keep as much as fits.
    if (fallbackHead < 0) return {fm.elidedText(text, Qt::ElideRight, width), false};
    return {head + shortened(fallbackHead, fallbackTail) + marker, false};
}

// ------------------------------------------------------------------ TDistinctElideDelegate

qreal TDistinctElideDelegate::TextWidth(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The style keeps this margin on both sides of the text and of a picture or check box
    // beside it; one pixel more absorbs the rounding between measuring here and laying the
    // text out when painting.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    int width = option.rect.width() - 2 * margin - 1;
    if (option.features & QStyleOptionViewItem::HasDecoration)
        width -= option.decorationSize.width() + 2 * margin;
    if (option.features & QStyleOptionViewItem::HasCheckIndicator)
        width -= style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget) + 2 * margin;
    return width;
}

QStyleOptionViewItem TDistinctElideDelegate::ShownOption(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt;
}

QString TDistinctElideDelegate::ToolTipText(const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty()) return own;
    const QString whole = index.data(Qt::DisplayRole).toString();
    return ShownText(option, index) != whole ? whole : QString();
}

bool TDistinctElideDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = ToolTipText(option, index);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

void TDistinctElideDelegate::initStyleOption(QStyleOptionViewItem* option,
                                             const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->features & QStyleOptionViewItem::HasDisplay) || option->text.isEmpty() ||
        option->rect.width() <= 0)
        return;
    const qreal width = TextWidth(*option);
    const QFontMetricsF fm(option->font, option->widget);
    if (width <= 0 || fm.horizontalAdvance(option->text) <= width) return;

    QStringList siblings;
    const QVariant given = index.data(ElideSiblingsRole);
    if (given.isValid()) {
        siblings = given.toStringList();
    } else if (const QAbstractItemModel* model = index.model()) {
        // The other rows of the column, each after its own kept head.
        const QModelIndex parent = index.parent();
        const int rows = std::min(model->rowCount(parent), 1000);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex other = model->index(r, index.column(), parent);
            const QString text = other.data(Qt::DisplayRole).toString();
            siblings << text.mid(std::max(0, other.data(ElideKeptHeadRole).toInt()));
        }
    }
    const int keptHead = index.data(ElideKeptHeadRole).toInt();
    TElidedText elided = ElideKeepingDifference(option->text, siblings, fm, width, keptHead);
    // A smaller font before a shortening that could be taken for another text.
    for (const qreal step : {0.9, 0.8}) {
        if (elided.Distinct) break;
        QFont smaller = option->font;
        if (smaller.pointSizeF() > 0)
            smaller.setPointSizeF(option->font.pointSizeF() * step);
        else
            smaller.setPixelSize(std::max(1, qRound(option->font.pixelSize() * step)));
        const TElidedText attempt = ElideKeepingDifference(
            option->text, siblings, QFontMetricsF(smaller, option->widget), width, keptHead);
        if (attempt.Distinct) {
            option->font = smaller;
            option->fontMetrics = QFontMetrics(smaller, option->widget);
            elided = attempt;
        }
    }
    option->text = elided.Text;
    // The text is already as short as it needs to be; the style must not cut it again.
    option->textElideMode = Qt::ElideNone;
}

}  // namespace velquin
