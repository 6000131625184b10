#pragma once

#include "data/sync/auth_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

class AppContainer;
struct NicknameUpdateError;

// The settings page's account section: the sign-in state with its three tile forms, the web
// and the pasted sign-in, sign-out, and the signed-in user's public profile (nickname, country,
// leaderboard anonymity). Lives as long as the page: the profile set-up runs once per page and
// user, as soon as the page is made.
class AccountController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // A backend is configured (a snapshot arrived and says so).
    Q_PROPERTY(bool configured READ configured NOTIFY authChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY authChanged)
    // The signed-in user's address; empty when none.
    Q_PROPERTY(QString email READ email NOTIFY authChanged)
    // The sign-in page's full address; empty without a configured site. Known once the page has
    // its container, which announces itself with authChanged.
    Q_PROPERTY(QString authPageUrl READ authPageUrl NOTIFY authChanged)
    // The profile's nickname; empty without a profile.
    Q_PROPERTY(QString nickname READ nickname NOTIFY profileChanged)
    // The profile's two-letter country; empty when none.
    Q_PROPERTY(QString country READ country NOTIFY profileChanged)
    Q_PROPERTY(bool anonymous READ anonymous NOTIFY profileChanged)

public:
    static constexpr auto kAuthPagePath = "/auth.html";

    explicit AccountController(QObject *parent = nullptr);

    void setContainer(AppContainer *container);

    void classBegin() override {}
    void componentComplete() override;

    bool configured() const;
    bool signedIn() const;
    QString email() const;
    QString authPageUrl() const;
    QString nickname() const;
    QString country() const;
    bool anonymous() const;

    // Signs out without asking and without waiting.
    Q_INVOKABLE void signOut();
    // Starts the sign-in and opens the sign-in page in the browser. False when the page could not
    // be opened (or no site is configured): the page then shows the manual dialog.
    Q_INVOKABLE bool openAuthPage();
    // Signs in from a pasted callback URL (the user's own action, so no pending sign-in is
    // needed) and reports the outcome at the bottom of the window; manualLoginFinished follows.
    Q_INVOKABLE void manualLogin(const QString &text);
    // Stores the nickname typed in the dialog, then pushes the profile and reports a taken one;
    // nicknameSaveFinished follows.
    Q_INVOKABLE void saveNickname(const QString &text);
    // Stores the country and pushes the profile in the background.
    Q_INVOKABLE void setCountry(const QString &code);
    Q_INVOKABLE void setAnonymous(bool anonymous);

    // [{code, name, flag}] of every country, sorted by name, in the active language.
    Q_INVOKABLE QVariantList countries() const;
    // The row's text for a code: flag, two blanks, localised name; "" for none.
    Q_INVOKABLE QString countryLabel(const QString &code) const;

    // The message of a refused nickname, in the active language.
    QString errMessage(const NicknameUpdateError &error) const;
    // The nickname a new profile starts with: the e-mail address before "@", "User" without one,
    // cut to the 20 units a nickname may hold.
    static QString defaultNickname(const std::optional<AuthUser> &user);

    // The set-up for a user; does nothing when it already ran for that id.
    QCoro::Task<void> maybeBootstrap(QString userId);

signals:
    void authChanged();
    void profileChanged();
    void manualLoginFinished();
    void nicknameSaveFinished();
    void bootstrapFinished();
    // A background profile push ended.
    void backgroundPushFinished();

private:
    void onAuthChanged();
    bool zh() const;
    QString loginFailureText(const std::exception_ptr &error) const;
    std::optional<AuthStateSnapshot> snapshot() const;
    QCoro::Task<void> runManualLogin(QString text);
    QCoro::Task<void> runSaveNickname(QString userId, QString text);
    // The repository's answer, then the push that finds a nickname taken by another user.
    static QCoro::Task<void> storeNickname(QPointer<AccountController> self, AppContainer *container,
                                           QString userId, QString text);
    QCoro::Task<void> runSetCountry(QString userId, QString code);
    QCoro::Task<void> runSetAnonymous(QString userId, bool anonymous);
    QCoro::Task<void> runBootstrap(QString userId);
    void kickPush();
    void showMessage(const QString &text) const;

    AppContainer *m_container = nullptr;
    std::optional<QString> m_bootstrappedUserId;
};
