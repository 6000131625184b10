/*
 * Writes a RepeatConfig as JSON and reads it back, as an object or as text; the text reader parses
 * and hands over to the object reader. Both writers put out all three keys, with null for a value
 * that is not set. Reading is all or nothing: one value of the wrong type gives no config, not a
 * partial one.
 */
#include "data/models/repeat_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// JSON has one number type; an integer is a number without a fraction. Values beyond int are
// refused like any other wrong type rather than wrapped.
std::optional<int> readInt(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range test has to come before the cast, as casting a double that does not fit an int is
    // undefined. 3.0 passes as 3; 3.5 and 3000000000 are refused.
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

// Absent and null both mean none; anything else must be an integer. Returns false on a wrong type.
bool readOptionalInt(const QJsonObject &json, const QString &key, std::optional<int> &out) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) {
        out = std::nullopt;
        return true;
    }
    // After a wrong type `out` is none as well, so only the return value tells that from an absent
    // key.
    out = readInt(v);
    return out.has_value();
}

QString intText(const std::optional<int> &v) {
    return v ? QString::number(*v) : QStringLiteral("null");
}

} // namespace

QJsonObject RepeatConfig::toJson() const {
    QJsonObject json;
    if (days) {
        QJsonArray array;
        for (int d : *days)
            array.append(d);
        json.insert(QStringLiteral("days"), array);
    } else {
        json.insert(QStringLiteral("days"), QJsonValue::Null);
    }
    json.insert(QStringLiteral("lunarMonth"),
                lunarMonth ? QJsonValue(*lunarMonth) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("lunarDay"), lunarDay ? QJsonValue(*lunarDay) : QJsonValue(QJsonValue::Null));
    return json;
}

QString RepeatConfig::toJsonString() const {
    // Written by hand: QJsonObject orders its keys alphabetically, the stored text keeps this order.
    QString daysText = QStringLiteral("null");
    // No list and an empty list stay distinct, null against []. Days 1 and 3 with lunarDay 15 and
    // no lunarMonth give {"days":[1,3],"lunarMonth":null,"lunarDay":15}.
    if (days) {
        QStringList parts;
        parts.reserve(days->size());
        for (int d : *days)
            parts.append(QString::number(d));
        daysText = QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QStringLiteral("{\"days\":%1,\"lunarMonth\":%2,\"lunarDay\":%3}")
        .arg(daysText, intText(lunarMonth), intText(lunarDay));
}

std::optional<RepeatConfig> RepeatConfig::fromJson(const QJsonObject &json) {
    RepeatConfig config;
    const QJsonValue daysValue = json.value(QStringLiteral("days"));
    if (!daysValue.isUndefined() && !daysValue.isNull()) {
        if (!daysValue.isArray())
            return std::nullopt;
        QList<int> days;
        const QJsonArray array = daysValue.toArray();
        days.reserve(array.size());
        for (const QJsonValue &element : array) {
            // [1,"2"] is refused whole; dropping the bad element would silently change the days.
            const std::optional<int> d = readInt(element);
            if (!d)
                return std::nullopt;
            days.append(*d);
        }
        config.days = std::move(days);
    }
    if (!readOptionalInt(json, QStringLiteral("lunarMonth"), config.lunarMonth) ||
        !readOptionalInt(json, QStringLiteral("lunarDay"), config.lunarDay))
        return std::nullopt;
    return config;
}

std::optional<RepeatConfig> RepeatConfig::fromJsonString(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    // The text "{}" passes and gives a config with nothing set, which is not the same as none; a
    // top-level array gives none.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

size_t qHash(const RepeatConfig &config, size_t seed) {
    const auto opt = [](const std::optional<int> &v) {
        return v ? qHashMulti(0, true, *v) : qHashMulti(0, false);
    };
    // An empty list hashes to the seed 1 and no list to 0, and the bool in opt likewise separates
    // none from a stored 0. The order of the days counts, so [1,3] and [3,1] are hashed as
    // different lists.
    const size_t daysHash = config.days ? qHashRange(config.days->cbegin(), config.days->cend(), 1) : 0;
    return qHashMulti(seed, daysHash, opt(config.lunarMonth), opt(config.lunarDay));
}
