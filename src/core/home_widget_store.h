#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The home-screen widget's key/value store. The desktop has no widget host, so the store is ours:
// text values by key in one JSON object, kept in a file under the app's data directory, readable
// by its owner only. Every write replaces the whole file through a temporary file in the same
// folder and a rename, so a reader (a widget, or the app and its background entry at the same
// time) never sees half a file, and a symbolic link put in the file's place is replaced, never
// written through (nor read: it counts as no file, like a FIFO or anything else that is not a
// regular file).
class HomeWidgetStore {
public:
    static constexpr auto kFileName = "home_widget.json";
    // The name the widget is refreshed under.
    static constexpr auto kProviderName = "QuillmereWidgetProvider";
    // A larger file is not the store: thousands of tasks with titles cut for display take a few MiB.
    static constexpr qint64 kMaxFileBytes = 32 << 20;

    // The store file in the application-support directory; empty when there is none.
    static QString defaultFilePath();

    explicit HomeWidgetStore(QString filePath = defaultFilePath());

    const QString &filePath() const { return m_filePath; }

    // The value of a key; none when the key, the file or a readable file is missing.
    std::optional<QString> getWidgetData(const QString &key) const;
    // Every key and value; empty when the file is missing or unreadable.
    QHash<QString, QString> readAll() const;

    // Stores the values (other keys are kept) in one write. Throws std::runtime_error when the
    // file cannot be written; the old file then stays as it was.
    void saveWidgetData(const QList<std::pair<QString, QString>> &entries);
    void saveWidgetData(const QString &key, const QString &value) { saveWidgetData({{key, value}}); }

    // Asks the named widget to redraw from the store. There is no widget on the desktop: the
    // request is only logged.
    void updateWidget(const QString &name = QString::fromLatin1(kProviderName));

private:
    QString m_filePath;
};
