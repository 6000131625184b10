#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The small glyphs of the timer tab's buttons and pill, painted to stay sharp at any size:
// "play" and "pause" (rounded), "cancel" (an outlined circle with a cross) and "fire".
class TimerGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TimerGlyph(QQuickItem *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void kindChanged();
    void colorChanged();

private:
    QString m_kind = QStringLiteral("play");
    QColor m_color = Qt::black;
};
