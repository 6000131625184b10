/*
 * Converts the timer's stored values between text and typed form. Input that cannot be read comes
 * back as none instead of a default, so the caller decides what to do then.
 */
#include "features/timer/timer_persistence.h"

#include <QRegularExpression>

QString formatTimerEndAt(const QDateTime &endAt) {
    // The text carries no zone, so a UTC time written unconverted would be read back shifted by
    // the local offset.
    return endAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseTimerEndAt(const QString &text) {
    static const QRegularExpression localForm(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?$"));
    const QRegularExpressionMatch m = localForm.match(text.trimmed());
    // The fraction is padded on the right: ".5" gives 500 ms, no fraction gives 0.
    if (m.hasMatch()) {
        // Milliseconds are all a QDateTime keeps; further digits are dropped.
        const int ms = m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        // The pattern checks only digit counts; month 13 or hour 25 is refused here.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        const QDateTime dt(date, time, Qt::LocalTime);
        if (!dt.isValid())
            return std::nullopt;
        return dt;
    }
    const QDateTime zoned = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!zoned.isValid())
        return std::nullopt;
    return zoned.toLocalTime();
}

std::optional<int> parseTimerInt(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    // A failed toInt gives 0, so only the flag tells it from a stored "0".
    const int v = text->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
