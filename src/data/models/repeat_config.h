#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The details of a repeat rule, stored as JSON text in a task's repeat_config column.
// Weekly rules list weekdays 1 (Monday) to 7 (Sunday), monthly rules days of the month; writers keep
// `days` ascending, because the next-date rules walk the list in its stored order. The lunar fields
// are kept and compared only.
class RepeatConfig {
public:
    RepeatConfig() = default;
    RepeatConfig(std::optional<QList<int>> days, std::optional<int> lunarMonth, std::optional<int> lunarDay)
        : days(std::move(days)), lunarMonth(lunarMonth), lunarDay(lunarDay) {}

    // None or empty means "no listed days".
    std::optional<QList<int>> days;
    std::optional<int> lunarMonth;
    std::optional<int> lunarDay;

    bool hasDays() const { return days && !days->isEmpty(); }

    QJsonObject toJson() const;
    // Always the three keys in the order days, lunarMonth, lunarDay, none as null, no white space:
    // {"days":[1,3,5],"lunarMonth":null,"lunarDay":null}
    QString toJsonString() const;

    // None for a value of the wrong type anywhere; never throws.
    static std::optional<RepeatConfig> fromJson(const QJsonObject &json);
    // None for none, an empty text, text that is not a JSON object, or a wrong type.
    static std::optional<RepeatConfig> fromJsonString(const std::optional<QString> &text);

    bool operator==(const RepeatConfig &) const = default;
};

size_t qHash(const RepeatConfig &config, size_t seed = 0);
