#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The timer tab's view of the focus timer. Every piece of the tab reads only the properties it
// shows, and each property notifies only when its own value changes, so a tick (remaining
// seconds) repaints the ring and the time and nothing else.
class TimerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The timer view model is made by the shell.")
    // "work", "rest" or "longRest".
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    // "idle", "running" or "paused".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Share of the period gone by, 0 to 1; a full ring (1) while idle.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString displayTime READ displayTime NOTIFY displayTimeChanged)
    // The ordinals of the running tomato (or the counts of finished ones while idle), and whether
    // they are shown at all.
    Q_PROPERTY(bool countersVisible READ countersVisible NOTIFY countersChanged)
    Q_PROPERTY(int todayOrdinal READ todayOrdinal NOTIFY countersChanged)
    Q_PROPERTY(int totalOrdinal READ totalOrdinal NOTIFY countersChanged)
    // Tomatoes finished today (0 while the count has no value yet).
    Q_PROPERTY(int todayCount READ todayCount NOTIFY todayCountChanged)

public:
    // One moment of the timer as the tab shows it.
    struct TimerView {
        QString phase = QStringLiteral("work");
        QString status = QStringLiteral("idle");
        int totalSeconds = 25 * 60;
        int remainingSeconds = 25 * 60;
        QString displayTime = QStringLiteral("25:00");
    };

    struct Actions {
        std::function<void()> start;
        std::function<void()> pause;
        std::function<void()> resume;
        std::function<void()> abandon;
    };

    explicit TimerViewModel(Actions actions = {}, QObject *parent = nullptr);

    // The timer's new state; notifies what changed.
    void setTimer(const TimerView &view);
    // The last available values of the two counts; none keeps the last one (0 at first).
    void setCounts(std::optional<int> today, std::optional<int> total);

    // The ring's fill for a state: 1 while idle, else the elapsed share (0 for a period under a
    // second).
    static qreal progressOf(const TimerView &view);

    QString phase() const { return m_view.phase; }
    QString status() const { return m_view.status; }
    qreal progress() const { return m_progress; }
    QString displayTime() const { return m_view.displayTime; }
    bool countersVisible() const { return m_countersVisible; }
    int todayOrdinal() const { return m_todayOrdinal; }
    int totalOrdinal() const { return m_totalOrdinal; }
    int todayCount() const { return m_today; }

    // Started without waiting; the tab follows the new state.
    Q_INVOKABLE void start();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void abandon();

signals:
    void phaseChanged();
    void statusChanged();
    void progressChanged();
    void displayTimeChanged();
    void countersChanged();
    void todayCountChanged();

private:
    void updateCounters();

    Actions m_actions;
    TimerView m_view;
    qreal m_progress = 1.0;
    int m_today = 0;
    int m_total = 0;
    bool m_countersVisible = false;
    int m_todayOrdinal = 0;
    int m_totalOrdinal = 0;
};
