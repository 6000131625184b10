#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every debug-log line written while it lives (and still passes them on).
class LogCapture {
public:
    LogCapture() : m_outer(s_current) {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;
    bool anyContains(const QString &text) const {
        for (const QString &line : lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // Nested captures all see the line; the handler from before the outermost one prints it.
        LogCapture *outermost = nullptr;
        for (LogCapture *c = s_current; c; c = c->m_outer) {
            c->lines.append(message);
            outermost = c;
        }
        if (outermost && outermost->m_previous)
            outermost->m_previous(type, context, message);
    }
    static inline LogCapture *s_current = nullptr;
    LogCapture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};
