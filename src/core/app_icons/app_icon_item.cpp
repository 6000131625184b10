#include "core/app_icons/app_icon_item.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

AppIconItem::AppIconItem(QQuickItem *parent, qreal overflow)
    : QQuickPaintedItem(parent), m_overflow(std::max<qreal>(0, overflow)) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    fitPaintedArea();
}

void AppIconItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        fitPaintedArea();
}

void AppIconItem::fitPaintedArea() {
    if (m_overflow <= 0)
        return;
    const qreal w = std::isfinite(width()) ? std::max<qreal>(0, width()) : 0;
    const qreal h = std::isfinite(height()) ? std::max<qreal>(0, height()) : 0;
    setContentsSize(QSize(int(std::ceil(w * (1 + m_overflow))), int(std::ceil(h * (1 + m_overflow)))));
}

void AppIconItem::setIconSize(qreal size) {
    if (!std::isfinite(size) || size < 0)
        size = 0;
    if (qFuzzyCompare(size + 1, m_size + 1))
        return;
    m_size = size;
    setImplicitSize(size, size);
    update();
    emit sizeChanged();
}

namespace {

// The pictures painted so far, by key, box and the painter's place on its device. A list's rows
// show the same few icons again and again; each row's icon is then a copy of pixels rather than
// its outlines painted anew. Painted on whichever thread draws a window, hence the lock.
class PictureCache {
public:
    static constexpr int kMaxPictures = 256;
    static constexpr int kMaxSide = 256;

    QImage find(const QString &key) {
        QMutexLocker lock(&m_mutex);
        return m_pictures.value(key);
    }
    void put(const QString &key, const QImage &picture) {
        QMutexLocker lock(&m_mutex);
        if (m_pictures.size() >= kMaxPictures)
            m_pictures.clear();
        m_pictures.insert(key, picture);
    }

private:
    QMutex m_mutex;
    QHash<QString, QImage> m_pictures;
};

PictureCache &pictureCache() {
    static PictureCache cache;
    return cache;
}

} // namespace

QString AppIconItem::pictureKey() const {
    return QString::fromLatin1(metaObject()->className());
}

void AppIconItem::paint(QPainter *painter) {
    if (width() <= 0 || height() <= 0)
        return;
    QPaintDevice *device = painter->device();
    const QTransform transform = painter->deviceTransform();
    // Copied pixels are the same as painted ones only when they are laid over nothing (the item
    // starts from a transparent fill), unturned and at whole device pixels.
    const bool copyable = device && transform.type() <= QTransform::TxScale && painter->opacity() == 1 &&
                          painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
                          device->width() > 0 && device->height() > 0 && device->width() <= PictureCache::kMaxSide &&
                          device->height() <= PictureCache::kMaxSide;
    if (!copyable) {
        paintIcon(*painter, size());
        return;
    }
    const QString key = pictureKey() + QStringLiteral("|%1x%2|%3x%4|%5,%6,%7,%8|%9|%10")
                                           .arg(width())
                                           .arg(height())
                                           .arg(device->width())
                                           .arg(device->height())
                                           .arg(transform.m11())
                                           .arg(transform.m22())
                                           .arg(transform.dx())
                                           .arg(transform.dy())
                                           .arg(int(painter->renderHints()))
                                           .arg(device->devicePixelRatio());
    QImage picture = pictureCache().find(key);
    if (picture.isNull()) {
        picture = QImage(device->width(), device->height(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHints(painter->renderHints());
        p.setTransform(transform);
        paintIcon(p, size());
        p.end();
        pictureCache().put(key, picture);
    }
    painter->save();
    painter->resetTransform();
    const qreal ratio = device->devicePixelRatio();
    if (ratio != 1)
        painter->scale(1 / ratio, 1 / ratio);
    painter->drawImage(0, 0, picture);
    painter->restore();
}
