#pragma once

#include "core/app_icons/app_icon_item.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A small line icon of the user interface, painted in one colour:
//     AppGlyph { name: "push_pin"; size: 16; color: Theme.colors.primary }
// Names: "drag_indicator", "more_horiz", "expand_more", "expand_less", "event", "notifications",
// "repeat", "push_pin", "push_pin_outlined", "settings_outlined", "edit_outlined", "add_task",
// "delete_outlined", "check", "add", "close", "block" (a circle with a slash), "chevron_right",
// "cancel" (a circle with a cross), and the form controls' "chevron_left", "remove", "delete",
// "calendar", "bell", "repeat_bold" (a heavier, wider "repeat"), "schedule" and "one" (a boxed 1).
// An unknown name paints nothing.
class AppGlyph : public AppIconItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit AppGlyph(QQuickItem *parent = nullptr);

    static QStringList names();

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Paints the glyph `name` into a box (24 units scaled to it).
    static void paintGlyph(QPainter &painter, const QSizeF &box, const QString &name, const QColor &color);

signals:
    void nameChanged();
    void colorChanged();

protected:
    void paintIcon(QPainter &painter, const QSizeF &box) const override {
        paintGlyph(painter, box, m_name, m_color);
    }
    QString pictureKey() const override;

private:
    QString m_name;
    QColor m_color = Qt::black;
};
