/*
 * Backs the account part of a settings page: it reports the sign-in and profile state and runs
 * sign-in, sign-out and profile edits as coroutines. setContainer() passes the container's change
 * signals on as authChanged() and profileChanged(), and a newly seen signed-in user starts a
 * profile set-up. Edits are written through the profile repository and then sent on by the sync
 * service's pushProfile(). The page can be destroyed while a coroutine waits, so those that use it
 * afterwards hold a QPointer and test it before they touch a member or emit a finished signal.
 */
#include "features/settings/account_controller.h"

#include "core/build_info.h"
#include "core/country_names.h"
#include "core/error_text.h"
#include "core/locale_country.h"
#include "core/providers.h"
#include "core/save_failure.h"
#include "core/text_fit.h"
#include "data/repositories/profile_repository.h"
#include "data/sync/backend_types.h"
#include "data/sync/sync_service.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QUrl>
#include <QtDebug>

#include <stdexcept>

namespace {

// A pasted link the app itself turns down, told by the text of its key.
struct ManualLoginError : std::runtime_error {
    // what() carries the name of the key, for logs and general handlers, while loginFailureText()
    // uses the key itself to find the translated text.
    explicit ManualLoginError(TextKey key)
        : std::runtime_error(AppLocalizations::keyName(key).toStdString()), key(key) {}
    TextKey key;
};

} // namespace

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the service and not the page, so it does not depend on the page after the wait. Nobody
// awaits the task, so a failure has to be caught here.
QCoro::Task<void> signOutDetached(AuthService *auth) {
    try {
        co_await auth->signOut();
    } catch (...) {
        // A failing sign-out is not reported on the page.
        qDebug().noquote() << u"Sign-out failed: "_s + exceptionText(std::current_exception());
    }
}

} // namespace

AccountController::AccountController(QObject *parent) : QObject(parent) {}

// A container set before completion is kept; otherwise the running instance is used.
void AccountController::componentComplete() {
    if (!m_container)
        setContainer(RunInstance<AppContainer>::get());
}

void AccountController::setContainer(AppContainer *container) {
    // Returning on the same container keeps its signals from being connected twice, which would
    // make each change arrive double.
    if (!container || container == m_container)
        return;
    m_container = container;
    connect(container, &AppContainer::authStateChanged, this, &AccountController::onAuthChanged);
    connect(container, &AppContainer::currentProfileChanged, this, &AccountController::profileChanged);
    // Country names depend on the language, so a new locale is announced like a changed profile.
    connect(container, &AppContainer::localeChanged, this, &AccountController::profileChanged);
    container->currentProfileProvider();
    // The connections report later changes only, so the state that already holds is handled once
    // by hand.
    onAuthChanged();
    emit profileChanged();
}

void AccountController::onAuthChanged() {
    emit authChanged();
    // nickname(), country() and anonymous() are empty or false when signed out, so a change of
    // sign-in changes them too.
    emit profileChanged();
    // The rows set the profile up once per user, collapsed or not.
    if (const std::optional<AuthStateSnapshot> s = snapshot(); s && s->user)
        maybeBootstrap(s->user->id);
}

// Empty without a container; the getters built on it then answer false or an empty string.
std::optional<AuthStateSnapshot> AccountController::snapshot() const {
    return m_container ? m_container->authStateProvider() : std::nullopt;
}

bool AccountController::configured() const {
    const std::optional<AuthStateSnapshot> s = snapshot();
    return s && s->configured;
}

bool AccountController::signedIn() const {
    const std::optional<AuthStateSnapshot> s = snapshot();
    return s && s->signedIn();
}

QString AccountController::email() const {
    const std::optional<AuthStateSnapshot> s = snapshot();
    return s && s->user && s->user->email ? *s->user->email : QString();
}

QString AccountController::authPageUrl() const {
    if (!m_container)
        return {};
    return BuildInfo::joinUrl(m_container->settingsPageServices().siteBaseUrl, QLatin1String(kAuthPagePath));
}

namespace {
// A signed-out page shows no profile, even if the container still holds one.
std::optional<Profile> profileOf(AppContainer *container, bool signedIn) {
    if (!container || !signedIn)
        return std::nullopt;
    const auto &state = container->currentProfileProvider();
    // Two layers can be empty: the state may have no value, or its value may hold no profile. Both
    // come out as nullopt.
    return state.value ? *state.value : std::nullopt;
}
} // namespace

