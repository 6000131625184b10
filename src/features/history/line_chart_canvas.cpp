/*
 * Turns a list of value buckets into a painted line chart and tracks which point the pointer is
 * near. The setters store an input and emit changed(), which the constructor ties to repaint(), so
 * they ask for no paint themselves. setBuckets() derives the plotted count, the y scale and the
 * width of the label column, and the geometry, the painting and the hit test all work from these.
 * Pointer events pass through indexNear() to setHit(), which holds the index and value of the
 * touched point and asks for its own repaint.
 */
#include "features/history/line_chart_canvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

using namespace history;

LineChartCanvas::LineChartCanvas(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    measureLeftReserved();
    connect(this, &LineChartCanvas::changed, this, &LineChartCanvas::repaint);
    connect(this, &QQuickItem::widthChanged, this, &LineChartCanvas::repaint);
    connect(this, &QQuickItem::heightChanged, this, &LineChartCanvas::repaint);
}

// A hidden chart is painted when it shows: a view hidden while it takes new figures would
// otherwise paint them in the frame that hides it, and again when it shows them.
void LineChartCanvas::repaint() {
    // isVisible() is the effective visibility, so a hidden ancestor defers the paint too.
    if (isVisible()) {
        update();
        return;
    }
    m_paintWhenShown = true;
}

// The second half of repaint(): however many inputs changed while the item was hidden, showing it
// asks for one paint.
void LineChartCanvas::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && m_paintWhenShown) {
        m_paintWhenShown = false;
        update();
    }
}

// There is no comparison with the old list, so each call emits changed(). A key missing from a map
// reads as an empty label, 0 or false.
void LineChartCanvas::setBuckets(const QVariantList &buckets) {
    m_bucketList = buckets;
    m_buckets.clear();
    for (const QVariant &v : buckets) {
        const QVariantMap m = v.toMap();
        m_buckets.append(ChartBucket{
            m.value(QStringLiteral("label")).toString(), m.value(QStringLiteral("value")).toDouble(),
            m.value(QStringLiteral("isFuture")).toBool(), m.value(QStringLiteral("isCurrent")).toBool()});
    }
    m_plotted = plottedCount(m_buckets);
    m_scale = chartYScale(m_buckets);
    // Must follow the new m_scale, since the width is taken from maxY, and come before changed(),
    // which also announces leftReserved.
    measureLeftReserved();
    // The readout keeps its point across new inputs while that point still exists.
    if (m_hitIndex >= m_plotted)
        setHit(-1, 0);
    emit changed();
}

void LineChartCanvas::setLabelStride(int stride) {
    if (m_labelStride != stride) {
        m_labelStride = stride;
        emit changed();
    }
}

void LineChartCanvas::setHighlightedIndex(int index) {
    if (m_highlighted != index) {
        m_highlighted = index;
        emit changed();
    }
}

void LineChartCanvas::setHideLeftTitles(bool hide) {
    if (m_hideLeftTitles != hide) {
        m_hideLeftTitles = hide;
        emit changed();
    }
}

void LineChartCanvas::setAxisOnly(bool axisOnly) {
    if (m_axisOnly != axisOnly) {
        m_axisOnly = axisOnly;
        // A pinned axis takes neither hover nor buttons, so the pointer reaches the items beneath
        // it.
        setAcceptHoverEvents(!axisOnly);
        setAcceptedMouseButtons(axisOnly ? Qt::NoButton : Qt::LeftButton);
        emit changed();
    }
}

// Each use expands to a setter that emits only on a real difference, so a binding that yields the
// same colour again costs no paint.
#define QLM_CHART_COLOR_SETTER(name, member)                                                                 \
    void LineChartCanvas::name(const QColor &c) {                                                            \
        if (member != c) {                                                                                   \
            member = c;                                                                                      \
            emit changed();                                                                                  \
        }                                                                                                    \
    }
QLM_CHART_COLOR_SETTER(setPrimaryColor, m_primary)
QLM_CHART_COLOR_SETTER(setOnSurfaceColor, m_onSurface)
QLM_CHART_COLOR_SETTER(setOutlineVariantColor, m_outlineVariant)
QLM_CHART_COLOR_SETTER(setLabelColor, m_labelColor)
#undef QLM_CHART_COLOR_SETTER

void LineChartCanvas::setFontFamily(const QString &family) {
    if (m_fontFamily != family) {
        m_fontFamily = family;
        // Measured before the signal: readers of leftReserved are told through changed() and would
        // otherwise fetch the width of the old font.
        measureLeftReserved();
        emit changed();
    }
}

// --- Geometry ------------------------------------------------------------------------------------

QFont LineChartCanvas::labelFont() const {
    QFont font;
    // An empty family leaves the application's default font in place.
    if (!m_fontFamily.isEmpty())
        font.setFamily(m_fontFamily);
    // paint() derives its line height from pixelSize(), which is -1 for a font sized in points, so
    // the size has to be set in pixels.
    font.setPixelSize(10);
    return font;
}

qreal LineChartCanvas::leftReserved() const {
    return m_leftReserved;
}

