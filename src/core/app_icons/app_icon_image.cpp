/*
 * Draws the application's icon at a requested size, through one function for all outputs.
 * paintAppIcon() places the tomato in a square; the icon engine calls it for QIcon and
 * appIconImage() calls it for a plain image.
 */
#include "core/app_icons/app_icon_image.h"

#include "core/app_icons/app_icon_painters.h"

#include <QIconEngine>
#include <QPixmap>

namespace {

// The tomato fills 56 of every 64 pixels, as in the tray's idle image.
constexpr qreal kPictureShare = 56.0 / 64.0;

class AppIconEngine final : public QIconEngine {
public:
    // Centres the largest square that fits in the rectangle. Mode and state are ignored, so a
    // disabled icon looks like a normal one.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const qreal side = qMin(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        paintAppIcon(*painter, side);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new AppIconEngine; }
    QString iconName() override { return appIconName(); }
};

} // namespace

void paintAppIcon(QPainter &painter, qreal side) {
    // For a side of 32 the box is 28, with a margin of 2 all round.
    const qreal box = side * kPictureShare;
    painter.save();
    painter.translate((side - box) / 2, (side - box) / 2);
    paintTomatoIcon(painter, QSizeF(box, box));
    painter.restore();
}

QImage appIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, side);
    // Painting has to end before the image is handed out.
    painter.end();
    return image;
}

QIcon appIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new AppIconEngine);
}

QString appIconName() {
    return QStringLiteral("quillmere");
}