QString AccountController::nickname() const {
    const std::optional<Profile> p = profileOf(m_container, signedIn());
    return p ? p->nickname : QString();
}

QString AccountController::country() const {
    const std::optional<Profile> p = profileOf(m_container, signedIn());
    return p && p->country ? *p->country : QString();
}

bool AccountController::anonymous() const {
    const std::optional<Profile> p = profileOf(m_container, signedIn());
    return p && p->anonymousInLeaderboard;
}

// What went wrong with a pasted link, in the page's language where the app can tell; the
// backend's own answers stand as they came.
QString AccountController::loginFailureText(const std::exception_ptr &error) const {
    const std::shared_ptr<const AppLocalizations> texts =
        m_container ? m_container->stringsProvider()
                    : std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(QStringLiteral("zh")));
    try {
        // Rethrowing lets the handlers sort the stored error by type. A backend code without a
        // text of its own leaves its handler and ends at the general text below.
        std::rethrow_exception(error);
    } catch (const ManualLoginError &e) {
        return texts->text(e.key);
    } catch (const BackendError &e) {
        if (e.code() == QLatin1String("session_missing"))
            return texts->loginErrorNoSession();
        // The code alone is not enough: the same code with a status of 404, for instance, keeps
        // the error's own text.
        if (e.code() == QLatin1String("flow_state_not_found") && e.status() == 0)
            return texts->loginErrorOneTimeCode();
    } catch (...) {
    }
    return exceptionText(error);
}

// Without a container the answer is Chinese, the same fallback as in loginFailureText().
bool AccountController::zh() const {
    return !m_container || m_container->stringsProvider()->isZh();
}

void AccountController::showMessage(const QString &text) const {
    if (!m_container)
        return;
    // A container that supplies no showMessage drops the text silently.
    if (const auto &show = m_container->settingsPageServices().showMessage)
        show(text);
}

void AccountController::signOut() {
    if (m_container)
        signOutDetached(m_container->authServiceProvider());
}

bool AccountController::openAuthPage() {
    const QString page = authPageUrl();
    // authPageUrl() is empty without a container, so this test also guards the use of m_container
    // below.
    if (page.isEmpty())
        return false;
    // Only a callback that follows this step is accepted from the browser.
    const SettingsPageServices &services = m_container->settingsPageServices();
    if (services.beginSignIn)
        services.beginSignIn();
    // False when there is no way to open a page as well as when opening it fails.
    return services.openUrl && services.openUrl(QUrl(page));
}

// A QCoro task starts at once and runs on when its handle is dropped, so this returns at the first
// wait. manualLoginFinished() tells when the attempt is over.
void AccountController::manualLogin(const QString &text) { runManualLogin(text); }

// The text comes by value because a reference could dangle after the first wait; the coroutine
// keeps its own copy.
QCoro::Task<void> AccountController::runManualLogin(QString text) {
    QPointer<AccountController> self(this);
    // A copy: the page can go while the sign-in runs.
    const SettingsPageServices services =
        m_container ? m_container->settingsPageServices() : SettingsPageServices{};
    try {
        const QUrl url(text, QUrl::StrictMode);
        // A plain word such as hello is a valid relative URL, so the scheme has to be tested too.
        if (!url.isValid() || url.scheme().isEmpty())
            throw ManualLoginError(TextKey::loginErrorNotALink);
        // The link is checked before this, so a malformed one is refused even without a backend. A
        // missing backendConfigured counts as no backend.
        if (services.backendConfigured && services.backendConfigured()) {
            if (!services.sessionFromUrl)
                throw ManualLoginError(TextKey::loginErrorUnavailable);
            co_await services.sessionFromUrl(text);
            if (self)
                showMessage(zh() ? u"登录成功！"_s : u"Logged in successfully!"_s);
        } else if (self) {
            showMessage(zh() ? u"未配置 Supabase，当前为本地离线模式"_s
                             : u"Supabase not configured — running in local offline mode"_s);
        }
    } catch (...) {
        if (self)
            showMessage((self->zh() ? u"登录失败"_s : u"Login failed"_s) + u": "_s +
                        self->loginFailureText(std::current_exception()));
    }
    // Reached after success, failure and offline mode alike, so a page that waits for the end is
    // released each time.
    if (self)
        emit self->manualLoginFinished();
}

