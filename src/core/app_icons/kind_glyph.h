#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A painted glyph of a small set, picked by `kind` and drawn in `color` on a 24-unit grid
// centred in the item, so it stays sharp at any size.
class KindGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    KindGlyph(QQuickItem *parent, qreal implicitSide, const QString &kind);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) final;

signals:
    void kindChanged();
    void colorChanged();

protected:
    // Paints `kind` in grid units (0..24 both ways).
    virtual void paintKind(QPainter *painter, const QString &kind, const QColor &color) const = 0;

private:
    QString m_kind;
    QColor m_color = Qt::black;
};
