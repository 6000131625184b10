#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A small line icon of the controls, drawn in one colour so it follows the theme: "close",
// "delete", "calendar", "event", "bell", "repeat", "schedule", "chevronLeft", "chevronRight",
// "add", "remove", "one". An unknown name draws nothing.
class GlyphIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)

public:
    explicit GlyphIcon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    qreal m_size = 24;
};
