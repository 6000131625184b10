#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The line icons of the settings page, painted on a 24-unit grid: "chevronRight", "close",
// "cloudOff", "accountCircle", "verifiedUser", "badge", "globe", "visibilityOff", "edit",
// "arrowDropDown", "volumeUp" and "stopCircle".
class SettingsGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SettingsGlyph(QQuickItem *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void kindChanged();
    void colorChanged();

private:
    QString m_kind;
    QColor m_color = Qt::black;
};