void LineChartCanvas::measureLeftReserved() {
    // The top label is the widest: the labels run from 0 up to maxY. Measured when the scale or
    // the font changes, not for every point the geometry places.
    const qreal widest = QFontMetricsF(labelFont()).horizontalAdvance(QString::number(m_scale.maxY));
    // With a widest label of 18.3 the sum is 2 + 19 + 6 = 27 and the column stays at 28; with 24.2
    // it is 2 + 25 + 6 = 33 and the column grows.
    m_leftReserved = std::max(kLeftReserved, kLabelLead + std::ceil(widest) + kLabelGap);
}

// An item 200 high gets a plot from y 10 to y 162, which leaves 38 for the position labels. The
// sizes stop at 0, so an item smaller than its insets yields an empty plot, not a negative one.
QRectF LineChartCanvas::plotRect() const {
    const qreal left = m_hideLeftTitles ? 0 : leftReserved();
    return QRectF(left, kTopInset, std::max<qreal>(0, width() - left),
                  std::max<qreal>(0, height() - kTopInset - kBottomReserved));
}

QPointF LineChartCanvas::pointAt(int index) const {
    const QRectF r = plotRect();
    // At least 1, because x divides by it even when there are no buckets.
    const int n = std::max<int>(1, int(m_buckets.size()));
    // An index outside the list counts as value 0 and lands on the bottom edge.
    const double value = index >= 0 && index < m_buckets.size() ? m_buckets[index].value : 0;
    // x runs from -0.5 to n - 0.5, so every position has the same width.
    const qreal x = r.left() + (index + 0.5) * r.width() / n;
    // In a plot from x 28, 560 wide, with 10 buckets, index 3 lies at 28 + 3.5 * 56 = 224. With
    // its bottom at 162, a height of 152 and maxY 20, the value 15 lies at 162 - 0.75 * 152 = 48.
    const qreal y = r.bottom() - (m_scale.maxY > 0 ? value / m_scale.maxY : 0) * r.height();
    return {x, y};
}

