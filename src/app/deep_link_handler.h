#pragma once

#include "data/local/rows.h"
#include "data/sync/pending_sign_in.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Follows the app's incoming links: sign-in callbacks go to the backend client, "edit-task" and
// "new-task" ask for the task editor, "open" asks the main shell for a tab; anything else is only
// logged. The handler knows nothing of the window or the container: it reaches them through the
// signals below and the functions set by whoever wires it up.
class DeepLinkHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signInPending READ signInPending NOTIFY signInPendingChanged)
    Q_PROPERTY(bool editorAvailable READ editorAvailable WRITE setEditorAvailable)
public:
    // Reads a task by id (the task repository's getById, deleted rows included); none when no
    // task has that id.
    using TaskLoader = std::function<QCoro::Task<std::optional<Task>>(QString id)>;
    // Establishes the signed-in session from a callback link; throws for a link it cannot use.
    using SessionFromUrl = std::function<QCoro::Task<void>(QString link)>;
    using Predicate = std::function<bool()>;

    // How long a sign-in started from the settings screen waits for its callback link.
    static constexpr qint64 kSignInWindowSeconds = PendingSignIn::kWindowSeconds;

    explicit DeepLinkHandler(QObject *parent = nullptr);

    void setTaskLoader(TaskLoader loader) { m_taskLoader = std::move(loader); }
    // `configured` says whether the backend client was initialised (read at each callback);
    // without one set, the backend counts as not configured.
    void setSignInHandler(Predicate configured, SessionFromUrl sessionFromUrl);

    // True once the root view is shown and can open the task editor. Editor links that arrive
    // earlier (the link that launched the app) open nothing.
    bool editorAvailable() const { return m_editorAvailable; }
    void setEditorAvailable(bool available) { m_editorAvailable = available; }

    // Sign-in gate: a callback link is accepted only after the user started a sign-in in the
    // app, once, and within kSignInWindowSeconds. Otherwise any web page could open a callback
    // link that signs the app into an account of the page's choosing.
    // The mark is kept for this run only unless one kept across restarts is set.
    void setSignInMark(std::shared_ptr<PendingSignIn> mark);
    Q_INVOKABLE void beginSignIn();
    Q_INVOKABLE void cancelSignIn();
    bool signInPending() const;

    // The link that launched the app: handled at once, before the root view exists. A failure
    // of the handling is logged, never thrown.
    QCoro::Task<void> handleInitialLink(QString link);
    // A link arriving while the app runs: handled in its own task, not waited for.
    void handleLaterLink(const QString &link);
    // Handles one link. A failed sign-in callback is logged here; a failure while reading a
    // task reaches the caller.
    QCoro::Task<void> handleAppLink(QString link);

    // The link text with its fragment and every secret-bearing query value masked, for logs.
    static QString redactedForLog(const QString &link);
    // The first command-line argument (after the program name) that is a link, or none. An
    // argument that begins with a scheme counts as a link even when it does not parse.
    static std::optional<QString> initialLinkFromArguments(const QStringList &arguments);
    // Hosts of the home widget's background actions, never accepted as app links.
    static bool isWidgetActionHost(const QString &host);

signals:
    // Open the task editor on this task.
    void editTaskRequested(const Task &task);
    // Open the task editor for a new top-level task.
    void newTaskRequested();
    // Store this tab index (0 tasks, 1 timer, 2 history) as the pending start tab.
    void pendingTabRequested(int tab);
    void signInPendingChanged();

private:
    bool takeSignInPending();
    QCoro::Task<void> handleSignInCallback(QString link);

    TaskLoader m_taskLoader;
    Predicate m_backendConfigured;
    SessionFromUrl m_sessionFromUrl;
    bool m_editorAvailable = false;
    std::shared_ptr<PendingSignIn> m_signIn = std::make_shared<PendingSignIn>();
};
