// Cost of hashtags in a long title, each figure beside the same text without "#" in the same run:
//
//   build-release/bench/bench_tagged_title [repetitions] [largest size in bytes]
//
// For 10 KB, 100 KB and 1 MB of pasted text with one token in five a hashtag (most of them
// different), and for the same text with every "#" dropped:
//   - highlight: the text pasted (Ctrl+V) into the add bar's title field (TagAutocompleteField),
//     to its next frame; then the longest wait from a key typed at its end to the frame that
//     shows it, over twenty keys (the field must answer: goal under 50 ms);
//   - parse: TaskRepository::parseHashtags of the text;
//   - store: TaskRepository::create of the text over a database of 10,000 tasks, to the task
//     list's next emission (what the task tab waits for).
// Prints the medians and one line per size `ratio vs plain text <bytes> <x>x`, the ratio of the
// three medians' sum (goal: at most 3x at every size), and one line
// `typing frame <bytes> <ms> ms vs short title <ms> ms <x>x`: the longest key-to-frame wait with
// the tagged text in the field, beside the same field holding a short title. Offscreen and with the software renderer
// unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say otherwise.

#include "bench_support.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/tagged_text.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

constexpr int kSeededTasks = 10000;

struct Field {
    Strings strings{QStringLiteral("en")};
    QQuickView view;
    QQuickItem *field = nullptr;
    QObject *edit = nullptr;

    explicit Field(const QString &qmlFile) {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        RunInstance<Strings>::set(&strings);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(360, 80);
        view.setSource(QUrl::fromLocalFile(qmlFile));
        field = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("f"));
        edit = field ? field->property("editor").value<QObject *>() : nullptr;
        view.show();
        bench::nextFrame(&view);
        if (edit)
            QMetaObject::invokeMethod(field, "forceActiveFocus");
        bench::nextFrame(&view);
    }
};

struct Figures {
    bench::Sample highlight, typing, parse, store, shortTyping;
    double sum() const { return highlight.median() + parse.median() + store.median(); }
};

// The add bar's field alone, in a window of the add bar's width.
QString g_fieldQml;

// The longest wait from a key typed at the field's end to the frame that shows it, over twenty
// keys: blanks, a hashtag and words.
double longestKey(Field &field) {
    double longest = 0;
    for (const char c : QByteArray(" #tag word more text")) {
        QElapsedTimer k;
        k.start();
        QTest::keyClick(&field.view, c);
        bench::nextFrame(&field.view);
        longest = std::max(longest, bench::elapsedMs(k));
    }
    return longest;
}

// The same field holding a short title.
void measureShortTyping(Figures &f) {
    Field field(g_fieldQml);
    if (!field.edit)
        return;
    QMetaObject::invokeMethod(field.edit, "forceActiveFocus");
    QMetaObject::invokeMethod(field.field, "setText", Q_ARG(QVariant, QVariant(QStringLiteral("Call Bob #home"))));
    bench::nextFrame(&field.view);
    f.shortTyping.add(longestKey(field));
}

void measureField(const QString &text, Figures &f) {
    Field field(g_fieldQml);
    if (!field.edit) {
        std::fprintf(stderr, "no field\n");
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    QMetaObject::invokeMethod(field.edit, "forceActiveFocus");
    QElapsedTimer t;
    t.start();
    QTest::keyClick(&field.view, Qt::Key_V, Qt::ControlModifier);
    if (!bench::nextFrame(&field.view))
        std::fprintf(stderr, "no frame after the paste\n");
    f.highlight.add(bench::elapsedMs(t));
    if (field.field->property("text").toString().size() != text.size())
        std::fprintf(stderr, "the field does not hold the pasted text\n");
    f.typing.add(longestKey(field));
}

void measureParse(const QString &text, Figures &f) {
    QElapsedTimer t;
    t.start();
    const ParsedTitle parsed = TaskRepository::parseHashtags(text);
    f.parse.add(bench::elapsedMs(t));
    if (parsed.title.isEmpty())
        std::fprintf(stderr, "empty title\n");
}

void measureStore(TaskRepository &repo, const QString &text, Figures &f) {
    const auto watcher = repo.watchAll(std::nullopt);
    // The watcher's first value, before the clock starts.
    QElapsedTimer wait;
    wait.start();
    int emissions = 0;
    QObject::connect(watcher.get(), &QueryWatcherBase::updated, [&emissions] { ++emissions; });
    while (emissions == 0 && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int before = emissions;
    QElapsedTimer t;
    t.start();
    await(repo.create(text));
    while (emissions == before && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    f.store.add(bench::elapsedMs(t));
}

} // namespace

int main(int argc, char **argv) {
    bench::drawOffscreen();
    QGuiApplication app(argc, argv);
    Theme::installApplicationFont();
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qsizetype largest = argc > 2 ? qsizetype(atoll(argv[2])) : qsizetype(1) << 30;

    QTemporaryDir dir;
    g_fieldQml = dir.filePath(QStringLiteral("Field.qml"));
    {
        QFile file(g_fieldQml);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(
            "import QtQuick\nimport Quillmere\n"
            "Item { TagAutocompleteField { objectName: \"f\"; x: 12; y: 12; width: 336; knownTags: [] } }\n");
    }
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    AuthService auth;
    TaskRepository repo(&db, &auth);
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList tagSets{"work", "work,deep", "home", "study,reading", ""};
        QList<TasksCompanion> tasks;
        for (int i = 0; i < kSeededTasks; ++i) {
            TasksCompanion c = tasksCompanionInsert(bench::taskId(i), QStringLiteral("Task number %1").arg(i),
                                                    now.addSecs(-i), now.addSecs(-i));
            c.sortOrder = qint64(i) * 1000;
            if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty())
                c.tags = std::optional<QString>(tags);
            c.isCompleted = i % 3 == 0;
            tasks << c;
        }
        bench::insertSeed(db, tasks, {}, {});
    }

    for (const qsizetype bytes : {qsizetype(10) * 1024, qsizetype(100) * 1024, qsizetype(1024) * 1024}) {
        if (bytes > largest)
            break;
        Figures tagged, plain;
        for (int rep = 0; rep < reps; ++rep) {
            const QString withTags = taggedText(bytes, quint32(rep + 1));
            const QString withoutTags = QString(withTags).remove(u'#');
            measureField(withTags, tagged);
            measureShortTyping(tagged);
            measureField(withoutTags, plain);
            measureParse(withTags, tagged);
            measureParse(withoutTags, plain);
            measureStore(repo, withTags, tagged);
            measureStore(repo, withoutTags, plain);
        }
        const auto line = [](const char *what, const bench::Sample &a, const bench::Sample &b) {
            std::printf("  %-26s tagged %10.2f ms | plain %10.2f ms\n", what, a.median(), b.median());
        };
        std::printf("%lld bytes\n", static_cast<long long>(bytes));
        line("highlight (to frame)", tagged.highlight, plain.highlight);
        line("longest typing frame", tagged.typing, plain.typing);
        line("parse", tagged.parse, plain.parse);
        line("store (to task list)", tagged.store, plain.store);
        std::printf("ratio vs plain text %lld %.2fx\n", static_cast<long long>(bytes),
                    plain.sum() > 0 ? tagged.sum() / plain.sum() : 0.0);
        const double shortKey = tagged.shortTyping.median();
        std::printf("typing frame %lld %.2f ms vs short title %.2f ms %.2fx\n", static_cast<long long>(bytes),
                    tagged.typing.median(), shortKey, shortKey > 0 ? tagged.typing.median() / shortKey : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
