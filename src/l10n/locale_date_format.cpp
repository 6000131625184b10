/*
 * Formats dates and times from small layout strings. layout() picks the string for a pattern and
 * language, and render() walks through it, replacing runs of letters with numbers. The public
 * functions reject invalid input before rendering. Only the 12-hour clock goes through QLocale,
 * for its day-period words.
 */
#include "l10n/locale_date_format.h"

#include <QLocale>

namespace {

QStringView layout(DatePattern pattern, QStringView localeName) {
    // A prefix test, so "zh_CN" counts as Chinese too.
    const bool zh = localeName.startsWith(u"zh");
    switch (pattern) {
    case DatePattern::yMd:
        return zh ? u"y/M/d" : u"M/d/y";
    case DatePattern::Md:
        return u"M/d";
    case DatePattern::Hm:
        return u"HH:mm";
    }
    // Reached only for a value outside the enum; an empty layout renders as an empty text.
    return {};
}

// y, M and d are numbers without padding; HH and mm two digits.
QString render(QStringView layout, QDate date, QTime time) {
    QString out;
    for (qsizetype i = 0; i < layout.size();) {
        const QChar c = layout[i];
        qsizetype run = 1;
        // Measures how often the letter repeats, which sets the minimum width of the number.
        while (i + run < layout.size() && layout[i + run] == c)
            ++run;
        // Pads but never cuts: hour 9 with "HH" becomes "09", month 11 with a single "M" stays
        // "11", and a single "y" still prints 2024 in full.
        const auto padded = [&](int v) { return QString::number(v).rightJustified(run, u'0'); };
        // Case matters here: M is the month and m the minute.
        switch (c.unicode()) {
        case u'y':
            out += padded(date.year());
            break;
        case u'M':
            out += padded(date.month());
            break;
        case u'd':
            out += padded(date.day());
            break;
        case u'H':
            out += padded(time.hour());
            break;
        case u'm':
            out += padded(time.minute());
            break;
        default:
            // Separators such as "/" and ":" are copied as they stand.
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}

} // namespace

std::optional<DatePattern> datePatternFromName(QStringView name) {
    if (name == u"yMd")
        return DatePattern::yMd;
    if (name == u"Md")
        return DatePattern::Md;
    if (name == u"Hm")
        return DatePattern::Hm;
    return std::nullopt;
}

QString formatDatePattern(DatePattern pattern, const QDateTime &dateTime, QStringView localeName) {
    if (!dateTime.isValid())
        return {};
    return render(layout(pattern, localeName), dateTime.date(), dateTime.time());
}

QString formatDatePattern(DatePattern pattern, QDate date, QStringView localeName) {
    if (!date.isValid())
        return {};
    // The midnight time only fills the parameter; the date patterns have no time letters.
    return render(layout(pattern, localeName), date, QTime(0, 0));
}

QString formatTimeOfDay(QTime time, bool use12Hour, QStringView localeName) {
    if (!time.isValid())
        return {};
    // The empty date is never read, because the Hm layout contains only hours and minutes.
    if (!use12Hour)
        return render(layout(DatePattern::Hm, localeName), QDate(), time);
    // The 12-hour patterns of the two languages (CLDR "hm": "h:mm a", "ah:mm"); QLocale supplies
    // the day-period words ("AM" / "上午").
    const bool zh = localeName.startsWith(u"zh");
    const QLocale locale(zh ? QLocale::Chinese : QLocale::English,
                         zh ? QLocale::China : QLocale::UnitedStates);
    // With AP in the format, h counts from 1 to 12, so 00:05 gives "12:05 AM". The Chinese format
    // puts the word first, without a space.
    return locale.toString(time, zh ? QStringLiteral("APh:mm") : QStringLiteral("h:mm AP"));
}
