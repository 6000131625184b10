#pragma once

#include "core/notification_service.h"

#include <QColor>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The state behind the message bar at the bottom of the window: the reminder service's message
// area. Messages are shown one at a time, each for its own duration; one that arrives while
// another is shown waits for it.
class MessageBarController : public QObject, public MessageArea {
    Q_OBJECT
    QML_ELEMENT
    // The message shown, Qt rich text; empty while none is.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY textChanged)
    // Whether the message shown wraps onto several lines (else one line, cut with an ellipsis).
    Q_PROPERTY(bool wraps READ wraps NOTIFY textChanged)
    // Set by the view: the theme's primary colour where the bar is.
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY primaryColorChanged)
    // While true the bar is the reminder service's message area.
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY installedChanged)

public:
    explicit MessageBarController(QObject *parent = nullptr);
    ~MessageBarController() override;

    // The key it installs itself on; by default the reminder service's.
    void setKey(MessageAreaKey *key);

    void showMessage(const QString &richText, int durationMs) override;
    void showWrappingMessage(const QString &richText, int durationMs) override;
    QColor primaryColor() const override { return m_primary; }
    void setPrimaryColor(const QColor &color);

    QString text() const { return m_text; }
    bool showing() const { return !m_text.isEmpty(); }
    bool wraps() const { return m_wraps; }
    bool installed() const { return m_installed; }
    void setInstalled(bool installed);

    // Hides the message shown and moves on to the next.
    Q_INVOKABLE void dismiss();

signals:
    void textChanged();
    void primaryColorChanged();
    void installedChanged();

private:
    void showNext();

    struct Pending {
        QString text;
        int durationMs;
        bool wraps;
    };
    void enqueue(const Pending &message);
    MessageAreaKey *m_key = nullptr;
    bool m_installed = false;
    QColor m_primary;
    QString m_text;
    bool m_wraps = false;
    QQueue<Pending> m_queue;
    QTimer m_timer;
};
