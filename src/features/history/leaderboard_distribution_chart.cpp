/*
 * Draws pairs of a pomodoro count and a user count as a bar chart, and tracks which bar the
 * pointer picks. Writing the points fills a sorted list, and the layout is computed from that list
 * and the item's current size on each call, with nothing cached. Painting, hit testing and the
 * tooltip position use the same layout, so they agree. Changes to data or appearance emit changed,
 * which schedules a repaint. The picked bar is kept as its pomodoro count; when that changes,
 * hoverChanged tells readers to fetch the tooltip text and position again.
 */
#include "features/history/leaderboard_distribution_chart.h"

#include "features/history/leaderboard_format.h"

#include <QFontMetricsF>
#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Pixel margins around the plot. kLeftLabels is only a minimum, so code that needs the plot's left
// edge has to take it from plotRect() rather than add up these constants.
constexpr qreal kLeftName = 16, kLeftLabels = 28, kBottomLabels = 24, kBottomName = 18, kTop = 8, kRight = 4;
// Between an axis value and the plot.
constexpr qreal kLabelGap = 4;
} // namespace

LeaderboardDistributionChart::LeaderboardDistributionChart(QQuickItem *parent) : QQuickPaintedItem(parent) {
    // A QQuickItem receives neither hover events nor mouse buttons by default, so the handlers
    // below depend on these two calls.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    // The properties declared with MEMBER have no setter here; their changed signal is what gets a
    // new colour or font painted.
    connect(this, &LeaderboardDistributionChart::changed, this, [this] { update(); });
    // A new size moves the bars, and the tooltip with its bar.
    auto resized = [this] {
        update();
        // The picked count stays the same on a resize, but hoverPoint() depends on the size, so
        // its readers have to be told.
        if (m_hoverPomodoros)
            emit hoverChanged();
    };
    connect(this, &QQuickItem::widthChanged, this, resized);
    connect(this, &QQuickItem::heightChanged, this, resized);
}

void LeaderboardDistributionChart::setPoints(const QVariantList &points) {
    m_points = points;
    m_sorted.clear();
    for (const QVariant &p : points) {
        const QVariantMap m = p.toMap();
        m_sorted.append(
            {m.value(QStringLiteral("pomodoros")).toInt(), m.value(QStringLiteral("userCount")).toInt()});
    }
    // Points with equal pomodoro counts end up next to each other in input order; layoutBars()
    // relies on this to find the start of such a run.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // New data (a refresh): the bar pointed at may be gone or stand elsewhere.
    clearHover();
    emit changed();
}

void LeaderboardDistributionChart::setMyPomodoros(int mine) {
    if (m_mine == mine)
        return;
    m_mine = mine;
    emit changed();
}

void LeaderboardDistributionChart::setZh(bool zh) {
    if (m_zh == zh)
        return;
    m_zh = zh;
    emit changed();
    // The tooltip text depends on the language, and its property is notified by hoverChanged, not
    // by changed.
    emit hoverChanged();
}

int LeaderboardDistributionChart::maxY() const {
    int max = 0;
    for (const auto &p : m_sorted)
        max = std::max(max, p.second);
    return leaderboard::chartMaxY(max);
}

QFont LeaderboardDistributionChart::labelFont() const {
    QFont font;
    if (!m_fontFamily.isEmpty())
        font.setFamily(m_fontFamily);
    font.setPixelSize(10);
    return font;
}

// Measures with the same font that paint() uses for the values. A top value up to 24 px wide keeps
// the minimum, 24 + 4 = 28; one of 30.2 px takes 31 + 4 = 35, and the plot starts further right.
qreal LeaderboardDistributionChart::leftLabelsWidth() const {
    // The values are whole multiples of the step up to maxY, so the top one is the widest.
    const qreal widest = QFontMetricsF(labelFont()).horizontalAdvance(QString::number(maxY()));
    return std::max(kLeftLabels, std::ceil(widest) + kLabelGap);
}

QRectF LeaderboardDistributionChart::plotRect() const {
    const qreal left = kLeftName + leftLabelsWidth();
    // At 300 x 200 with the minimum label width, left is 16 + 28 = 44, and the plot is 300 - 44 -
    // 4 = 252 wide and 200 - 8 - 24 - 18 = 150 high. An item smaller than its margins gets a plot
    // of size zero, not a negative one.
    return QRectF(left, kTop, std::max(0.0, width() - left - kRight),
                  std::max(0.0, height() - kTop - kBottomLabels - kBottomName));
}

