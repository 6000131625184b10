#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The tray icon: shows the timer at a glance (idle, twelve steps of a focus period, twelve of a
// break, and a completion image that flashes for two seconds when a period ends) and carries the
// tray's tooltip and menu. The images are the assets "assets/tray/<name>.png".
//
// Until init() has run on a desktop with a tray, every icon operation does nothing, so a demo run
// (which never calls init) and a desktop without a tray host leave no trace. The icon operations
// compare the step first and talk to the tray only when the image changes, so the timer can call
// them on every tick.
class TrayIconService : public QObject {
    Q_OBJECT

public:
    // One item of the tray's context menu.
    struct MenuItem {
        QString label;
        std::function<void()> action;
    };

    // The platform's tray as this service uses it, so that tests can stand in for it.
    class Platform {
    public:
        enum class Click { Primary, Context };

        virtual ~Platform() = default;
        // Why no tray icon can be shown here, or an empty string when one can.
        virtual QString unavailableReason() = 0;
        virtual void show() = 0;
        // Shows the image of the application asset at assetPath (e.g. "assets/tray/idle.png") in its
        // own colours. Throws std::exception when the image cannot be shown.
        virtual void setIcon(const QString &assetPath) = 0;
        virtual void setToolTip(const QString &text) = 0;
        virtual void setContextMenu(const QList<MenuItem> &items) = 0;
        // Receives the clicks on the icon for as long as the platform lives.
        virtual void setClickHandler(std::function<void(Click)> handler) = 0;
    };

    // Waits for the given time; the completion flash uses it, so tests can end a flash at once.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds kFlashDuration{2000};

    // Over the system tray, waiting on real timers.
    explicit TrayIconService(QObject *parent = nullptr);
    TrayIconService(std::unique_ptr<Platform> platform, Sleep sleep, QObject *parent = nullptr);
    ~TrayIconService() override;

    // Enables the service and shows the idle image. Without a tray host it logs
    // "Tray init skipped: " and the reason, and the service stays disabled.
    QCoro::Task<> init();
    bool isEnabled() const { return m_enabled; }

    // Progress of a focus period, 0 to 1.
    QCoro::Task<> update(double progress);
    // Progress of a break (short or long), 0 to 1.
    QCoro::Task<> setBreak(double progress);
    QCoro::Task<> setIdle();
    // Shows the completion image of the phase that ended for two seconds, then calls onFinished.
    // Completes when the flash ends. A new flash replaces a running one: the replaced flash's
    // onFinished is never called, and its task completes when its own two seconds are over.
    QCoro::Task<> flashCompletion(std::function<void()> onFinished, bool workEnded);

    // Tooltip and menu work whenever the desktop has a tray, also before init; they do nothing
    // otherwise. The platform pops the menu up on a right click by itself.
    void setToolTip(const QString &text);
    void setContextMenu(const QList<MenuItem> &items);

signals:
    // A primary (left) click on the icon.
    void clicked();
    // A context (right) click on the icon.
    void rightClicked();

private:
    enum class Mode { Idle, Work, Rest, Flash };

    void showStep(Mode mode, double progress);
    void setIcon(const QString &name);
    bool trayAvailable() const;

    std::unique_ptr<Platform> m_platform;
    Sleep m_sleep;
    bool m_enabled = false;
    // None after a flash ended, so that the next call always sets its image.
    std::optional<Mode> m_mode;
    // Step of the image shown: 0 to 11, 12 during a flash, -1 for idle or after a flash.
    int m_step = -1;
    // Identifies the latest flash; an earlier flash that wakes up after being replaced stands down.
    std::uint64_t m_flashGeneration = 0;
};

// The one tray icon of the process, created on first use as a child of the application object.
TrayIconService *trayIconService();
