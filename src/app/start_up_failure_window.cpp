#include "app/start_up_failure_window.h"

#include "app/main_shell_controller.h"
#include "core/strings.h"
#include "core/tray_icon_service.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

StartUpFailureWindow::StartUpFailureWindow(const Strings &strings, const QString &error,
                                           const std::optional<StoreFailure> &store) {
    setObjectName(QStringLiteral("startUpFailureWindow"));
    setWindowTitle(MainShellController::appTitleFor(strings.localeName()));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    // A raw reason can run to many lines (a failed statement with its SQL): the text wraps
    // anywhere, the window grows to show it whole, and past the screen's height it scrolls.
    // Mouse and keys select it, so that it can be copied into a report.
    auto *reason = new QTextEdit;
    reason->setObjectName(QStringLiteral("startUpFailureText"));
    reason->setAcceptRichText(false);
    reason->setPlainText(failureMessage(strings, error, store));
    reason->setReadOnly(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reason->setLineWrapMode(QTextEdit::WidgetWidth);
    reason->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reason->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It reads as the window's text, not as a field to type in.
    reason->setFrameShape(QFrame::NoFrame);
    QPalette palette = reason->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    reason->setPalette(palette);
    reason->document()->setDocumentMargin(0);
    layout->addWidget(reason);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const QList<TrayIconService::MenuItem> menu = MainShellController::trayMenu(
        strings.localeName(), [] {}, [] {});
    auto *quit = new QPushButton(menu.constLast().label);
    quit->setObjectName(QStringLiteral("startUpFailureQuit"));
    quit->setDefault(true);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    fitToText(reason);
    // Quit, or closing the window, ends the run.
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
}

QString StartUpFailureWindow::failureText(const QString &error) {
    return QStringLiteral("Start-up failed: ") + error;
}

QString StartUpFailureWindow::failureMessage(const Strings &strings, const QString &error,
                                             const std::optional<StoreFailure> &store) {
    QStringList lines;
    if (store) {
        lines << strings.startUpStoreFailed() << QDir::toNativeSeparators(store->file)
              << (store->busy ? strings.startUpStoreBusyHint() : strings.startUpStoreDamagedHint());
    } else {
        lines << strings.startUpFailed();
    }
    lines << QString() << failureText(error);
    return lines.join(u'\n');
}

// As tall as the text needs at the window's width, at least the usual 220 and at most what the
// screen holds; the rest scrolls.
void StartUpFailureWindow::fitToText(QTextEdit *text) {
    constexpr QSize kSmallest(420, 220);
    // Laid out by hand: a hidden window has not laid out its children yet.
    ensurePolished();
    resize(kSmallest);
    layout()->setGeometry(QRect(QPoint(0, 0), kSmallest));
    const int frame = 2 * text->frameWidth();
    const int around = kSmallest.height() - (text->height() - frame);
    QTextDocument *document = text->document();
    document->setTextWidth(text->width() - frame);
    const int wanted = around + int(std::ceil(document->size().height()));
    int tallest = wanted;
    if (const QScreen *shown = screen())
        tallest = shown->availableGeometry().height() * 9 / 10;
    resize(kSmallest.width(), std::clamp(wanted, kSmallest.height(), std::max(tallest, kSmallest.height())));
}

void StartUpFailureWindow::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    emit closed();
}