QList<LeaderboardDistributionChart::AxisLabel> LeaderboardDistributionChart::axisLabels() const {
    QList<AxisLabel> labels;
    if (m_sorted.isEmpty())
        return labels;
    const QRectF plot = plotRect();
    const int top = maxY();
    const int step = leaderboard::pickNiceStep(top);
    // The loop ends only if the step is positive.
    for (int v = 0; v <= top; v += step) {
        // The product is floating point before the division, so nothing is truncated: with a plot
        // from 8 to 158 and a top of 10, the value 5 lies at 158 - 150 * 5 / 10 = 83. The 16 px
        // box is centred there, and paint() takes the grid line's position from that centre.
        const qreal y = plot.bottom() - plot.height() * v / top;
        labels.append(
            {QString::number(v), QRectF(kLeftName, y - 8, plot.left() - kLeftName - kLabelGap, 16)});
    }
    return labels;
}

QList<LeaderboardDistributionChart::Bar> LeaderboardDistributionChart::layoutBars() const {
    QList<Bar> bars;
    const int n = int(m_sorted.size());
    if (n == 0)
        return bars;
    const QRectF plot = plotRect();
    const int top = maxY();
    const qreal w = leaderboard::barWidth(n);
    const int stride = leaderboard::labelStride(n, width());
    // Each bar is centred in an equal share of the plot: 4 bars in 252 px get slots of 63, the
    // first centred 31.5 px from the left edge.
    const qreal slot = plot.width() / n;
    for (int i = 0; i < n; ++i) {
        Bar b;
        b.pomodoros = m_sorted[i].first;
        b.users = m_sorted[i].second;
        const qreal h = plot.height() * std::clamp(double(b.users) / top, 0.0, 1.0);
        const qreal cx = plot.left() + slot * (i + 0.5);
        b.rect = QRectF(cx - w / 2, plot.bottom() - h, w, h);
        b.mine = b.pomodoros == m_mine;
        // Bars with the same count take the label decision of the first of their run, so they are
        // labelled together or not at all. With a stride of 3 and the counts 5, 5, 8, 9, both
        // fives (run start 0) and the 9 (index 3) are labelled, the 8 is not.
        int first = i;
        while (first > 0 && m_sorted[first - 1].first == b.pomodoros)
            --first;
        b.labelled = first % stride == 0;
        bars.append(b);
    }
    return bars;
}

void LeaderboardDistributionChart::paint(QPainter *p) {
    if (m_sorted.isEmpty())
        return;
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont small = labelFont();
    QFont name = small;
    name.setPixelSize(11);

    // Horizontal grid lines with their values on the left.
    p->setFont(small);
    const QList<AxisLabel> labels = axisLabels();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const AxisLabel &label = labels[i];
        const qreal y = label.rect.center().y();
        // The zero line gets no grid line, as the axis line is drawn there after the loop.
        if (i > 0) {
            p->setPen(QPen(m_gridColor, 1));
            p->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p->setPen(m_labelColor);
        p->drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter, label.text);
    }
    p->setPen(QPen(m_axisColor, 1));
    p->drawLine(plot.bottomLeft(), plot.bottomRight());

    for (const Bar &b : layoutBars()) {
        QPainterPath path;
        // Half the shorter side limits the corner radius, so the two curves cannot overlap: a bar
        // 3 px high gets 1.5 instead of 2, and one of no height gets 0.
        const qreal r = std::min<qreal>(2, std::min(b.rect.width(), b.rect.height()) / 2);
        path.moveTo(b.rect.bottomLeft());
        path.lineTo(b.rect.left(), b.rect.top() + r);
        path.quadTo(b.rect.topLeft(), QPointF(b.rect.left() + r, b.rect.top()));
        path.lineTo(b.rect.right() - r, b.rect.top());
        path.quadTo(b.rect.topRight(), QPointF(b.rect.right(), b.rect.top() + r));
        path.lineTo(b.rect.bottomRight());
        path.closeSubpath();
        if (b.mine) {
            p->setPen(QPen(m_highlightBorderColor, 1.2));
            p->setBrush(m_highlightColor);
        } else {
            QColor c = m_barColor;
            // Replaces whatever alpha barColor carries.
            c.setAlpha(180);
            p->setPen(Qt::NoPen);
            p->setBrush(c);
        }
        p->drawPath(path);
        if (b.labelled) {
            p->setPen(m_labelColor);
            p->drawText(QRectF(b.rect.center().x() - 20, plot.bottom() + 4, 40, 14),
                        Qt::AlignHCenter | Qt::AlignTop, QString::number(b.pomodoros));
        }
    }

    // Axis names.
    p->setFont(name);
    p->setPen(m_labelColor);
    p->drawText(QRectF(plot.left(), plot.bottom() + kBottomLabels + 2, plot.width(), kBottomName - 2),
                Qt::AlignHCenter | Qt::AlignTop,
                m_zh ? QStringLiteral("番茄数") : QStringLiteral("Pomodoros"));
    p->save();
    // After the rotation by -90 degrees, x runs up the item and y runs to the right. The box below
    // therefore covers the leftmost kLeftName pixels over the plot's height, and the text reads
    // upwards.
    p->translate(0, plot.center().y());
    p->rotate(-90);
    p->drawText(QRectF(-plot.height() / 2, 0, plot.height(), kLeftName), Qt::AlignCenter,
                m_zh ? QStringLiteral("人数") : QStringLiteral("Users"));
    p->restore();
}

