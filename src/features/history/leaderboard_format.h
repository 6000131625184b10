#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The texts and numbers of the leaderboard views, outside QML so they can be tested.
namespace leaderboard {

// The nickname the backend sends for a user who appears anonymously.
QString anonymousMarker();
QString windowLabel(const QString &kind, bool zh);
QString displayName(const QString &nickname, bool isMe, bool zh);
QString subtitle(const std::optional<QDateTime> &fetchedAt, const QDateTime &now, bool zh);
QString oneDecimal(double value);
// The first of 1, 5, 10, ... 5000 for which ceil(max / step) + 1 is at most 7 (5000 when none is).
int pickNiceStep(int max);
int chartMaxY(int maxUserCount);
int barWidth(int pointCount);
int labelSlots(qreal chartWidth);
int labelStride(int pointCount, qreal chartWidth);
// "Rank 20 · ahead of 4.8% of users"; empty without a rank or users.
QString rankLine(const std::optional<int> &myRank, int totalUsers, bool zh);
QString distributionTitle(const QString &windowLabel, bool zh);
QString barTooltip(int pomodoros, int users, bool zh);
// The localised name of a two-letter country code, or the code itself.
QString countryName(const QString &code, bool zh);
// 1 amber, 2 grey, 3 brown; invalid from 4 on.
QColor medalColor(int rank);
// The text of a rank badge, which holds three digits: "999+" above 999, and "–" for a rank below
// 1, which no place on a board has.
QString rankText(int rank);

} // namespace leaderboard

// The leaderboard views' helpers for QML.
class LeaderboardFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LeaderboardFormat(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString windowLabel(const QString &kind, bool zh) const {
        return leaderboard::windowLabel(kind, zh);
    }
    Q_INVOKABLE QString displayName(const QString &nickname, bool isMe, bool zh) const {
        return leaderboard::displayName(nickname, isMe, zh);
    }
    Q_INVOKABLE QString subtitle(const QDateTime &fetchedAt, bool zh) const;
    Q_INVOKABLE QString oneDecimal(double value) const { return leaderboard::oneDecimal(value); }
    Q_INVOKABLE QString rankLine(const QVariantMap &meta, bool zh) const;
    Q_INVOKABLE QString distributionTitle(const QString &label, bool zh) const {
        return leaderboard::distributionTitle(label, zh);
    }
    Q_INVOKABLE QString countryName(const QString &code, bool zh) const {
        return leaderboard::countryName(code, zh);
    }
    Q_INVOKABLE QColor medalColor(int rank) const { return leaderboard::medalColor(rank); }
    Q_INVOKABLE QString rankText(int rank) const { return leaderboard::rankText(rank); }
};
