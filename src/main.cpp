#include "app/app_startup.h"
#include "app/process_setup.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "core/app_identity.h"
#include "core/widget_background.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <QtDebug>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// `--widget-action <link>`: the home widget's background entry. Runs the action without a
// window; prints nothing on success, the error and a non-zero code on failure.
std::optional<QString> widgetActionArgument(int argc, char *argv[], bool *missing) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--widget-action") != 0)
            continue;
        if (i + 1 >= argc) {
            *missing = true;
            return QString();
        }
        return QString::fromLocal8Bit(argv[i + 1]);
    }
    return std::nullopt;
}

QCoro::Task<void> runWidgetAction(QString link, int *code) {
    try {
        co_await homeWidgetBackgroundCallback(QUrl(link));
        *code = 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        *code = 1;
    }
    QCoreApplication::exit(*code);
}

int widgetActionMain(int argc, char *argv[], const QString &link) {
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // The refresh and the repositories log their steps; a widget host wants silence on success.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    int code = 1;
    // Started inside the event loop, so that an action that ends at once can still end it.
    QTimer::singleShot(0, &app, [&link, &code] { runWidgetAction(link, &code); });
    app.exec();
    return code;
}

} // namespace

int main(int argc, char *argv[]) {
    prepareProcessEnvironment();
    bool widgetLinkMissing = false;
    if (const std::optional<QString> link = widgetActionArgument(argc, argv, &widgetLinkMissing)) {
        if (widgetLinkMissing) {
            std::fprintf(stderr, "--widget-action needs a link, e.g. quillmere-widget://toggle_timer\n");
            return 2;
        }
        // The widget's own scheme only: a public quillmere:// link is never a widget action.
        if (!isWidgetActionLink(QUrl(*link))) {
            std::fprintf(stderr, "--widget-action takes a quillmere-widget:// link, not %s\n",
                         qPrintable(*link));
            return 2;
        }
        return widgetActionMain(argc, argv, *link);
    }

    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    setApplicationIdentity();
    setApplicationDesktopIdentity();
    // Closing the window hides it, or quits where there is no tray; the shell decides.
    QApplication::setQuitOnLastWindowClosed(false);

    AppStartup::Options options = AppStartup::optionsFromProcess(QCoreApplication::arguments());
    options.sinceStart = &sinceStart;
    // The card alone ends the process when its window goes.
    if (options.quickAddRoute)
        QApplication::setQuitOnLastWindowClosed(true);
    AppStartup run(options);

    // One running app per user: a second launch hands its link (or a request to show the window)
    // to the first and ends. Demo runs have a database of their own and stand apart.
    SingleInstance single;
    if (!options.demo && options.quickAddRoute) {
        // A running app shows the card itself; otherwise this process shows it alone and ends.
        if (single.handOverQuickAdd() == SingleInstance::Role::Forwarded)
            return 0;
    } else if (!options.demo) {
        switch (single.start(options.initialLink)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Unreachable:
            // A second app over the same database would fight the first one's timer and store.
            qWarning().noquote() << QStringLiteral("Quillmere is already running; this launch ends.");
            return 1;
        case SingleInstance::Role::Primary:
        case SingleInstance::Role::Failed:
        case SingleInstance::Role::NotRunning:
            break;
        }
        QObject::connect(&single, &SingleInstance::quickAddRequested, &run,
                         [&run] { run.showQuickAddWindow(); });
        QObject::connect(&single, &SingleInstance::linkReceived, &run,
                         [&run](const QString &link) { run.handleLaterLink(link); });
        QObject::connect(&single, &SingleInstance::activationRequested, &run, [&run] { run.bringToFront(); });
    }

    // A session's end or a `kill` ends the run as the tray's Quit does.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &app, [] { QCoreApplication::exit(0); });

    run.start();
    return app.exec();
}