void LeaderboardDistributionChart::hoverAt(const QPointF &pos) {
    std::optional<int> hit;
    const QRectF plot = plotRect();
    const QList<Bar> bars = layoutBars();
    const qreal slot = bars.isEmpty() ? 0 : plot.width() / bars.size();
    for (const Bar &b : bars) {
        // The whole slot over the full plot height counts as the bar, so a very short bar can
        // still be picked. A bar wider than its slot reaches to its own edges. On a shared border,
        // the first bar in sorted order wins.
        if (std::abs(pos.x() - b.rect.center().x()) <= std::max<qreal>(slot / 2, b.rect.width() / 2) &&
            pos.y() >= plot.top() && pos.y() <= plot.bottom()) {
            hit = b.pomodoros;
            break;
        }
    }
    // Moves within the same bar emit nothing. Neighbouring bars with equal counts are one target
    // here, since only the count is compared.
    if (hit != m_hoverPomodoros) {
        m_hoverPomodoros = hit;
        emit hoverChanged();
    }
}

void LeaderboardDistributionChart::clearHover() {
    if (!m_hoverPomodoros)
        return;
    m_hoverPomodoros.reset();
    emit hoverChanged();
}

QString LeaderboardDistributionChart::hoverText() const {
    if (!m_hoverPomodoros)
        return {};
    // With duplicate counts the first match is used, as in hoverPoint(), so text and position
    // belong to the same bar.
    for (const auto &[pomodoros, users] : m_sorted)
        if (pomodoros == *m_hoverPomodoros)
            return leaderboard::barTooltip(pomodoros, users, m_zh);
    return {};
}

QPointF LeaderboardDistributionChart::hoverPoint() const {
    if (m_hoverPomodoros)
        for (const Bar &b : layoutBars())
            if (b.pomodoros == *m_hoverPomodoros)
                return QPointF(b.rect.center().x(), b.rect.top());
    // With no bar picked this is (0, 0), which is also a valid position, so the point alone does
    // not tell whether there is a tooltip.
    return {};
}

// The pointer can come to rest on a bar with the move that enters the chart.
void LeaderboardDistributionChart::hoverEnterEvent(QHoverEvent *event) {
    hoverAt(event->position());
}

void LeaderboardDistributionChart::hoverMoveEvent(QHoverEvent *event) {
    hoverAt(event->position());
}

void LeaderboardDistributionChart::hoverLeaveEvent(QHoverEvent *) {
    clearHover();
}

// A press (a touch, or a click without hover) shows the bar under it; while the button is held
// the tooltip follows the pointer, and it goes when the pointer leaves the chart.
void LeaderboardDistributionChart::mousePressEvent(QMouseEvent *event) {
    // The event stays accepted because the base handler, which ignores it, is not called; this
    // makes the item receive the moves and the release that follow.
    hoverAt(event->position());
}

void LeaderboardDistributionChart::mouseMoveEvent(QMouseEvent *event) {
    if (contains(event->position()))
        hoverAt(event->position());
    else
        clearHover();
}

void LeaderboardDistributionChart::mouseReleaseEvent(QMouseEvent *event) {
    // A release inside the chart leaves the tooltip in place, so it remains readable after a tap.
    if (!contains(event->position()))
        clearHover();
}

void LeaderboardDistributionChart::mouseUngrabEvent() {
    // Another item took the pointer (the list scrolls): nothing is pointed at here any more.
    if (!isUnderMouse())
        clearHover();
}

// Hidden (another window tab), the chart points at nothing.
void LeaderboardDistributionChart::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemVisibleHasChanged && !value.boolValue)
        clearHover();
    QQuickPaintedItem::itemChange(change, value);
}
