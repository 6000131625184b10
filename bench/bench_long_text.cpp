// What a megabyte of text costs in the window, each figure beside the same with a short text in
// the same run:
//
//   build-release/bench/bench_long_text [repetitions] [bytes]
//
// The app, started as `main` starts it in a home of its own, over 10,000 tasks (500 open):
//   - add bar: a text pasted into the add bar's title field, then Enter; the longest stall of the
//     UI event loop (a 1 ms ticker) from the key until the new row is drawn and 1 s after, as
//     `longest stall after Enter <bytes> <ms> ms vs short title <ms> ms` (the worst run; goal
//     50 ms), and the same text without its hashtags;
//   - notes: the task editor opened for a new task, a text pasted into its notes, then ten keys,
//     each timed from the key to the frame that shows it, as `longest key to frame notes <bytes>
//     <ms> ms vs short text <ms> ms` (the worst key of all runs; goal 50 ms), and the process's
//     resident memory before the paste and after the keys as `rss notes <bytes> before <MiB> MiB,
//     after <MiB> MiB`;
//   - under X (QT_QPA_PLATFORM=xcb), the same paste through the platform clipboard, held by a
//     process of its own: `paste into notes through the X clipboard <bytes> <ms> ms, the transfer
//     alone <ms> ms` (the worst run, key to frame), or a line saying why it was skipped.
// Offscreen and with the software renderer unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say
// otherwise.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "bench_support.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"
#include "data/local/rows.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "support/tagged_text.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

constexpr int kSeededTasks = 10000;

double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The longest gap between the turns of a 1 ms ticker while it runs: what the UI thread stalls.
class StallWatch {
public:
    StallWatch() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_since.isValid())
                m_longest = std::max(m_longest, bench::elapsedMs(m_since));
            m_since.start();
        });
    }
    void start() {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        m_longest = std::max(m_longest, bench::elapsedMs(m_since));
        m_since.invalidate();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

void seed() {
    AppDatabase db(AppDatabase::defaultFilePath());
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList tagSets{"work", "work,deep", "home", "study,reading", ""};
    QList<TasksCompanion> tasks;
    for (int i = 0; i < kSeededTasks; ++i) {
        TasksCompanion c = tasksCompanionInsert(bench::taskId(i), QStringLiteral("Task number %1").arg(i),
                                                now.addSecs(-i * 60), now.addSecs(-i * 60));
        c.sortOrder = qint64(i) * 1000;
        if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty())
            c.tags = std::optional<QString>(tags);
        // 500 open, the rest done.
        c.isCompleted = i >= 500;
        if (i >= 500)
            c.completedAt = std::optional<QDateTime>(now.addSecs(-i * 60));
        tasks << c;
    }
    bench::insertSeed(db, tasks, {}, {});
    await(db.close());
}

QQuickItem *visibleNamed(QQuickWindow *window, const QString &name) {
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (found || !item)
            return;
        if (item->objectName() == name && item->isVisible()) {
            found = item;
            return;
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    if (!found)
        for (QObject *o : window->findChildren<QObject *>())
            if (auto *item = qobject_cast<QQuickItem *>(o);
                item && item->objectName() == name && item->isVisible())
                return item;
    return found;
}

// Text of the add bar, then Enter: the longest stall until the field is cleared (the task is
// stored), the new row drawn, and one second after.
std::optional<double> enterStall(QQuickWindow *window, QQuickItem *field, const QString &text) {
    auto *edit = field->property("editor").value<QQuickItem *>();
    if (!edit)
        return std::nullopt;
    edit->forceActiveFocus();
    if (text.size() > 1000) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    } else {
        QMetaObject::invokeMethod(field, "setText", Q_ARG(QVariant, QVariant(text)));
    }
    if (!bench::turnUntil([&] { return field->property("text").toString().size() == text.size(); })) {
        std::fprintf(stderr, "the add bar does not hold the text\n");
        return std::nullopt;
    }
    bench::nextFrame(window);
    bench::spinFor(500);
    StallWatch watch;
    watch.start();
    QTest::keyClick(window, Qt::Key_Return);
    if (!bench::turnUntil([&] { return field->property("text").toString().isEmpty(); }))
        std::fprintf(stderr, "the add bar was not cleared\n");
    bench::nextFrame(window);
    bench::spinFor(1000);
    return watch.stop();
}

