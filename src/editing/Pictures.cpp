/*
 * Turns each TPicture into an icon drawn from SVG resources. PictureFiles maps a picture to one
 * file, or to a main file and a badge; Picture registers the resources once and wraps those files
 * in an icon engine that QIcon owns. The engine renders at the requested device-pixel size into a
 * centered square and draws any later file as a badge on a light disc in the lower right. It lets
 * the style derive the disabled and selected looks and keeps each result in the global pixmap
 * cache under the files, size and mode.
 */
#include "Pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <algorithm>

// The resources live in a static library: registered on first use (outside any namespace,
// as the registration requires).
static void InitPictureResources() {
    // The lambda runs only on the first call, so the resource is registered once.
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace velquin {

namespace {

/// Draws SVG files at the requested device pixels (a badge: the second file, in the lower
/// right corner at 60 %), and a disabled look from the style.
class TSvgPictureEngine final : public QIconEngine {
public:
    explicit TSvgPictureEngine(QStringList files) : FFiles(std::move(files)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Rendering in device pixels keeps the icon sharp: a 24 x 24 rect at ratio 2 asks for a 48
        // x 48 pixmap.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty()) return {};
        // The state is not part of the key, as it does not change the drawing.
        const QString key = QStringLiteral("velquin-picture:%1:%2x%3:%4")
                                .arg(FFiles.join(QLatin1Char('+')))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(static_cast<int>(mode));
        QPixmap cached;
        // A hit skips rendering; the cache may evict entries, which are then drawn again.
        if (QPixmapCache::find(key, &cached)) return cached;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const int side = std::min(size.width(), size.height());
            // A 48 x 32 size gives a 32-pixel square at x 8, y 0.
            const QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
            for (int i = 0; i < FFiles.size(); ++i) {
                QSvgRenderer svg(FFiles[i]);
                if (i == 0) {
                    svg.render(&p, square);
                } else {
                    // For side 40 the badge is 24 pixels, flush with the square's lower right
                    // corner, and its picture is inset by 3 pixels on each side.
                    const int badge = side * 3 / 5;
                    const QRect corner(square.right() + 1 - badge, square.bottom() + 1 - badge,
                                       badge, badge);
                    // A light disc keeps the badge readable over the picture below it.
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(255, 255, 255, 230));
                    p.drawEllipse(corner);
                    svg.render(&p, corner.adjusted(badge / 8, badge / 8, -badge / 8, -badge / 8));
                }
            }
        }
        QPixmap pm = QPixmap::fromImage(std::move(image));
        // Normal and active icons stay as drawn.
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption opt;
            if (QStyle* style = QApplication::style())
                pm = style->generatedIconPixmap(mode, pm, &opt);
        }
        // The styled pixmap is cached, so later hits need no style call.
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TSvgPictureEngine(FFiles); }
    QString key() const override { return QStringLiteral("velquin-svg-picture"); }
    // PictureFiles returns at least one file for each picture, so engines made by Picture are
    // never null.
    bool isNull() override { return FFiles.isEmpty(); }

private:
    QStringList FFiles;
};

QString File(const char* name) {
    return QStringLiteral(":/pictures/") + QLatin1String(name) + QStringLiteral(".svg");
}

}  // namespace

// A value matching no case falls back to the delete picture, and SourceAndMic's second file
// becomes the badge.
QStringList PictureFiles(TPicture picture) {
    switch (picture) {
        case TPicture::GiveToClient:
            return {File("edit-copy")};
        case TPicture::AddClient:
            return {File("list-add-user")};
        case TPicture::DeleteClient:
            return {File("list-remove-user")};
        case TPicture::Delete:
            return {File("edit-delete")};
        case TPicture::Transfer:
            return {File("document-send")};
        case TPicture::SessionTime:
            return {File("chronometer")};
        case TPicture::Spreadsheet:
            return {File("x-office-spreadsheet")};
        case TPicture::NewProgram:
            return {File("document-new")};
        case TPicture::CopyProgram:
            return {File("edit-copy")};
        case TPicture::Import:
            return {File("document-import")};
        case TPicture::Export:
            return {File("document-export")};
        case TPicture::Configure:
            return {File("configure")};
        case TPicture::ConfigureFull:
            return {File("view-fullscreen")};
        case TPicture::Previous:
            return {File("go-previous")};
        case TPicture::Next:
            return {File("go-next")};
        case TPicture::Close:
            return {File("window-close")};
        case TPicture::MicOnly:
            return {File("audio-input-microphone")};
        case TPicture::SourceOnly:
            return {File("audio-x-generic")};
        case TPicture::SourceAndMic:
            return {File("audio-x-generic"), File("audio-input-microphone")};
    }
    return {File("edit-delete")};
}

QIcon Picture(TPicture picture) {
    // The resources must be registered before the renderer reads their paths.
    InitPictureResources();
    return QIcon(new TSvgPictureEngine(PictureFiles(picture)));
}

}  // namespace velquin
