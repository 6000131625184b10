#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// A JSON value as written on the wire: numbers keep their text, so 3 and 3.0 differ (QJsonValue
// cannot tell them apart). Read where the other side's integers must be checked as integers.
struct RawJson {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    QByteArray number;
    QString string;
    QList<RawJson> items;
    QList<QPair<QString, RawJson>> members;

    // The member of an object, or null; the last of a repeated key wins, as in common decoders.
    const RawJson *member(const QString &key) const;
    // "null", "boolean", "number", "text", "list" or "object".
    QString typeName() const;
    // A number written as a whole number, without fraction or exponent ("7", "-3"; not "7.0" or
    // "7e0"), within the 64-bit range; none for anything else.
    std::optional<qint64> wholeNumber() const;
};

// Text that is not one JSON value.
class RawJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one JSON value (surrounding white space allowed); throws RawJsonError.
RawJson parseRawJson(const QByteArray &text);

// Reads a JSON list one element at a time, handing each to `each` as soon as it is read, so that
// a long list is never held whole. False, with nothing handed over, when the text is one value
// that is not a list (parseRawJson tells what it is); throws RawJsonError on text that is not JSON.
bool forEachRawJsonItem(const QByteArray &text, const std::function<void(RawJson &&item)> &each);