QString AccountController::errMessage(const NicknameUpdateError &error) const {
    const bool z = zh();
    switch (error.kind) {
    case NicknameUpdateErrorKind::empty:
    case NicknameUpdateErrorKind::blank:
        return z ? u"匿名"_s : u"Anonymous"_s;
    case NicknameUpdateErrorKind::tooLong:
        return z ? u"昵称最多 20 个字符"_s : u"Nickname must be at most 20 characters."_s;
    case NicknameUpdateErrorKind::notSignedIn:
        return z ? u"请先登录"_s : u"Please log in first"_s;
    // Leaves the switch for the shared text at the end. With no default branch, a compiler can
    // warn when a new kind is added without a text.
    case NicknameUpdateErrorKind::taken:
        break;
    }
    return z ? u"这个昵称已经被占用,换一个吧"_s : u"This nickname is taken. Try another."_s;
}

QString AccountController::defaultNickname(const std::optional<AuthUser> &user) {
    QString name;
    // Takes what stands before the first @. If nothing stands there, or there is no email, the
    // name is User; a longer one is cut to the repository's limit.
    if (user && user->email)
        name = user->email->section(u'@', 0, 0);
    if (name.isEmpty())
        return u"User"_s;
    return fitWholeCharacters(name, ProfileRepository::kMaxNicknameLength);
}

void AccountController::saveNickname(const QString &text) {
    const std::optional<AuthStateSnapshot> s = snapshot();
    if (!s || !s->user) {
        // Nothing is saved without a user, but the end is still signalled, so that the caller does
        // not wait for it in vain.
        emit nicknameSaveFinished();
        return;
    }
    runSaveNickname(s->user->id, text);
}

QCoro::Task<void> AccountController::runSaveNickname(QString userId, QString text) {
    QPointer<AccountController> self(this);
    // The signal waits for both the repository update and the push made in storeNickname(), not
    // for the update alone.
    co_await runReportingFailure(storeNickname(self, m_container, userId, text), u"Nickname save"_s);
    if (self)
        emit self->nicknameSaveFinished();
}

QCoro::Task<void> AccountController::storeNickname(QPointer<AccountController> self, AppContainer *container,
                                                   QString userId, QString text) {
    // The container is a parameter because it is needed across waits, when the page and its
    // m_container may be gone.
    const NicknameUpdateResult result =
        co_await container->profileRepoProvider()->updateNickname(userId, text);
    if (!self)
        co_return;
    if (const std::optional<NicknameUpdateError> error = result.error()) {
        self->showMessage(self->errMessage(*error));
        co_return;
    }
    // Only a name that passed updateNickname() is pushed. It can still turn out to be taken at the
    // push, which is why the same message appears a second time here.
    const ProfilePushOutcome outcome = co_await container->syncServiceProvider()->pushProfile();
    if (self && outcome == ProfilePushOutcome::takenConflict)
        self->showMessage(self->zh() ? u"这个昵称已经被占用,换一个吧"_s
                                     : u"This nickname is taken. Try another."_s);
}

// An empty code is ignored, so a country can be replaced here but not cleared. Codes are stored in
// capitals: de becomes DE.
void AccountController::setCountry(const QString &code) {
    const std::optional<AuthStateSnapshot> s = snapshot();
    if (!s || !s->user || code.isEmpty())
        return;
    runSetCountry(s->user->id, code.toUpper());
}

QCoro::Task<void> AccountController::runSetCountry(QString userId, QString code) {
    QPointer<AccountController> self(this);
    // The operands are in this order on purpose: self is read after the wait. Tested first, it
    // would say nothing about a page destroyed during the update. A failed update pushes nothing.
    if (co_await runReportingFailure(m_container->profileRepoProvider()->updateCountry(userId, code),
                                     u"Country update"_s) &&
        self)
        kickPush();
}

void AccountController::setAnonymous(bool anonymous) {
    const std::optional<AuthStateSnapshot> s = snapshot();
    if (!s || !s->user)
        return;
    runSetAnonymous(s->user->id, anonymous);
}