// Ten keys typed in the notes, each to its frame: the longest.
double longestKey(QQuickWindow *window) {
    double longest = 0;
    for (const char c : QByteArray("note text!")) {
        QElapsedTimer k;
        k.start();
        QTest::keyClick(window, c);
        bench::nextFrame(window);
        longest = std::max(longest, bench::elapsedMs(k));
        if (qEnvironmentVariableIsSet("QLM_BENCH_VERBOSE"))
            std::fprintf(stderr, "key %.2f ms\n", bench::elapsedMs(k));
    }
    return longest;
}

// Ctrl+V into the field with the focus, to the frame that shows it.
double pasteToFrame(QQuickWindow *window) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    bench::nextFrame(window);
    return bench::elapsedMs(t);
}

// `--own-clipboard <file>`: holds the file's text on the platform clipboard until killed.
int ownClipboard(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    // Told once the event loop runs, which sends the claim to the display server.
    QTimer::singleShot(100, &qapp, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return qapp.exec();
}

// Another process puts `text` on the platform clipboard, so that a paste transfers it through
// the display server. Empty when it did not get ready.
struct ClipboardOwner {
    QTemporaryDir dir;
    QProcess process;
    bool ready = false;

    explicit ClipboardOwner(const QString &text) {
        QFile file(dir.filePath(QStringLiteral("clip.txt")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(text.toUtf8());
        file.close();
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--own-clipboard"), file.fileName()});
        ready = process.waitForReadyRead(20000) && process.readAllStandardOutput().startsWith("ready");
        // This process learns of the new owner from the display server's events.
        bench::spinFor(300);
        ready = ready && !QGuiApplication::clipboard()->ownsClipboard();
    }
    ~ClipboardOwner() {
        process.kill();
        process.waitForFinished(2000);
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && qstrcmp(argv[1], "--own-clipboard") == 0)
        return ownClipboard(argc, argv);
    bench::drawOffscreen();
    bench::BenchHome home;
    QApplication qapp(argc, argv);
    Theme::installApplicationFont();
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qsizetype bytes = argc > 2 ? qsizetype(atoll(argv[2])) : qsizetype(1024) * 1024;
    seed();

    AppStartup::Options options;
    options.exit = [](int) {};
    AppStartup app(options);
    app.start();
    if (!bench::turnUntil([&] { return app.isStarted() || app.hasFailed(); }) || !app.isStarted() ||
        !bench::turnUntil([&] { return app.shell()->started(); })) {
        std::fprintf(stderr, "the app did not start\n");
        return 1;
    }
    QQuickWindow *window = app.window();
    window->requestActivate();
    bench::spinFor(1500);

    QQuickItem *addBar = visibleNamed(window, QStringLiteral("addTaskField"));
    if (!addBar) {
        std::fprintf(stderr, "no add bar\n");
        return 1;
    }
    bench::Sample enterLong, enterPlain, enterShort;
    for (int rep = 0; rep < reps; ++rep) {
        if (const auto ms = enterStall(window, addBar, QStringLiteral("Call Bob #home %1").arg(rep)))
            enterShort.add(*ms);
        if (const auto ms = enterStall(window, addBar, taggedText(bytes, quint32(rep + 1))))
            enterLong.add(*ms);
        if (const auto ms = enterStall(window, addBar, taggedText(bytes, quint32(rep + 1)).remove(u'#')))
            enterPlain.add(*ms);
    }

    bench::Sample keysLong, keysShort, paste;
    double rssBefore = 0;
    double rssAfter = 0;
    for (int rep = 0; rep < reps; ++rep) {
        auto opening = app.editor()->showTaskEditSheet();
        QQuickItem *notes = nullptr;
        if (!bench::turnUntil(
                [&] { return (notes = visibleNamed(window, QStringLiteral("notesField"))) != nullptr; })) {
            std::fprintf(stderr, "no notes field\n");
            return 1;
        }
        bench::spinFor(600);
        notes->forceActiveFocus();
        keysShort.add(longestKey(window));
        // Lines of words, a break before every word that starts with "a" (about 180 characters each).
        const QString text = taggedText(bytes, quint32(rep + 11))
                                 .remove(u'#')
                                 .replace(QStringLiteral(" a"), QStringLiteral("\na"));
        QGuiApplication::clipboard()->setText(text);
        if (rep == 0)
            rssBefore = rssMiB();
        paste.add(pasteToFrame(window));
        if (notes->property("wholeText").toString().size() < text.size())
            std::fprintf(stderr, "the notes do not hold the pasted text\n");
        keysLong.add(longestKey(window));
        if (rep == 0)
            rssAfter = rssMiB();
        QTest::keyClick(window, Qt::Key_Escape);
        if (!bench::turnUntil([&] { return !visibleNamed(window, QStringLiteral("notesField")); }))
            std::fprintf(stderr, "the editor did not close\n");
        await(std::move(opening));
        bench::spinFor(500);
    }

    const auto worst = [](const bench::Sample &s) {
        return s.ms.empty() ? 0.0 : *std::max_element(s.ms.begin(), s.ms.end());
    };

    // The same paste through the display server's clipboard.
    QString viaX;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        viaX =
            QStringLiteral("paste into notes through the X clipboard: skipped (platform %1 has no clipboard "
                           "of its own; run with QT_QPA_PLATFORM=xcb under an X server)")
                .arg(QGuiApplication::platformName());
    } else {
        bench::Sample xPaste, transfer;
        for (int rep = 0; rep < reps; ++rep) {
            const QString text = taggedText(bytes, quint32(rep + 21)).remove(u'#');
            ClipboardOwner owner(text);
            if (!owner.ready) {
                viaX =
                    QStringLiteral("paste into notes through the X clipboard: skipped (no process took the "
                                   "clipboard)");
                break;
            }
            QElapsedTimer t;
            t.start();
            const qsizetype got = QGuiApplication::clipboard()->text().size();
            transfer.add(bench::elapsedMs(t));
            const bool whole = got == text.size();
            if (!whole)
                std::fprintf(stderr, "the clipboard gave %lld of %lld characters\n",
                             static_cast<long long>(got), static_cast<long long>(text.size()));
            auto opening = app.editor()->showTaskEditSheet();
            QQuickItem *notes = nullptr;
            if (!whole || !bench::turnUntil([&] {
                    return (notes = visibleNamed(window, QStringLiteral("notesField"))) != nullptr;
                })) {
                std::fprintf(stderr, "no notes field, or the clipboard did not hold the text\n");
                return 1;
            }
            bench::spinFor(600);
            notes->forceActiveFocus();
            xPaste.add(pasteToFrame(window));
            if (notes->property("wholeText").toString().size() < text.size())
                std::fprintf(stderr, "the notes do not hold the text pasted through X\n");
            QTest::keyClick(window, Qt::Key_Escape);
            bench::turnUntil([&] { return !visibleNamed(window, QStringLiteral("notesField")); });
            await(std::move(opening));
            bench::spinFor(500);
        }
        if (viaX.isEmpty())
            viaX =
                QStringLiteral("paste into notes through the X clipboard %1 %2 ms, the transfer alone %3 ms")
                    .arg(bytes)
                    .arg(worst(xPaste), 0, 'f', 2)
                    .arg(worst(transfer), 0, 'f', 2);
    }
    std::printf("longest stall after Enter %lld %.2f ms vs short title %.2f ms (without hashtags %.2f ms)\n",
                static_cast<long long>(bytes), worst(enterLong), worst(enterShort), worst(enterPlain));
    std::printf("paste into notes %lld %.2f ms (median)\n", static_cast<long long>(bytes), paste.median());
    std::printf("longest key to frame notes %lld %.2f ms vs short text %.2f ms\n",
                static_cast<long long>(bytes), worst(keysLong), worst(keysShort));
    std::printf("rss notes %lld before %.1f MiB, after %.1f MiB\n", static_cast<long long>(bytes), rssBefore,
                rssAfter);
    std::printf("%s\n", qPrintable(viaX));
    std::fflush(stdout);
    return 0;
}
