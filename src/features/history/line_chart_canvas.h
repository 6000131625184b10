#pragma once

#include "features/history/history_stats.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QPainter;

// The drawing of the history line chart: y scale in whole steps with grid lines, a label under
// each position (or every n-th), the line of the plotted positions with a filled area, a dot per
// point (a large one on the highlighted position, a dashed ring on the current one), and the
// pointer: hovering names the nearest point, leaving clears it, a click reports its position.
// The scrolling form stacks two: the scrolled chart without y labels, and a pinned axis copy.
class LineChartCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Maps with label, value, isFuture, isCurrent.
    Q_PROPERTY(QVariantList buckets READ buckets WRITE setBuckets NOTIFY changed)
    // 0: a label under every position.
    Q_PROPERTY(int labelStride READ labelStride WRITE setLabelStride NOTIFY changed)
    // -1: none.
    Q_PROPERTY(int highlightedIndex READ highlightedIndex WRITE setHighlightedIndex NOTIFY changed)
    Q_PROPERTY(bool hideLeftTitles READ hideLeftTitles WRITE setHideLeftTitles NOTIFY changed)
    // Only the y labels and the bottom line, without grid, x labels, line or touch.
    Q_PROPERTY(bool axisOnly READ axisOnly WRITE setAxisOnly NOTIFY changed)
    Q_PROPERTY(QColor primaryColor MEMBER m_primary WRITE setPrimaryColor NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceColor MEMBER m_onSurface WRITE setOnSurfaceColor NOTIFY changed)
    Q_PROPERTY(QColor outlineVariantColor MEMBER m_outlineVariant WRITE setOutlineVariantColor NOTIFY changed)
    Q_PROPERTY(QColor labelColor MEMBER m_labelColor WRITE setLabelColor NOTIFY changed)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily WRITE setFontFamily NOTIFY changed)
    // The point under the pointer: position and value, -1 without one.
    Q_PROPERTY(int hitIndex READ hitIndex NOTIFY hitChanged)
    Q_PROPERTY(double hitValue READ hitValue NOTIFY hitChanged)
    Q_PROPERTY(int maxY READ maxY NOTIFY changed)
    Q_PROPERTY(int yInterval READ yInterval NOTIFY changed)
    // The width of the y labels' column: kLeftReserved, or what the widest label needs.
    Q_PROPERTY(qreal leftReserved READ leftReserved NOTIFY changed)

public:
    static constexpr qreal kLeftReserved = 28;
    // Between a y label and the plot, and before the widest label.
    static constexpr qreal kLabelGap = 6;
    static constexpr qreal kLabelLead = 2;
    static constexpr qreal kBottomReserved = 38;
    static constexpr qreal kTopInset = 10;
    static constexpr qreal kPositionWidth = 56;
    static constexpr qreal kTouchDistance = 10;

    explicit LineChartCanvas(QQuickItem *parent = nullptr);

    QVariantList buckets() const { return m_bucketList; }
    void setBuckets(const QVariantList &buckets);
    int labelStride() const { return m_labelStride; }
    void setLabelStride(int stride);
    int highlightedIndex() const { return m_highlighted; }
    void setHighlightedIndex(int index);
    bool hideLeftTitles() const { return m_hideLeftTitles; }
    void setHideLeftTitles(bool hide);
    bool axisOnly() const { return m_axisOnly; }
    void setAxisOnly(bool axisOnly);
    void setPrimaryColor(const QColor &c);
    void setOnSurfaceColor(const QColor &c);
    void setOutlineVariantColor(const QColor &c);
    void setLabelColor(const QColor &c);
    void setFontFamily(const QString &family);
    int hitIndex() const { return m_hitIndex; }
    double hitValue() const { return m_hitValue; }
    int maxY() const { return m_scale.maxY; }
    int yInterval() const { return m_scale.interval; }
    qreal leftReserved() const;

    // Geometry, in item coordinates.
    QRectF plotRect() const;
    QPointF pointAt(int index) const;
    // The plotted position whose point lies within the touch distance of x, none otherwise.
    Q_INVOKABLE int indexNear(qreal x) const;
    // No point under the pointer any more (the chart shows another run of buckets).
    Q_INVOKABLE void clearHit() { setHit(-1, 0); }
    // The width the scrolling form gives n positions (the leading inset included).
    Q_INVOKABLE static qreal scrollingWidth(int positions) {
        return positions * kPositionWidth + kLeftReserved;
    }

    // The current bucket's dot: a filled disc of radius 4.5 and a dashed ring of radius 7
    // (dashes of 4, gaps of 3, width 1.5) around it.
    static void paintDashedRingDot(QPainter *painter, const QPointF &centre, const QColor &color,
                                   const QColor &ringColor);

    void paint(QPainter *painter) override;

signals:
    void changed();
    void hitChanged();
    void bucketTapped(int index);

protected:
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Asks for a paint, or, while hidden, for one when shown again.
    void repaint();
    void setHit(int index, double value);
    QFont labelFont() const;
    void pointerAt(qreal x);
    void measureLeftReserved();

    QVariantList m_bucketList;
    QList<history::ChartBucket> m_buckets;
    int m_plotted = 0;
    history::YScale m_scale;
    qreal m_leftReserved = kLeftReserved;
    int m_labelStride = 0;
    int m_highlighted = -1;
    bool m_hideLeftTitles = false;
    bool m_axisOnly = false;
    QColor m_primary = QColor(0xd3, 0x4b, 0x3c);
    QColor m_onSurface = Qt::black;
    QColor m_outlineVariant = Qt::lightGray;
    QColor m_labelColor = Qt::gray;
    QString m_fontFamily;
    int m_hitIndex = -1;
    double m_hitValue = 0;
    bool m_paintWhenShown = false;
};
