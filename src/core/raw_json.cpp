/*
 * Parses JSON text into RawJson trees that keep numbers as written, leaving the conversion to the
 * caller. The recursive-descent parser moves one byte offset forward: value() calls itself for
 * nested values, string() decodes escapes, and take() skips white space before it tests for a
 * mark. Malformed text throws RawJsonError with the offset reached. A document can be returned as
 * one tree, or a top-level array can be handed over item by item without holding the whole list.
 */
#include "core/raw_json.h"

#include <QRegularExpression>

#include <cstring>

// Searches to the end instead of stopping at the first match, so the last of several equal keys
// wins. The pointer leads into this value's own members and is null when the key is absent.
const RawJson *RawJson::member(const QString &key) const {
    const RawJson *found = nullptr;
    for (const auto &m : members)
        if (m.first == key)
            found = &m.second;
    return found;
}

QString RawJson::typeName() const {
    switch (kind) {
    case Kind::null:
        return QStringLiteral("null");
    case Kind::boolean:
        return QStringLiteral("boolean");
    case Kind::number:
        return QStringLiteral("number");
    case Kind::string:
        return QStringLiteral("text");
    case Kind::array:
        return QStringLiteral("list");
    case Kind::object:
        return QStringLiteral("object");
    }
    return QString();
}

// Goes by the spelling: 12 gives 12, while 12.0 and 1e3 give none. So does 9223372036854775808,
// which passes the pattern but is one too large for qint64.
std::optional<qint64> RawJson::wholeNumber() const {
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    if (kind != Kind::number || !whole.match(QString::fromLatin1(number)).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

namespace {

class RawParser {
public:
    explicit RawParser(const QByteArray &text) : s(text) {}

    RawJson document() {
        RawJson v = value(0);
        end();
        return v;
    }

    // Returns false, without checking the rest, when the text does not begin with an array. Items
    // are passed on as they are parsed, so for [1,2,x] the callback has already seen 1 and 2 when
    // the error is thrown.
    bool items(const std::function<void(RawJson &&)> &each) {
        if (!take('['))
            return false;
        if (!take(']')) {
            do
                each(value(1));
            while (take(','));
            if (!take(']'))
                fail("expected ']'");
        }
        end();
        return true;
    }

private:
    // A reference, not a copy: the text must outlive the parser.
    const QByteArray &s;
    qsizetype i = 0;

    // Rejects what follows a complete value: "1 2" fails at offset 2.
    void end() {
        skipSpace();
        if (i != s.size())
            fail("unexpected text after the value");
    }
    [[noreturn]] void fail(const char *what) const {
        throw RawJsonError(
            QStringLiteral("malformed JSON at offset %1: %2").arg(i).arg(QLatin1String(what)).toStdString());
    }
    void skipSpace() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // On a mismatch the white space stays skipped but the character itself is not consumed, so the
    // caller can test for another one.
    bool take(char c) {
        skipSpace();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // A prefix test: for "truex" it consumes four bytes, and the x is rejected by whichever check
    // comes next.
    bool literal(const char *word) {
        const qsizetype n = qsizetype(strlen(word));
        if (s.mid(i, n) == word) {
            i += n;
            return true;
        }
        return false;
    }
    RawJson value(int depth) {
        // Bounds the recursion and with it the stack used. The outermost value has depth 0, so 65
        // nested arrays pass and a 66th fails.
        if (depth > 64)
            fail("nested too deeply");
        skipSpace();
        if (i >= s.size())
            fail("unexpected end");
        RawJson v;
        const char c = s[i];
        if (c == '{') {
            ++i;
            v.kind = RawJson::Kind::object;
            if (take('}'))
                return v;
            do {
                skipSpace();
                if (i >= s.size() || s[i] != '"')
                    fail("expected a key");
                const QString key = string();
                if (!take(':'))
                    fail("expected ':'");
                // Repeated keys are kept in source order. After a comma the loop demands another
                // key, so a trailing comma is an error.
                v.members.append({key, value(depth + 1)});
            } while (take(','));
            if (!take('}'))
                fail("expected '}'");
        } else if (c == '[') {
            ++i;
            v.kind = RawJson::Kind::array;
            if (take(']'))
                return v;
            do
                v.items.append(value(depth + 1));
            while (take(','));
            if (!take(']'))
                fail("expected ']'");
        } else if (c == '"') {
            v.kind = RawJson::Kind::string;
            v.string = string();
        } else if (literal("true")) {
            v.kind = RawJson::Kind::boolean;
            v.boolean = true;
        } else if (literal("false")) {
            v.kind = RawJson::Kind::boolean;
        } else if (literal("null")) {
            v.kind = RawJson::Kind::null;
        } else {
            static const QRegularExpression number(
                QStringLiteral("^-?(0|[1-9]\\d*)(\\.\\d+)?([eE][+-]?\\d+)?"));
            // Looks at a short slice, so the cost does not grow with the text that remains.
            // Latin-1 turns each byte into one character, which lets the match length serve as a
            // byte count. For 012 just the 0 matches, and the rest is rejected afterwards.
            const auto m = number.match(QString::fromLatin1(s.mid(i, 64)));
            if (!m.hasMatch())
                fail("unexpected character");
            v.kind = RawJson::Kind::number;
            v.number = m.captured(0).toLatin1();
            i += m.capturedLength(0);
        }
        return v;
    }
    // Expects the offset on the opening quote. Plain bytes are gathered in `utf8` and decoded
    // together, so a multi-byte character is not split.
    QString string() {
        ++i; // the opening quote
        QByteArray utf8;
        QString out;
        auto flush = [&] {
            out += QString::fromUtf8(utf8);
            utf8.clear();
        };
        while (true) {
            if (i >= s.size())
                fail("unterminated text");
            const char c = s[i++];
            if (c == '"')
                break;
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (i >= s.size())
                fail("unterminated text");
            const char e = s[i++];
            switch (e) {
            case '"':
                utf8 += '"';
                break;
            case '\\':
                utf8 += '\\';
                break;
            case '/':
                utf8 += '/';
                break;
            case 'b':
                utf8 += '\b';
                break;
            case 'f':
                utf8 += '\f';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'u': {
                bool ok = false;
                const ushort unit = s.mid(i, 4).toUShort(&ok, 16);
                // At the end of the text mid() returns fewer than four characters, which could
                // still convert; the size test catches that.
                if (!ok || s.mid(i, 4).size() != 4)
                    fail("bad \\u escape");
                i += 4;
                flush();
                out += QChar(unit);
                break;
            }
            default:
                fail("bad escape");
            }
        }
        flush();
        return out;
    }
};

} // namespace

RawJson parseRawJson(const QByteArray &text) {
    return RawParser(text).document();
}

bool forEachRawJsonItem(const QByteArray &text, const std::function<void(RawJson &&)> &each) {
    return RawParser(text).items(each);
}
