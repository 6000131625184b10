#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <stdexcept>

// Errors of the local store. Every failure of a statement reaches the awaiting caller as one of
// these; none of them carries user data beyond column names and SQLite's own message.
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// SQLite refused or failed a statement (constraint, I/O, syntax...).
class SqliteException : public DatabaseException {
public:
    SqliteException(int code, const QString &message, const QString &sql = {})
        : DatabaseException(QStringLiteral("SqliteException(%1): %2%3")
                                .arg(code)
                                .arg(message, sql.isEmpty() ? QString() : QStringLiteral(", SQL: ") + sql)),
          m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

struct ValidationFailure {
    QString field;  // the row value's field name, e.g. "createdAt"
    QString reason;
};

// A change set was refused before any SQL ran.
class InvalidDataException : public DatabaseException {
public:
    InvalidDataException(const QString &what, QList<ValidationFailure> failures)
        : DatabaseException(describe(what, failures)), m_failures(std::move(failures)) {}
    const QList<ValidationFailure> &failures() const { return m_failures; }

private:
    static QString describe(const QString &what, const QList<ValidationFailure> &failures) {
        QString text = QStringLiteral("InvalidDataException: %1 cannot be used for that because:").arg(what);
        for (const auto &f : failures)
            text += QStringLiteral("\n\u2022 %1: %2").arg(f.field, f.reason);
        return text;
    }
    QList<ValidationFailure> m_failures;
};

// A result row lacked a value that its row value requires.
class NullValueException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// The database object was closed; it accepts no further statement.
class DatabaseClosedException : public DatabaseException {
public:
    DatabaseClosedException() : DatabaseException(QStringLiteral("The database has been closed")) {}
};

// The rows of a select: column names once, then one list of stored values per row.
struct SqlResult {
    QStringList columns;
    QList<QVariantList> rows;

    int indexOf(const QString &column) const { return columns.indexOf(column); }
    QVariantMap rowMap(int row) const {
        QVariantMap map;
        const auto &cells = rows.at(row);
        for (int i = 0; i < columns.size(); ++i)
            map.insert(columns.at(i), cells.at(i));
        return map;
    }
    QList<QVariantMap> maps() const {
        QList<QVariantMap> out;
        out.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            out.append(rowMap(i));
        return out;
    }
};

// One column name with its bound value, in the order a change set lists them.
using ColumnValues = QList<QPair<QString, QVariant>>;