// Follows the same path as runSetCountry(): update, then a push in the background if that worked
// and the page is still there.
QCoro::Task<void> AccountController::runSetAnonymous(QString userId, bool anonymous) {
    QPointer<AccountController> self(this);
    if (co_await runReportingFailure(
            m_container->profileRepoProvider()->updateAnonymousInLeaderboard(userId, anonymous),
            u"Anonymity update"_s) &&
        self)
        kickPush();
}

void AccountController::kickPush() {
    if (!m_container)
        return;
    // The lambda object is destroyed at the end of this statement while its coroutine may still be
    // waiting. Captures would go with it, so the page and the service are passed as parameters,
    // which are copied into the coroutine's frame.
    [](QPointer<AccountController> self, SyncService *sync) -> QCoro::Task<void> {
        try {
            co_await sync->pushProfile();
        } catch (...) {
            qDebug().noquote() << u"Background pushProfile failed: "_s +
                                      exceptionText(std::current_exception());
        }
        // Sent after a failed push as well; the failure itself is only logged.
        if (self)
            emit self->backgroundPushFinished();
    }(this, m_container->syncServiceProvider());
}

// onAuthChanged() calls this on each auth change with a user. Because the id is stored before the
// first wait, a second signal during the set-up returns at once. Only the last id is remembered,
// so going from one user to another and back runs the set-up again.
QCoro::Task<void> AccountController::maybeBootstrap(QString userId) {
    if (m_bootstrappedUserId == userId)
        co_return;
    // Set first, so that a failing set-up is not repeated while the page lives.
    m_bootstrappedUserId = userId;
    co_await runBootstrap(userId);
}

QCoro::Task<void> AccountController::runBootstrap(QString userId) {
    QPointer<AccountController> self(this);
    AppContainer *container = m_container;
    try {
        // The inner try keeps a failed pull, such as one made offline, from ending the set-up,
        // which goes on with what the repository has.
        try {
            co_await container->syncServiceProvider()->pullProfile();
        } catch (...) {
            qDebug().noquote() << u"Bootstrap pullProfile failed: "_s + exceptionText(std::current_exception());
        }
        if (!self)
            co_return;
        // Read again after the wait, since another user may have signed in meanwhile. The email
        // serves for the default name only if the ids still match; otherwise the name is User.
        const std::optional<AuthStateSnapshot> s = snapshot();
        const std::optional<AuthUser> user = s ? s->user : std::nullopt;
        ProfileRepository *profiles = container->profileRepoProvider();
        co_await profiles->ensure(userId, defaultNickname(user && user->id == userId ? user : std::nullopt));
        if (!self)
            co_return;
        const std::optional<Profile> profile = co_await profiles->find(userId);
        // The guess fills only a missing or empty country, so one that is already set stays.
        if (self && profile && (!profile->country || profile->country->isEmpty())) {
            const auto localeName = container->settingsPageServices().localeName;
            const std::optional<QString> guess =
                guessCountryFromLocaleName(localeName ? localeName() : QString());
            if (guess) {
                co_await profiles->updateCountry(userId, *guess);
                // kickPush() does not wait for its push, so bootstrapFinished() may come before
                // backgroundPushFinished().
                if (self)
                    kickPush();
            }
        }
    } catch (...) {
        qDebug().noquote() << u"Profile set-up failed: "_s + exceptionText(std::current_exception());
    }
    if (self)
        emit self->bootstrapFinished();
}

// Builds the list anew on each call, with the names in the page's language and a flag made from
// each code.
QVariantList AccountController::countries() const {
    QVariantList list;
    const QString language = zh() ? u"zh"_s : u"en"_s;
    for (const CountryEntry &entry : countryList(language))
        list.append(QVariantMap{{u"code"_s, entry.code},
                                {u"name"_s, entry.name},
                                {u"flag"_s, countryFlagEmoji(entry.code)}});
    return list;
}

QString AccountController::countryLabel(const QString &code) const {
    // Without this, a missing country would show as the two separating spaces and whatever the
    // lookups give for an empty code.
    if (code.isEmpty())
        return {};
    return countryFlagEmoji(code) + u"  "_s + countryDisplayName(code, zh() ? u"zh"_s : u"en"_s);
}
