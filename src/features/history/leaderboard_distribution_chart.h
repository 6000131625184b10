#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The distribution of tomato counts over users as bars, the user's own count highlighted.
class LeaderboardDistributionChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY changed)
    Q_PROPERTY(int myPomodoros READ myPomodoros WRITE setMyPomodoros NOTIFY changed)
    Q_PROPERTY(bool zh READ zh WRITE setZh NOTIFY changed)
    Q_PROPERTY(QColor barColor MEMBER m_barColor NOTIFY changed)
    Q_PROPERTY(QColor highlightColor MEMBER m_highlightColor NOTIFY changed)
    Q_PROPERTY(QColor highlightBorderColor MEMBER m_highlightBorderColor NOTIFY changed)
    Q_PROPERTY(QColor axisColor MEMBER m_axisColor NOTIFY changed)
    Q_PROPERTY(QColor gridColor MEMBER m_gridColor NOTIFY changed)
    Q_PROPERTY(QColor labelColor MEMBER m_labelColor NOTIFY changed)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily NOTIFY changed)
    Q_PROPERTY(QString hoverText READ hoverText NOTIFY hoverChanged)
    Q_PROPERTY(QPointF hoverPoint READ hoverPoint NOTIFY hoverChanged)
public:
    explicit LeaderboardDistributionChart(QQuickItem *parent = nullptr);

    QVariantList points() const { return m_points; }
    void setPoints(const QVariantList &points);
    int myPomodoros() const { return m_mine; }
    void setMyPomodoros(int mine);
    bool zh() const { return m_zh; }
    void setZh(bool zh);
    // The tooltip of the bar under the pointer (or last pressed), in the chart's language.
    QString hoverText() const;
    QPointF hoverPoint() const;

    struct Bar {
        int pomodoros = 0;
        int users = 0;
        QRectF rect;
        bool mine = false;
        bool labelled = false;
    };
    // The bars as laid out in the current size (for painting and tests).
    QList<Bar> layoutBars() const;
    QRectF plotRect() const;
    int maxY() const;

    // One value of the left axis and the box it is drawn in, right-aligned.
    struct AxisLabel {
        QString text;
        QRectF rect;
    };
    QList<AxisLabel> axisLabels() const;
    // The font of the axis values and bar labels.
    QFont labelFont() const;

    void paint(QPainter *painter) override;

signals:
    void changed();
    void hoverChanged();

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void hoverAt(const QPointF &pos);
    void clearHover();
    // The width kept for the left axis values: 28, or more when a value needs it.
    qreal leftLabelsWidth() const;

    QVariantList m_points;
    QList<QPair<int, int>> m_sorted; // (pomodoros, users), by pomodoros
    int m_mine = 0;
    bool m_zh = false;
    QColor m_barColor{0x99, 0x33, 0x33};
    QColor m_highlightColor{0x33, 0x66, 0x99};
    QColor m_highlightBorderColor{Qt::black};
    QColor m_axisColor{Qt::gray};
    QColor m_gridColor{0xdd, 0xdd, 0xdd};
    QColor m_labelColor{Qt::gray};
    QString m_fontFamily;
    // The bar shown in the tooltip, by its tomato count; none while no bar is pointed at.
    std::optional<int> m_hoverPomodoros;
};
