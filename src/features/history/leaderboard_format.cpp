/*
 * Turns leaderboard values into the texts, sizes and colours that the views show, in Chinese or
 * English by the `zh` flag. The free functions hold the rules; subtitle is handed the current time
 * rather than reading it. The chart helpers build on one another: chartMaxY uses pickNiceStep, and
 * labelStride divides by labelSlots. The LeaderboardFormat members at the end adapt QML values,
 * turning an invalid date or a missing rank into an empty optional.
 */
#include "features/history/leaderboard_format.h"

#include "core/country_names.h"
#include "core/text_fit.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace leaderboard {

// The five invisible separators (U+2063) keep this apart from a nickname typed as plain "anon";
// displayName compares the whole string.
QString anonymousMarker() {
    return QString(5, QChar(0x2063)) + QStringLiteral("anon");
}

QString windowLabel(const QString &kind, bool zh) {
    if (kind == QLatin1String("day"))
        return zh ? QStringLiteral("今日") : QStringLiteral("Today");
    if (kind == QLatin1String("week"))
        return zh ? QStringLiteral("本周") : QStringLiteral("Week");
    if (kind == QLatin1String("month"))
        return zh ? QStringLiteral("本月") : QStringLiteral("Month");
    if (kind == QLatin1String("year"))
        return zh ? QStringLiteral("本年") : QStringLiteral("Year");
    return zh ? QStringLiteral("全部") : QStringLiteral("All time");
}

QString displayName(const QString &nickname, bool isMe, bool zh) {
    // Another client may have stored any length: the tile lays out a bounded start.
    if (nickname != anonymousMarker())
        return displayText(nickname);
    const QString anon = zh ? QStringLiteral("匿名用户") : QStringLiteral("Anonymous");
    if (!isMe)
        return anon;
    return anon + QLatin1Char(' ') + (zh ? QStringLiteral("(你)") : QStringLiteral("(you)"));
}

QString subtitle(const std::optional<QDateTime> &fetchedAt, const QDateTime &now, bool zh) {
    const QString base = zh ? QStringLiteral("按 25 分钟标准番茄换算")
                            : QStringLiteral("Counted as 25-min standard pomodoros");
    if (!fetchedAt || !fetchedAt->isValid())
        return base;
    // Integer division drops the remainder: 59 seconds give 0, and 150 minutes show as "2h ago". A
    // fetch time ahead of `now` reads "Just now".
    const qint64 minutes = fetchedAt->secsTo(now) / 60;
    QString ago;
    if (minutes < 1)
        ago = zh ? QStringLiteral("刚刚更新") : QStringLiteral("Just now");
    else if (minutes >= 60)
        ago = QString::number(minutes / 60) + (zh ? QStringLiteral(" 小时前") : QStringLiteral("h ago"));
    else
        ago = QString::number(minutes) + (zh ? QStringLiteral(" 分钟前") : QStringLiteral("m ago"));
    return base + QStringLiteral(" · ") + ago;
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// For max 31, step 5 gives ceil(6.2) + 1 = 8, too many; step 10 gives 4 + 1 = 5 and is returned.
int pickNiceStep(int max) {
    for (int step : {1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000})
        if (int(std::ceil(double(max) / step)) + 1 <= 7)
            return step;
    return 5000;
}

// A count of 0 or less is treated as 1, so the axis keeps a height above zero; 31 gives step 10
// and a top of 40.
int chartMaxY(int maxUserCount) {
    const int max = maxUserCount <= 0 ? 1 : maxUserCount;
    const int step = pickNiceStep(max);
    return step * int(std::ceil(double(max) / step));
}

int barWidth(int n) {
    return n <= 10 ? 16 : n <= 20 ? 8 : n <= 50 ? 4 : 2;
}

// A width of 300 gives 272 / 28 = 9.7, so 9 slots; the lower bound of 2 keeps labelStride's
// divisor above zero.
int labelSlots(qreal w) {
    return std::clamp(int(std::floor(std::clamp(w - 28, 40.0, 99999.0) / 28)), 2, 30);
}

// 50 points at width 300 give ceil(50 / 9) = 6; no points give 0, raised to a stride of 1.
int labelStride(int n, qreal w) {
    return std::clamp(int(std::ceil(double(n) / labelSlots(w))), 1, 999);
}

QString rankLine(const std::optional<int> &myRank, int totalUsers, bool zh) {
    if (!myRank || totalUsers <= 0)
        return QString();
    // Rank 5 of 50 gives 90, shown without decimals; a share below 10 keeps one.
    const double pct = (1.0 - double(*myRank) / totalUsers) * 100.0;
    const QString x = QString::number(pct, 'f', pct >= 10 ? 0 : 1);
    return zh ? QStringLiteral("你排名 %1，超过 %2% 的用户").arg(*myRank).arg(x)
              : QStringLiteral("Rank %1 · ahead of %2% of users").arg(*myRank).arg(x);
}

QString distributionTitle(const QString &label, bool zh) {
    return label + (zh ? QStringLiteral(" 番茄数分布") : QStringLiteral(" pomodoro distribution"));
}

QString barTooltip(int pomodoros, int users, bool zh) {
    return zh ? QStringLiteral("番茄数：%1，人数：%2").arg(pomodoros).arg(users)
              : QStringLiteral("%1 🍅 · %2 users").arg(pomodoros).arg(users);
}

QString countryName(const QString &code, bool zh) {
    return countryDisplayName(code, zh ? QStringLiteral("zh") : QStringLiteral("en"));
}

QColor medalColor(int rank) {
    switch (rank) {
    case 1:
        return QColor(0xFF, 0xC1, 0x07); // amber
    case 2:
        return QColor(0x9E, 0x9E, 0x9E); // grey
    case 3:
        return QColor(0x79, 0x55, 0x48); // brown
    default:
        return QColor();
    }
}

QString rankText(int rank) {
    if (rank < 1)
        return QStringLiteral("\u2013");
    return rank > 999 ? QStringLiteral("999+") : QString::number(rank);
}

} // namespace leaderboard

QString LeaderboardFormat::subtitle(const QDateTime &fetchedAt, bool zh) const {
    return leaderboard::subtitle(fetchedAt.isValid() ? std::optional<QDateTime>(fetchedAt) : std::nullopt,
                                 QDateTime::currentDateTime(), zh);
}

QString LeaderboardFormat::rankLine(const QVariantMap &meta, bool zh) const {
    if (meta.isEmpty())
        return QString();
    // metaFor stores an invalid QVariant for a user without a rank; toInt() alone would make it 0
    // and the line would announce rank 0.
    const QVariant rank = meta.value(QStringLiteral("myRank"));
    return leaderboard::rankLine(rank.isValid() && !rank.isNull() ? std::optional<int>(rank.toInt())
                                                                  : std::nullopt,
                                 meta.value(QStringLiteral("totalUsers")).toInt(), zh);
}
