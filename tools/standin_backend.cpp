// Runs the tests' stand-in backend on 127.0.0.1 so a person can try the app against it by hand.
//   standin_backend [--port 54321] [--anon-key KEY] [--delay-ms 20]
// Build the app with -DSUPABASE_URL=<printed URL> -DSUPABASE_ANON_KEY=<printed key>, start it, and
// open the printed sign-in page (or paste the printed callback link) to sign in.
#include "standin_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace {

// A small leaderboard, so the leaderboard screens show something.
void fillLeaderboard(StandInBackend &backend, const QString &me) {
    // Rows for all five windows go into the same four arrays and are told apart only by
    // window_kind, so every row appended below must carry it.
    const QStringList kinds = {"day", "week", "month", "year", "all"};
    QJsonArray top, meta, dist, countries;
    // Multiplies the counts so that longer windows show bigger numbers: 1 for day, then 3, 9, 27
    // and 81 for all.
    int scale = 1;
    for (const QString &kind : kinds) {
        // Keep this sorted by count, highest first, because rank is simply the position in the
        // list. The signed-in user sits second with 9, which the meta row below repeats as my_rank
        // 2 and 9 * scale.
        const QList<std::tuple<QString, QString, QString, int>> people = {
            {"5f0c2b9e-1111-4c1a-9a51-000000000001", "Tomato Fan", "CN", 12},
            {me, "You", "DE", 9},
            {"5f0c2b9e-1111-4c1a-9a51-000000000003", "Night Owl", "US", 7},
            {"5f0c2b9e-1111-4c1a-9a51-000000000004", "", "JP", 4},
        };
        int rank = 1;
        for (const auto &[id, nick, country, n] : people) {
            // An empty nickname is sent as JSON null, which gives the screens one nameless entry.
            // The cast to double comes before the division, so 9 gives 4.5 instead of 4; scale
            // cancels out, so the average is the same in every window.
            top.append(QJsonObject{{"window_kind", kind},
                                   {"rank", rank++},
                                   {"user_id", id},
                                   {"nickname", nick.isEmpty() ? QJsonValue() : QJsonValue(nick)},
                                   {"country", country},
                                   {"pomodoros", n * scale},
                                   {"avg_per_day", double(n * scale) / (scale * 2)}});
        }
        meta.append(QJsonObject{{"window_kind", kind},
                                {"total_users", 4},
                                {"my_user_id", me},
                                {"my_rank", 2},
                                {"my_pomodoros", 9 * scale}});
        // Fewer users at higher counts: for day this runs from 2 pomodoros with 6 users to 12
        // pomodoros with 1 user.
        for (int p = 1; p <= 6; ++p)
            dist.append(
                QJsonObject{{"window_kind", kind}, {"pomodoros", p * 2 * scale}, {"user_count", 7 - p}});
        // The average is the total divided by user_count, here 30 / 3 = 10 before scaling; change
        // the three together.
        countries.append(QJsonObject{{"window_kind", kind},
                                     {"country", "CN"},
                                     {"user_count", 3},
                                     {"total_pomodoros", 30 * scale},
                                     {"avg_pomodoros", 10.0 * scale}});
        countries.append(QJsonObject{{"window_kind", kind},
                                     {"country", "DE"},
                                     {"user_count", 1},
                                     {"total_pomodoros", 9 * scale},
                                     {"avg_pomodoros", 9.0 * scale}});
        scale *= 3;
    }
    // Set once after the loop, when each array holds the rows of all five windows.
    backend.setRpcRows("leaderboard_top", top);
    backend.setRpcRows("leaderboard_meta", meta);
    backend.setRpcRows("pomodoro_distribution", dist);
    backend.setRpcRows("top_countries", countries);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Stand-in backend for trying Quillmere by hand.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port on 127.0.0.1 (0: any free port).", "port", "54321");
    const QCommandLineOption keyOption("anon-key", "Publishable key the app is built with.", "key");
    const QCommandLineOption delayOption("delay-ms", "Latency added to every HTTP answer, in milliseconds.",
                                         "ms", "0");
    parser.addOption(portOption);
    parser.addOption(keyOption);
    parser.addOption(delayOption);
    // Prints help or reports a bad option and exits here, before any port is opened.
    parser.process(app);

    StandInBackend backend;
    // Without the option the backend keeps its own key, which is printed below through anonKey().
    if (parser.isSet(keyOption))
        backend.setAnonKey(parser.value(keyOption));
    backend.setRequestDelay(parser.value(delayOption).toInt());
    if (!backend.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << parser.value(portOption) << "\n";
        return 1;
    }
    // This one id ties the sign-in page, the leaderboard's "You" row and the printed callback link
    // to the same user.
    const QString user = backend.createUser("tester@example.com");
    backend.setAuthPageUser(user);
    fillLeaderboard(backend, user);

    QTextStream out(stdout);
    // The address comes from url() and not from the option, since with port 0 the real port is
    // known only after start().
    out << "Stand-in backend listening at " << backend.url() << "\n"
        << "Anon key: " << backend.anonKey() << "\n"
        << "Build the app with: -DSUPABASE_URL=" << backend.url()
        << " -DSUPABASE_ANON_KEY=" << backend.anonKey() << "\n"
        << "Sign-in page: " << backend.url() << "/auth.html\n"
        << "Or paste this callback link: " << StandInBackend::callbackUrl(backend.createSession(user)) << "\n"
        << "Rows live in memory only; stop with Ctrl+C.\n";
    // The stream outlives the event loop below, so without a flush the instructions could stay in
    // its buffer while the server runs.
    out.flush();
    // Logs the newest entry in requests(), so the signal has to come after the request is stored.
    // The temporary stream flushes when destroyed, so each line shows at once.
    QObject::connect(&backend, &StandInBackend::requestRecorded, &backend, [&backend] {
        const auto r = backend.requests().constLast();
        QTextStream(stdout) << r.method << ' ' << r.path << " -> " << r.status << "\n";
    });
    return app.exec();
}
