#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

// The signed-in backend user as the app sees it.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    bool operator==(const AuthUser &) const = default;
};

// A signed-in session: the tokens and their expiry, and the user they belong to.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    // When the access token stops being accepted (UTC).
    QDateTime expiresAt;
    AuthUser user;
    bool operator==(const AuthSession &) const = default;
};

// The sign-in state events of the backend client.
enum class AuthEvent { initialSession, signedIn, signedOut, tokenRefreshed };

// A failure reported by the backend or on the way to it. Carries the backend's code and message
// (HTTP status 0 when no answer came); its text never holds a token.
class BackendError : public std::runtime_error {
public:
    BackendError(QString typeName, int status, QString code, QString message)
        : std::runtime_error(describe(typeName, status, code, message).toStdString()),
          m_typeName(std::move(typeName)), m_status(status), m_code(std::move(code)),
          m_message(std::move(message)) {}

    // The error's kind: "AuthApiError", "PostgrestError", "NetworkError", "FormatError".
    const QString &typeName() const { return m_typeName; }
    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    QString details;
    QString hint;

    bool isNetworkFailure() const { return m_status == 0; }

private:
    static QString describe(const QString &type, int status, const QString &code, const QString &message) {
        return QStringLiteral("%1(status: %2, code: %3): %4")
            .arg(type, QString::number(status), code.isEmpty() ? QStringLiteral("-") : code, message);
    }

    QString m_typeName;
    int m_status;
    QString m_code;
    QString m_message;
};

Q_DECLARE_METATYPE(AuthUser)
