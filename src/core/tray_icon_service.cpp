#include "core/tray_icon_service.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

constexpr int kSteps = 12;

// The image of a progress step, or of the completion flash for kSteps.
QString stepImage(const QString &prefix, int step) {
    return QStringLiteral("%1_%2").arg(prefix).arg(step, 2, 10, QLatin1Char('0'));
}

// Step k covers the progress from (k - 0.5) / 12 up to (k + 0.5) / 12; the last step runs to the
// end, so a period never shows a full ring before its completion image.
int stepFor(double progress) {
    if (std::isnan(progress))
        return 0;
    return static_cast<int>(std::clamp(std::round(progress * kSteps), 0.0, double(kSteps - 1)));
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// The system tray through Qt Widgets. The icon is created on first use, and only where a tray
// host exists.
class SystemTray final : public TrayIconService::Platform {
public:
    SystemTray() = default;
    SystemTray(const SystemTray &) = delete;
    SystemTray &operator=(const SystemTray &) = delete;

    ~SystemTray() override {
        // While the application object is being torn down (it deletes this with its children),
        // the widgets behind the icon and menu can no longer be destroyed safely. The process is
        // ending: leave them to it.
        if (QCoreApplication::closingDown()) {
            (void)m_icon.release();
            (void)m_menu.release();
        }
    }

    QString unavailableReason() override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return QStringLiteral("the application object is not a QApplication");
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return QStringLiteral("no system tray available (platform \"%1\")")
                .arg(QGuiApplication::platformName());
        return {};
    }

    void show() override {
        if (QSystemTrayIcon *tray = icon())
            tray->show();
    }

    void setIcon(const QString &assetPath) override {
        QSystemTrayIcon *tray = icon();
        if (!tray)
            return;
        const QString resource = QStringLiteral(":/") + assetPath;
        const QImage image(resource);
        if (image.isNull())
            throw std::runtime_error(QStringLiteral("cannot read %1").arg(resource).toStdString());
        QIcon picture(QPixmap::fromImage(image));
        // Our images carry their own colours; they are not templates for the panel to tint.
        picture.setIsMask(false);
        tray->setIcon(picture);
    }

    void setToolTip(const QString &text) override {
        if (QSystemTrayIcon *tray = icon())
            tray->setToolTip(text);
    }

    void setContextMenu(const QList<TrayIconService::MenuItem> &items) override {
        QSystemTrayIcon *tray = icon();
        if (!tray)
            return;
        auto menu = std::make_unique<QMenu>();
        for (const TrayIconService::MenuItem &item : items) {
            QAction *action = menu->addAction(item.label);
            QObject::connect(action, &QAction::triggered, action, [run = item.action] {
                if (run)
                    run();
            });
        }
        tray->setContextMenu(menu.get());
        // The old menu may be the one whose item is running right now.
        if (m_menu)
            m_menu.release()->deleteLater();
        m_menu = std::move(menu);
    }

    void setClickHandler(std::function<void(Click)> handler) override { m_onClick = std::move(handler); }

private:
    QSystemTrayIcon *icon() {
        if (m_quitting)
            return nullptr;
        if (!m_icon) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, &m_context,
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 if (!m_onClick)
                                     return;
                                 if (reason == QSystemTrayIcon::Trigger)
                                     m_onClick(Click::Primary);
                                 else if (reason == QSystemTrayIcon::Context)
                                     m_onClick(Click::Context);
                             });
            // Take the icon off the panel while the platform is still there: this object lives
            // as long as the application object, which tears the platform down before its
            // children go.
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_context,
                             [this] {
                                 m_quitting = true;
                                 m_icon.reset();
                                 m_menu.reset();
                             });
        }
        return m_icon.get();
    }

    QObject m_context;             // ends the connections above together with this object
    std::unique_ptr<QMenu> m_menu; // outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<void(Click)> m_onClick;
    bool m_quitting = false;
};

} // namespace

TrayIconService::TrayIconService(QObject *parent)
    : TrayIconService(std::make_unique<SystemTray>(), sleepFor, parent) {}

TrayIconService::TrayIconService(std::unique_ptr<Platform> platform, Sleep sleep, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_sleep(std::move(sleep)) {
    m_platform->setClickHandler([this](Platform::Click click) {
        if (click == Platform::Click::Primary)
            emit clicked();
        else
            emit rightClicked();
    });
}

TrayIconService::~TrayIconService() = default;

QCoro::Task<> TrayIconService::init() {
    const QString reason = m_platform->unavailableReason();
    if (!reason.isEmpty()) {
        qDebug().noquote() << "Tray init skipped: " + reason;
        co_return;
    }
    m_enabled = true;
    m_mode = Mode::Idle;
    m_step = -1;
    // The image first, so the icon never appears blank.
    setIcon(QStringLiteral("idle"));
    try {
        m_platform->show();
    } catch (const std::exception &e) {
        m_enabled = false;
        qDebug().noquote() << "Tray init skipped: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> TrayIconService::update(double progress) {
    showStep(Mode::Work, progress);
    co_return;
}

QCoro::Task<> TrayIconService::setBreak(double progress) {
    showStep(Mode::Rest, progress);
    co_return;
}

QCoro::Task<> TrayIconService::setIdle() {
    if (!m_enabled || m_mode == Mode::Flash || m_mode == Mode::Idle)
        co_return;
    m_mode = Mode::Idle;
    m_step = -1;
    setIcon(QStringLiteral("idle"));
}

QCoro::Task<> TrayIconService::flashCompletion(std::function<void()> onFinished, bool workEnded) {
    if (!m_enabled)
        co_return;
    const std::uint64_t generation = ++m_flashGeneration;
    m_mode = Mode::Flash;
    m_step = kSteps;
    setIcon(stepImage(workEnded ? QStringLiteral("work") : QStringLiteral("break"), kSteps));

    QPointer<TrayIconService> self(this);
    co_await m_sleep(kFlashDuration);
    if (!self || generation != m_flashGeneration)
        co_return; // gone, or replaced by a newer flash
    m_mode.reset();
    m_step = -1;
    if (onFinished)
        onFinished();
}

void TrayIconService::setToolTip(const QString &text) {
    if (trayAvailable())
        m_platform->setToolTip(text);
}

void TrayIconService::setContextMenu(const QList<MenuItem> &items) {
    if (trayAvailable())
        m_platform->setContextMenu(items);
}

void TrayIconService::showStep(Mode mode, double progress) {
    if (!m_enabled || m_mode == Mode::Flash)
        return;
    const int step = stepFor(progress);
    if (step == m_step && m_mode == mode)
        return;
    m_step = step;
    m_mode = mode;
    setIcon(stepImage(mode == Mode::Work ? QStringLiteral("work") : QStringLiteral("break"), step));
}

void TrayIconService::setIcon(const QString &name) {
    try {
        m_platform->setIcon(QStringLiteral("assets/tray/%1.png").arg(name));
    } catch (const std::exception &e) {
        qWarning().noquote() << "TrayIconService: setIcon " + name +
                                    " failed: " + QString::fromUtf8(e.what());
    }
}

bool TrayIconService::trayAvailable() const {
    return m_platform->unavailableReason().isEmpty();
}

TrayIconService *trayIconService() {
    static QPointer<TrayIconService> instance;
    if (!instance)
        instance = new TrayIconService(QCoreApplication::instance());
    return instance;
}