// Compares x alone, so the height of the pointer does not matter, and looks only at the plotted
// positions. The limit itself counts as a hit and a tie goes to the later point: between points at
// 20 and 40, x 30 is 10 from both and gives the second.
int LineChartCanvas::indexNear(qreal x) const {
    int best = -1;
    qreal bestDistance = kTouchDistance;
    for (int i = 0; i < m_plotted; ++i) {
        const qreal d = std::abs(pointAt(i).x() - x);
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// --- Painting ------------------------------------------------------------------------------------

namespace {

// The dashes of the current bucket's ring around the origin, measured along the circle once:
// finding points by length on a curve is slow enough to show in every frame that draws it.
const QList<QPolygonF> &ringDashes() {
    static const QList<QPolygonF> dashes = [] {
        QPainterPath ring;
        ring.addEllipse(QPointF(0, 0), 7, 7);
        const qreal length = ring.length();
        QList<QPolygonF> out;
        // The circle is about 44 long, so dashes start at 0, 7 and so on up to 42. The last one is
        // cut at the end of the circle, or it would run past the start of the first.
        for (qreal d = 0; d < length; d += 7) {
            const qreal to = std::min(d + 4, length);
            QPolygonF dash;
            const int steps = 6;
            // Both ends are included: six steps give seven points, enough for a short arc to look
            // round.
            for (int s = 0; s <= steps; ++s)
                dash << ring.pointAtPercent(ring.percentAtLength(d + (to - d) * s / steps));
            out << dash;
        }
        return out;
    }();
    return dashes;
}

} // namespace

void LineChartCanvas::paintDashedRingDot(QPainter *painter, const QPointF &centre, const QColor &color,
                                         const QColor &ringColor) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(centre, 4.5, 4.5);

    QPen pen(ringColor, 1.5);
    // The default square cap would add half the pen width, 0.75, to both ends of a dash and shrink
    // the gaps from 3 to 1.5.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (const QPolygonF &dash : ringDashes())
        painter->drawPolyline(dash.translated(centre));
}

void LineChartCanvas::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = plotRect();
    const int n = int(m_buckets.size());
    const QFont font = labelFont();

    // Grid lines and y labels at every interval.
    for (int v = 0; v <= m_scale.maxY; v += m_scale.interval) {
        // The cast keeps the division from being done in integers, where 5 of 20 would give 0.
        const qreal y = r.bottom() - qreal(v) / m_scale.maxY * r.height();
        // Zero gets a label but no grid line, as the solid bottom edge runs there.
        if (!m_axisOnly && v > 0) {
            QPen grid(QColor(m_outlineVariant.red(), m_outlineVariant.green(), m_outlineVariant.blue(), 110),
                      1);
            // Dash lengths count in pen widths; at width 1 they are 4 on and 4 off.
            grid.setDashPattern({4, 4});
            painter->setPen(grid);
            painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        }
        if (!m_hideLeftTitles) {
            painter->setFont(font);
            painter->setPen(m_labelColor);
            // The box is 16 high and centred on the line, and ends kLabelGap before the plot, so
            // numbers of different length align on the right.
            painter->drawText(QRectF(0, y - 8, r.left() - kLabelGap, 16), Qt::AlignRight | Qt::AlignVCenter,
                              QString::number(v));
        }
    }

    // The bottom edge.
    painter->setPen(QPen(m_outlineVariant, 1));
    painter->drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    // The axis copy is complete at this point. Returning on an empty list also keeps the slot
    // width below from dividing by 0.
    if (m_axisOnly || n == 0)
        return;

    // Position labels, 6 below the axis, at most three lines of line height 1.1.
    painter->setFont(font);
    painter->setPen(m_labelColor);
    const qreal lineHeight = font.pixelSize() * 1.1;
    const qreal slot = r.width() / n;
    for (int i = 0; i < n; ++i) {
        if (!showsXLabel(i, n, m_labelStride > 0 ? std::optional<int>(m_labelStride) : std::nullopt))
            continue;
        const QStringList lines = m_buckets[i].label.split(QLatin1Char('\n')).mid(0, 3);
        const qreal cx = pointAt(i).x();
        // In a dense chart a slot can be narrower than its text, so the box is at least 40 wide
        // and may reach over neighbouring slots.
        const qreal w = std::max<qreal>(slot, 40);
        // Lines are 1.1 font sizes apart, but a glyph can reach below that (the Chinese faces
        // do): each line is drawn unclipped, in the whole height of the font.
        for (int l = 0; l < lines.size(); ++l)
            painter->drawText(QRectF(cx - w / 2, r.bottom() + 6 + l * lineHeight, w, lineHeight),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, lines[l]);
    }

    if (m_plotted > 0) {
        QPainterPath line;
        for (int i = 0; i < m_plotted; ++i) {
            const QPointF p = pointAt(i);
            if (i == 0)
                line.moveTo(p);
            else
                line.lineTo(p);
        }
        // The area is closed on a copy, so that the stroke follows the values only and not the
        // sides and the base.
        QPainterPath area = line;
        area.lineTo(pointAt(m_plotted - 1).x(), r.bottom());
        area.lineTo(pointAt(0).x(), r.bottom());
        area.closeSubpath();
        QColor fill = m_primary;
        fill.setAlpha(20);
        painter->fillPath(area, fill);
        QPen pen(m_primary, 2.5);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(line);

        // The touched point's marker: a thin line down to the axis.
        if (m_hitIndex >= 0 && m_hitIndex < m_plotted) {
            QColor marker = m_primary;
            marker.setAlpha(90);
            painter->setPen(QPen(marker, 1.5));
            const QPointF p = pointAt(m_hitIndex);
            painter->drawLine(p, QPointF(p.x(), r.bottom()));
        }

        for (int i = 0; i < m_plotted; ++i) {
            const QPointF p = pointAt(i);
            // The highlight is tested first: a bucket that is both highlighted and current gets
            // the large dot and no ring.
            if (i == m_highlighted) {
                painter->setPen(QPen(m_onSurface, 2));
                painter->setBrush(m_primary);
                painter->drawEllipse(p, 6.5, 6.5);
            } else if (m_buckets[i].isCurrent) {
                paintDashedRingDot(painter, p, m_primary, m_primary);
            } else {
                painter->setPen(Qt::NoPen);
                painter->setBrush(m_primary);
                painter->drawEllipse(p, 4, 4);
            }
        }
    }
}

// --- Pointer -------------------------------------------------------------------------------------

void LineChartCanvas::setHit(int index, double value) {
    // Moving within reach of the same point changes nothing, so it sends no signal and asks for no
    // paint.
    if (m_hitIndex == index && m_hitValue == value)
        return;
    m_hitIndex = index;
    m_hitValue = value;
    emit hitChanged();
    // hitChanged() is not tied to repaint(), so the marker needs this call.
    repaint();
}

void LineChartCanvas::pointerAt(qreal x) {
    const int i = indexNear(x);
    if (i < 0)
        setHit(-1, 0);
    else
        setHit(i, m_buckets[i].value);
}

void LineChartCanvas::hoverMoveEvent(QHoverEvent *event) {
    if (!m_axisOnly)
        pointerAt(event->position().x());
}

void LineChartCanvas::hoverLeaveEvent(QHoverEvent *) {
    setHit(-1, 0);
}

void LineChartCanvas::mousePressEvent(QMouseEvent *event) {
    if (m_axisOnly) {
        event->ignore();
        return;
    }
    pointerAt(event->position().x());
    // Accepting the press makes this item the mouse grabber, which brings the following moves and
    // the release here.
    event->accept();
}

void LineChartCanvas::mouseMoveEvent(QMouseEvent *event) {
    pointerAt(event->position().x());
}

void LineChartCanvas::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF p = event->position();
    // The hit is taken again at the release, so a tap reports the point under the end of a drag,
    // not under its start. contains() drops a release outside the item, where x alone could still
    // match. The readout stays after the release.
    pointerAt(p.x());
    if (m_hitIndex >= 0 && contains(p))
        emit bucketTapped(m_hitIndex);
}

void LineChartCanvas::mouseUngrabEvent() {
    // A drag taken over by the scrolling area ends like a pan: the readout clears.
    setHit(-1, 0);
}
