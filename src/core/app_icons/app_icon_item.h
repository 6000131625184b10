#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A painted icon: lays out a square of `size` logical pixels and paints its picture into whatever
// box it is given, so it stays sharp at every size.
class AppIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)

public:
    explicit AppIconItem(QQuickItem *parent = nullptr);

    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);

    void paint(QPainter *painter) override;

signals:
    void sizeChanged();

protected:
    virtual void paintIcon(QPainter &painter, const QSizeF &box) const = 0;

private:
    qreal m_size = 24;
};
