#include "app/deep_link_handler.h"

#include "core/clock.h"
#include "data/local/sql_types.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMask = u"***"_s;

// key=value pairs whose value may be a credential: any key naming a token, secret or password,
// and the bare keys "code" and "key" (the sign-in flow's one-time code, API keys).
const QRegularExpression &secretPairPattern() {
    static const QRegularExpression pattern(
        uR"((?<![A-Za-z0-9_%.\-])([A-Za-z0-9_%.\-]*(?:token|secret|password)[A-Za-z0-9_%.\-]*|code|key|apikey|api_key)=([^&#;\s"']*))"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString maskSecretPairs(QString text) {
    return text.replace(secretPairPattern(), u"\\1="_s + kMask);
}

QString demangledTypeName(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

struct ErrorInfo {
    QString message;
    // C++ exceptions carry no stack; the error's type is the closest trace we have.
    QString trace;
};

ErrorInfo describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseException &e) {
        return {e.message(), demangledTypeName(typeid(e))};
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what()), demangledTypeName(typeid(e))};
    } catch (...) {
        return {u"unknown error"_s, u"(no stack trace)"_s};
    }
}

QCoro::Task<void> runLaterLink(QPointer<DeepLinkHandler> handler, QString link) {
    if (!handler)
        co_return;
    try {
        co_await handler->handleAppLink(link);
    } catch (...) {
        qDebug().noquote() << u"Deep link failed: "_s +
                                  maskSecretPairs(describe(std::current_exception()).message);
    }
}

} // namespace

DeepLinkHandler::DeepLinkHandler(QObject *parent) : QObject(parent) {}

void DeepLinkHandler::setSignInHandler(Predicate configured, SessionFromUrl sessionFromUrl) {
    m_backendConfigured = std::move(configured);
    m_sessionFromUrl = std::move(sessionFromUrl);
}

void DeepLinkHandler::setSignInMark(std::shared_ptr<PendingSignIn> mark) {
    if (mark)
        m_signIn = std::move(mark);
}

void DeepLinkHandler::beginSignIn() {
    m_signIn->begin();
    emit signInPendingChanged();
}

void DeepLinkHandler::cancelSignIn() {
    if (!m_signIn->isPending())
        return;
    m_signIn->clear();
    emit signInPendingChanged();
}

bool DeepLinkHandler::signInPending() const {
    return m_signIn->isPending();
}

bool DeepLinkHandler::takeSignInPending() {
    const bool pending = m_signIn->take();
    if (pending)
        emit signInPendingChanged();
    return pending;
}

QCoro::Task<void> DeepLinkHandler::handleInitialLink(QString link) {
    try {
        co_await handleAppLink(link);
    } catch (...) {
        qDebug().noquote() << u"Initial deep link read failed: "_s +
                                  maskSecretPairs(describe(std::current_exception()).message);
    }
}

void DeepLinkHandler::handleLaterLink(const QString &link) {
    runLaterLink(QPointer<DeepLinkHandler>(this), link);
}

QCoro::Task<void> DeepLinkHandler::handleAppLink(QString link) {
    if (link.contains(u"access_token="_s) || link.contains(u"code="_s)) {
        co_await handleSignInCallback(link);
        co_return;
    }

    const QUrl url(link);
    const QString host = url.host();
    const QUrlQuery query(url);
    if (!url.isValid()) {
        qDebug().noquote() << u"Deep link ignored: "_s + redactedForLog(link);
    } else if (isWidgetActionHost(host)) {
        // Widget actions run only in the widget's own background entry, never from a web page.
        qDebug().noquote() << u"Deep link ignored: "_s + redactedForLog(link);
    } else if (host == u"edit-task"_s) {
        const QString id = query.queryItemValue(u"id"_s, QUrl::FullyDecoded);
        if (id.isEmpty() || !m_taskLoader)
            co_return;
        QPointer<DeepLinkHandler> self(this);
        const TaskLoader loader = m_taskLoader;
        const std::optional<Task> task = co_await loader(id);
        // A deleted row is kept for sync only: for a link it is as missing as an unknown id, so
        // that no editor opens on it and no save writes to it.
        if (self && task && !task->deletedAt && self->m_editorAvailable)
            emit self->editTaskRequested(*task);
    } else if (host == u"new-task"_s) {
        if (m_editorAvailable)
            emit newTaskRequested();
    } else if (host == u"open"_s) {
        static const QStringList tabs{u"tasks"_s, u"timer"_s, u"history"_s};
        const int tab = tabs.indexOf(query.queryItemValue(u"tab"_s, QUrl::FullyDecoded));
        if (tab >= 0)
            emit pendingTabRequested(tab);
    } else {
        qDebug().noquote() << u"Deep link ignored: "_s + redactedForLog(link);
    }
}

QCoro::Task<void> DeepLinkHandler::handleSignInCallback(QString link) {
    if (!m_backendConfigured || !m_backendConfigured() || !m_sessionFromUrl) {
        qDebug().noquote() << u"OAuth callback dropped: Supabase not configured."_s;
        co_return;
    }
    if (!takeSignInPending()) {
        qDebug().noquote() << u"OAuth callback dropped: no sign-in in progress."_s;
        co_return;
    }
    const SessionFromUrl sessionFromUrl = m_sessionFromUrl;
    try {
        co_await sessionFromUrl(link);
    } catch (...) {
        const ErrorInfo error = describe(std::current_exception());
        qDebug().noquote() << u"OAuth callback error: "_s + maskSecretPairs(error.message) + u"\n"_s +
                                  error.trace;
    }
}

QString DeepLinkHandler::redactedForLog(const QString &link) {
    QString text = link;
    QString fragment;
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0) {
        // A fragment is where a sign-in result travels; none of it is safe to log.
        fragment = hash + 1 < text.size() ? u"#"_s + kMask : u"#"_s;
        text.truncate(hash);
    }
    // Credentials in the authority (user:password@host).
    const qsizetype schemeEnd = text.indexOf(u"://"_s);
    if (schemeEnd >= 0) {
        const qsizetype authorityStart = schemeEnd + 3;
        qsizetype authorityEnd = text.size();
        for (const QChar c : {u'/', u'?'}) {
            const qsizetype at = text.indexOf(c, authorityStart);
            if (at >= 0)
                authorityEnd = qMin(authorityEnd, at);
        }
        const qsizetype at = text.lastIndexOf(u'@', authorityEnd - 1);
        if (at >= authorityStart)
            text.replace(authorityStart, at - authorityStart, kMask);
    }
    return maskSecretPairs(text) + fragment;
}

std::optional<QString> DeepLinkHandler::initialLinkFromArguments(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.isEmpty() || arg.startsWith(u'-'))
            continue;
        // A scheme of two or more letters: a link, not a plain word or a drive-letter path. One
        // that does not parse is still the launch link, so that it is logged as ignored rather
        // than lost without a word.
        static const QRegularExpression scheme(uR"(^[A-Za-z][A-Za-z0-9+.\-]+:)"_s);
        if (scheme.match(arg).hasMatch())
            return arg;
    }
    return std::nullopt;
}

bool DeepLinkHandler::isWidgetActionHost(const QString &host) {
    static const QStringList hosts{u"toggle_timer"_s, u"cancel_timer"_s, u"toggle_task"_s,
                                   u"refresh_widget"_s};
    return hosts.contains(host, Qt::CaseInsensitive);
}
