#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QTextEdit;
class Strings;

// A start that failed in the local store: the database file, and whether another program held it.
struct StoreFailure {
    QString file;
    bool busy = false;
};

// The window of a start that stopped at a step: what happened, in the active language, and a
// Quit button. Nothing can run without the store or the window, so the run ends once it closes.
class StartUpFailureWindow : public QWidget {
    Q_OBJECT

public:
    StartUpFailureWindow(const Strings &strings, const QString &error,
                         const std::optional<StoreFailure> &store);

    // The line a failed start logs, with the raw reason.
    static QString failureText(const QString &error);
    // What the window says: what happened, the database file when the store failed and what the
    // user can do, then the logged line.
    static QString failureMessage(const Strings &strings, const QString &error,
                                  const std::optional<StoreFailure> &store);

signals:
    // By Quit or by the window's own close button.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fitToText(QTextEdit *text);
};
