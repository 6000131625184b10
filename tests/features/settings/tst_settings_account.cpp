/*
 * Exercises the account section of the settings page: sign-in, the manual login dialog, the set-up
 * run for a new user, nickname, country and anonymity. A page test builds its own fixture, puts a
 * signed-in or signed-out state into the fixture's auth, lets the page load, and acts through
 * clicks, keys or direct calls on the account model. It then compares what the page shows with the
 * stored profile and with the fixture's counts of pulls, pushes, messages and opened addresses.
 * Work on the page is asynchronous, so a test first waits for a signal or a changed property and
 * then reads the rest directly.
 */
#include "support/settings_screen_fixture.h"

#include "core/country_names.h"
#include "features/settings/account_controller.h"

#include "support/log_capture.h"
#include "support/qml_warnings.h"
#include "support/text_lines.h"
#include "support/type_text.h"

#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QInputMethodEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML module is linked in as a static plugin. This reference keeps it in the binary, so that
// "import Quillmere" can be resolved at run time.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using testsupport::await;
using namespace Qt::Literals::StringLiterals;

namespace {
// Runs the repository's asynchronous find to its end and hands back the stored profile, or nothing
// when the user has none. Tests wait for has_value() before they use ->, because reading through
// an empty optional is undefined.
std::optional<Profile> profileOf(SettingsScreenFixture &f, const QString &userId) {
    return await(f.container->profileRepoProvider()->find(userId));
}
} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row with a new fixture.
class TestSettingsAccount : public QObject {
    Q_OBJECT
private slots:
    // init() runs before each test function and again for each data row, so the warning check is
    // set up afresh every time.
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void tileForms_data();
    void tileForms();
    void signOutNeedsNoConfirmation();
    void signInOpensTheSitePage();
    void manualDialogWhenTheBrowserFails();
    void manualDialogKeepsTheAddressWhole_data();
    void manualDialogKeepsTheAddressWhole();
    void manualLoginOutcomes_data();
    void manualLoginOutcomes();
    void longAddressShrinksToFit();
    void signedOutRows();
    void bootstrapOncePerUser();
    void bootstrapWithoutCountryGuess();
    void bootstrapSurvivesAFailedPull();
    void defaultNickname_data();
    void defaultNickname();
    void nicknameRules_data();
    void nicknameRules();
    void nicknameDialog();
    void countryAndAnonymity();
    void countryPickedByKeys_data();
    void countryPickedByKeys();
    void countryNames();
    void longLoginErrorShowsWhole_data();
    void longLoginErrorShowsWhole();
};

// Runs once, ahead of the tests. Some of them measure font sizes and line breaks, and those depend
// on the font in use.
void TestSettingsAccount::initTestCase() {
    Theme::installApplicationFont();
}

void TestSettingsAccount::tileForms_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("email"); // "-": signed out; "": signed in without one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("signInShown");
    QTest::addColumn<bool>("signOutShown");
    // With no backend neither button shows: there is nothing to sign in to and nobody to sign out.
    QTest::newRow("not configured") << "en" << false << "-" << "Account & Sync"
                                    << "Supabase not configured — running in local offline mode" << false << false;
    QTest::newRow("not configured zh") << "zh" << false << "-" << "账号与同步" << "未配置 Supabase，当前为本地离线模式"
                                       << false << false;
    QTest::newRow("signed out") << "en" << true << "-" << "Account & Sync" << "Not logged in · sync disabled"
                                << true << false;
    QTest::newRow("signed out zh") << "zh" << true << "-" << "账号与同步" << "未登录 · 同步关闭" << true << false;
    // The address carries markup on purpose: the title must show the tags as typed, not a bold
    // "ann".
    QTest::newRow("signed in") << "en" << true << "<b>ann</b>@example.com" << "<b>ann</b>@example.com"
                               << "Logged in · auto sync" << false << true;
    QTest::newRow("signed in without address") << "en" << true << "" << "Logged in" << "Logged in · auto sync"
                                               << false << true;
    QTest::newRow("signed in zh") << "zh" << true << "" << "已登录" << "已登录 · 自动同步" << false << true;
}

void TestSettingsAccount::tileForms() {
    QFETCH(QString, locale);
    QFETCH(bool, configured);
    QFETCH(QString, email);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, signInShown);
    QFETCH(bool, signOutShown);
    // With false the fixture leaves load() to the test, so the auth state below is in place before
    // the page starts.
    SettingsScreenFixture f(locale, false);
    f.auth.configured = configured;
    // An empty email becomes a user without an address. For "-" nobody signs in, so the signed-out
    // state has to be announced by hand.
    if (email != u"-"_s)
        f.auth.signIn(u"u1"_s, email.isEmpty() ? std::nullopt : std::optional<QString>(email));
    else
        emit f.auth.stateChanged(f.auth.current());
    f.load();
    f.expand(u"accountSection"_s);
    QCOMPARE(f.object(u"accountTitle"_s)->property("text").toString(), title);
    // Plain text is what keeps the tags of the "signed in" row visible; a rich text format would
    // swallow them.
    QCOMPARE(f.object(u"accountTitleText"_s)->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(f.object(u"accountSubtitle"_s)->property("text").toString(), subtitle);
    // isVisible() also depends on the parents of an item, so the buttons are looked at after the
    // section has been expanded.
    QCOMPARE(f.item(u"signInButton"_s)->isVisible(), signInShown);
    QCOMPARE(f.item(u"signOutButton"_s)->isVisible(), signOutShown);
    // The label is compared just for the rows that show the button.
    if (signInShown)
        QCOMPARE(f.object(u"signInButton"_s)->property("text").toString(),
                 locale == u"zh" ? u"登录 / 注册"_s : u"Log in / Sign up"_s);
}

void TestSettingsAccount::signOutNeedsNoConfirmation() {
    SettingsScreenFixture f(u"en"_s, false);
    f.auth.signIn(u"u1"_s, u"ann@example.com"_s);
    f.load();
    f.expand(u"accountSection"_s);
    f.click(u"signOutButton"_s);
    // Read straight after the click, without waiting: the sign-out has to start from the click
    // itself, with no dialog in between.
    QCOMPARE(f.auth.signOuts, 1);
    // The subtitle follows the auth state through signals, so it is waited for. Once it has
    // changed, the sign-in button must be back too.
    QTRY_COMPARE(f.object(u"accountSubtitle"_s)->property("text").toString(), u"Not logged in · sync disabled"_s);
    QVERIFY(f.item(u"signInButton"_s)->isVisible());
}

void TestSettingsAccount::signInOpensTheSitePage() {
    // Built without the false argument, the fixture needs no load() call here; the page is already
    // there when the state is announced.
    SettingsScreenFixture f;
    emit f.auth.stateChanged(f.auth.current());
    f.expand(u"accountSection"_s);
    f.click(u"signInButton"_s);
    // One click begins one sign-in and opens one address. Comparing the whole list also catches a
    // second opening.
    QCOMPARE(f.signInsBegun, 1);
    QCOMPARE(f.opened, QList<QUrl>{QUrl(u"https://quillmere.example/auth.html"_s)});
    // Gives a dialog that opens late the time to appear. Without the wait the next check could
    // pass too early.
    QTest::qWait(50);
    QVERIFY(!f.object(u"manualLoginDialog"_s)->property("visible").toBool());
}

void TestSettingsAccount::manualDialogWhenTheBrowserFails() {
    SettingsScreenFixture f;
    // Makes the fixture's browser hook report failure, which is what leads the page to the manual
    // dialog.
    f.browserOpens = false;
    emit f.auth.stateChanged(f.auth.current());
    f.expand(u"accountSection"_s);
    f.click(u"signInButton"_s);
    QObject *dialog = f.object(u"manualLoginDialog"_s);
    // A popup is "opened" once its enter transition has ended, so the clicks further down meet a
    // dialog that stands still.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(f.object(u"manualLoginText"_s)->property("text").toString(),
             u"Could not open browser — please visit\nhttps://quillmere.example/auth.html\nmanually"_s);
    QObject *field = f.object(u"manualLoginField"_s);
    QCOMPARE(field->property("label").toString(), u"Login callback URL"_s);
    QCOMPARE(field->property("placeholderText").toString(), u"quillmere://login-callback#..."_s);
    // A blank field keeps the dialog open.
    field->setProperty("text", u"   "_s);
    f.click(u"manualLoginOk"_s);
    QVERIFY(dialog->property("visible").toBool());
    // No message either: the blank text was not taken for a broken link.
    QVERIFY(f.messages.isEmpty());

    // The spy is in place before the click, so the signal cannot slip by unseen.
    QSignalSpy finished(f.accountModel(), SIGNAL(manualLoginFinished()));
    // The spaces around the link imitate a careless paste and must not make the login fail.
    field->setProperty("text", u"  quillmere://login-callback#access_token=a&refresh_token=b  "_s);
    f.click(u"manualLoginOk"_s);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_COMPARE(finished.count(), 1);
    // The full list is compared, so this also shows that the blank attempt above added nothing.
    QCOMPARE(f.messages, QStringList{u"Logged in successfully!"_s});
    // The address comes from the session the fixture makes for a pasted link; the page picks it up
    // like any other sign-in.
    QTRY_COMPARE(f.object(u"accountTitle"_s)->property("text").toString(), u"pasted@example.com"_s);
    QVERIFY(f.item(u"signOutButton"_s)->isVisible());

    // Without a configured site the dialog opens at once, and the browser is not asked.
    SettingsScreenFixture g(u"zh"_s, false);
    // Cleared before load() and before the click, since the address to open is built from it.
    g.container->settingsPageServices().siteBaseUrl.clear();
    emit g.auth.stateChanged(g.auth.current());
    g.load();
    g.expand(u"accountSection"_s);
    g.click(u"signInButton"_s);
    QTRY_VERIFY(g.object(u"manualLoginDialog"_s)->property("opened").toBool());
    QVERIFY(g.opened.isEmpty());
    QVERIFY(g.object(u"manualLoginText"_s)->property("text").toString().startsWith(u"无法打开浏览器，请手动访问\n"_s));
    g.click(u"manualLoginCancel"_s);
    QTRY_VERIFY(!g.object(u"manualLoginDialog"_s)->property("visible").toBool());
    // Cancelling is not a failed login, so it is not reported.
    QVERIFY(g.messages.isEmpty());
}

void TestSettingsAccount::manualDialogKeepsTheAddressWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << u"en"_s;
    QTest::newRow("zh") << u"zh"_s;
}

// In the 360-pixel window the sign-in page's address stands whole on a line of its own: the
// message does not break it where its slashes would allow.
void TestSettingsAccount::manualDialogKeepsTheAddressWhole() {
    QFETCH(QString, locale);
    SettingsScreenFixture f(locale);
    // Narrow enough that the message has to wrap. At a greater width the test would prove little.
    f.window->resize(360, 700);
    f.browserOpens = false;
    emit f.auth.stateChanged(f.auth.current());
    f.expand(u"accountSection"_s);
    f.click(u"signInButton"_s);
    QTRY_VERIFY(f.object(u"manualLoginDialog"_s)->property("opened").toBool());
    QQuickItem *message = f.item(u"manualLoginText"_s);
    QVERIFY(message);
    // Rendering a frame brings the text layout up to date before its lines are read.
    f.window->grabWindow();
    const QString text = message->property("text").toString();
    const QString address = u"https://quillmere.example/auth.html"_s;
    // The address covers the characters from at up to, but not including, end. In English the
    // first sentence has 37 characters and a line break, so at is 38; the address has 35, so end
    // is 73.
    const int at = int(text.indexOf(address));
    const int end = at + int(address.size());
    // Greater than zero, not just found: the sentence comes first and the address follows it.
    QVERIFY(at > 0);
    const QList<int> lines = lineStartsOf(message);
    // Checks the line starts worked out by the helper against the item's own line count, as the
    // checks below rest on them.
    QTRY_COMPARE(message->property("lineCount").toInt(), int(lines.size()));
    const int line = lineOfChar(lines, at);
    // The address begins its line, and its last character, at end - 1, is still on that line. A
    // break at a slash would put it on a later one.
    QCOMPARE(lines.at(line), at);
    QCOMPARE(lineOfChar(lines, end - 1), line);
    // Whatever stands between the address and the next line start must be blank. In English that
    // is the single line break at 73. If the address is on the last line there is no next start to
    // measure to.
    if (line + 1 < lines.size())
        QCOMPARE(text.mid(end, lines.at(line + 1) - end).trimmed(), QString());
    QVERIFY(!message->property("truncated").toBool());
    f.click(u"manualLoginCancel"_s);
}

void TestSettingsAccount::manualLoginOutcomes_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("tokens") << "en" << true << "quillmere://login-callback#access_token=x" << "Logged in successfully!";
    QTest::newRow("tokens zh") << "zh" << true << "quillmere://login-callback#access_token=x" << "登录成功！";
    // What went wrong is told in the page's language.
    QTest::newRow("no tokens") << "en" << true << "quillmere://login-callback#state=1"
                               << "Login failed: the link holds no sign-in";
    QTest::newRow("no tokens zh") << "zh" << true << "https://example.com/"
                                  << "登录失败: 链接里没有登录信息";
    // Text that is no link at all gets another message than a link without tokens.
    QTest::newRow("not a URL") << "en" << true << "hello there"
                               << "Login failed: this is not a link";
    QTest::newRow("not a URL zh") << "zh" << true << "hello there"
                                  << "登录失败: 这不是一个链接";
    // Without a backend the link is not tried, though it holds a token. The message is the offline
    // notice, without the "Login failed" prefix.
    QTest::newRow("no backend") << "en" << false << "quillmere://login-callback#access_token=x"
                                << "Supabase not configured — running in local offline mode";
    QTest::newRow("no backend zh") << "zh" << false << "quillmere://login-callback#access_token=x"
                                   << "未配置 Supabase，当前为本地离线模式";
}

void TestSettingsAccount::manualLoginOutcomes() {
    QFETCH(QString, locale);
    QFETCH(bool, configured);
    QFETCH(QString, text);
    QFETCH(QString, message);
    SettingsScreenFixture f(locale);
    // This switch belongs to the login call, while tileForms sets the one on the auth object.
    f.backendConfigured = configured;
    QSignalSpy finished(f.accountModel(), SIGNAL(manualLoginFinished()));
    // Called by name on the model, past the dialog, so that the rows test how the text is handled
    // and not the field.
    QVERIFY(QMetaObject::invokeMethod(f.accountModel(), "manualLogin", Q_ARG(QString, text)));
    QTRY_COMPARE(finished.count(), 1);
    // One message per attempt, for success and failure alike.
    QCOMPARE(f.messages, QStringList{message});
    // A user is signed in for exactly the two success messages; a failed login must leave nobody
    // signed in.
    QCOMPARE(f.auth.user.has_value(), message == u"Logged in successfully!" || message == u"登录成功！");
    // The pasted link needs no sign-in started in the app: it is the user's own action.
    QCOMPARE(f.signInsBegun, 0);
}

void TestSettingsAccount::longAddressShrinksToFit() {
    SettingsScreenFixture f(u"en"_s, false);
    f.auth.signIn(u"u1"_s, u"a.really.long.address.for.testing.purposes@subdomain.example.com"_s);
    f.load();
    f.expand(u"accountSection"_s);
    QQuickItem *text = f.item(u"accountTitleText"_s);
    QQuickItem *title = f.item(u"accountTitle"_s);
    const QFont font = text->property("font").value<QFont>();
    // The usual size is 16 and 10 is the smallest allowed, so a long address has to end up from 10
    // to 15.
    QVERIFY2(font.pixelSize() < 16 && font.pixelSize() >= 10, qPrintable(QString::number(font.pixelSize())));
    QCOMPARE(text->property("wrapMode").toInt(), 0); // Text.NoWrap
    // Shrinking is the way to fit: the address must not run on to a second line.
    QCOMPARE(text->property("lineCount").toInt(), 1);
    QVERIFY(title->width() > 0);

    // A short address stays at 16.
    f.auth.signIn(u"u1"_s, u"a@b.c"_s);
    QTRY_COMPARE(text->property("font").value<QFont>().pixelSize(), 16);
}

void TestSettingsAccount::signedOutRows() {
    SettingsScreenFixture f;
    emit f.auth.stateChanged(f.auth.current());
    f.expand(u"accountSection"_s);
    // Signed out, the rows cannot be used, yet the checks below show that they still carry
    // fallback texts.
    for (const QString &row : {u"nicknameRow"_s, u"countryRow"_s, u"anonymityRow"_s})
        QVERIFY2(!f.item(row)->isEnabled(), qPrintable(row));
    QCOMPARE(f.object(u"nicknameRow"_s)->property("subtitle").toString(), u"Anonymous"_s);
    QCOMPARE(f.object(u"countryRow"_s)->property("subtitle").toString(), u"Not set"_s);
    QCOMPARE(f.object(u"anonymitySwitch"_s)->property("checked").toBool(), false);
    QVERIFY(f.item(u"signedOutHint"_s)->isVisible());
    QCOMPARE(f.object(u"signedOutHint"_s)->property("text").toString(), u"Log in to sync and join the leaderboard"_s);
    // The set-up belongs to a user. With nobody signed in it must not ask the server for a
    // profile.
    QCOMPARE(f.sync->pulls, 0);
}

void TestSettingsAccount::bootstrapOncePerUser() {
    SettingsScreenFixture f(u"en"_s, false);
    f.auth.signIn(u"u1"_s, u"ann.lee@example.com"_s);
    f.load();
    // Collapsed: the set-up runs anyway.
    QVERIFY(!f.object(u"accountSection"_s)->property("expanded").toBool());
    // The profile appears some time after load(). Waiting for it first makes the -> in the
    // following lines valid.
    QTRY_VERIFY(profileOf(f, u"u1"_s).has_value());
    // The country has a wait of its own because it may be filled in after the profile has been
    // created.
    QTRY_COMPARE(profileOf(f, u"u1"_s)->country, std::optional<QString>(u"US"_s));
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, u"ann.lee"_s);
    // The set-up pulls once, and the guessed country then causes the one push.
    QCOMPARE(f.sync->pulls, 1);
    QTRY_COMPARE(f.sync->pushes, 1);
    QVERIFY(!f.item(u"signedOutHint"_s)->isVisible());
    f.expand(u"accountSection"_s);
    QTRY_COMPARE(f.object(u"nicknameRow"_s)->property("subtitle").toString(), u"ann.lee"_s);
    QTRY_VERIFY(f.object(u"countryRow"_s)->property("subtitle").toString().endsWith(u"  United States"_s));

    // The same user again on this page: nothing more.
    emit f.auth.stateChanged(f.auth.current());
    QTest::qWait(50);
    QCOMPARE(f.sync->pulls, 1);

    // A new page for the same user runs it again but creates and guesses nothing.
    f.platformLocale = u"de_DE"_s;
    f.unload();
    f.load();
    // The pull count rises from 1 to 2 for the new page, while the push count stays at 1 because
    // nothing was filled in.
    QTRY_COMPARE(f.sync->pulls, 2);
    QTest::qWait(50);
    QCOMPARE(profileOf(f, u"u1"_s)->country, std::optional<QString>(u"US"_s));
    QCOMPARE(f.sync->pushes, 1);

    // Another user signing in while the page is open.
    f.auth.signIn(u"u2"_s, std::nullopt);
    QTRY_VERIFY(profileOf(f, u"u2"_s).has_value());
    QCOMPARE(profileOf(f, u"u2"_s)->nickname, u"User"_s);
    QTRY_COMPARE(profileOf(f, u"u2"_s)->country, std::optional<QString>(u"DE"_s));
    QCOMPARE(f.sync->pulls, 3);
}

void TestSettingsAccount::bootstrapWithoutCountryGuess() {
    SettingsScreenFixture f(u"en"_s, false);
    // A language without a region gives nothing to guess a country from.
    f.platformLocale = u"zh"_s;
    // Nothing stands before the @, so no nickname can be taken from the address.
    f.auth.signIn(u"u1"_s, u"@example.com"_s);
    f.load();
    // Attached after load(), so the test counts on the set-up ending later, in the event loop.
    // Were it to end inside load(), the count would stay 0.
    QSignalSpy done(f.accountModel(), SIGNAL(bootstrapFinished()));
    QTRY_VERIFY(profileOf(f, u"u1"_s).has_value());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, u"User"_s);
    QCOMPARE(profileOf(f, u"u1"_s)->country, std::nullopt);
    // A push could still follow the finished signal; the pause gives it the chance to show up.
    QTest::qWait(20);
    QCOMPARE(f.sync->pushes, 0);
}

void TestSettingsAccount::bootstrapSurvivesAFailedPull() {
    SettingsScreenFixture f(u"en"_s, false);
    // Set before load(), because the pull starts with the page.
    f.sync->failPull = true;
    f.auth.signIn(u"u1"_s, u"bo@example.com"_s);
    // Capturing starts ahead of load(), so the warning from the set-up is caught.
    LogCapture log;
    f.load();
    QTRY_VERIFY(profileOf(f, u"u1"_s).has_value());
    // Read without waiting: by the time the profile exists, the failed pull must already have been
    // logged. A failure is noted and the set-up goes on to create the profile locally.
    QVERIFY(log.anyContains(u"Bootstrap pullProfile failed: offline"_s));
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, u"bo"_s);
}

void TestSettingsAccount::defaultNickname_data() {
    QTest::addColumn<QString>("email"); // "-": none
    QTest::addColumn<QString>("nickname");
    QTest::newRow("address") << "ann@example.com" << "ann";
    // No user at all, as opposed to a user without an address, which the test function checks
    // itself.
    QTest::newRow("none") << "-" << "User";
    QTest::newRow("empty local part") << "@example.com" << "User";
    // 26 letters are cut to the first 20, a to t.
    QTest::newRow("long") << "abcdefghijklmnopqrstuvwxyz@example.com" << "abcdefghijklmnopqrst";
    // 19 letters and an emoji (two units) would make 21: the pair is not split.
    QTest::newRow("pair at the cut") << "abcdefghijklmnopqrs\U0001F600x@example.com" << "abcdefghijklmnopqrs";
}

void TestSettingsAccount::defaultNickname() {
    QFETCH(QString, email);
    QFETCH(QString, nickname);
    // "-" stands for no user; any other value, including one with nothing before the @, becomes a
    // user with that address.
    const std::optional<AuthUser> user =
        email == u"-"_s ? std::optional<AuthUser>() : std::optional<AuthUser>(AuthUser{u"u"_s, email});
    QCOMPARE(AccountController::defaultNickname(email == u"-"_s ? std::nullopt : user), nickname);
    // The other way to have no address: a user is there but the email is not set. It must give the
    // same fallback.
    if (email == u"-"_s)
        QCOMPARE(AccountController::defaultNickname(AuthUser{u"u"_s, std::nullopt}), u"User"_s);
}

void TestSettingsAccount::nicknameRules_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    // What the fixture's sync answers to the push that follows a save. Rows that expect no push
    // never get to use it.
    QTest::addColumn<int>("outcome"); // ProfilePushOutcome
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("pushes");
    // The column holds plain ints, so the enum values are converted here and turned back in the
    // test.
    const int ok = int(ProfilePushOutcome::ok);
    const int taken = int(ProfilePushOutcome::takenConflict);
    // The spaces around the name are dropped before it is stored.
    QTest::newRow("new name") << "en" << "  Neo  " << ok << "Neo" << QStringList{} << 1;
    // Exactly at the limit: 20 units pass, and the next row shows that 21 do not.
    QTest::newRow("twenty units") << "en" << QString(20, u'x') << ok << QString(20, u'x') << QStringList{} << 1;
    QTest::newRow("too long") << "en" << QString(21, u'x') << ok << "ann" << QStringList{u"Nickname must be at most 20 characters."_s}
                              << 0;
    QTest::newRow("too long zh") << "zh" << QString(21, u'x') << ok << "ann" << QStringList{u"昵称最多 20 个字符"_s} << 0;
    // An empty name is neither stored nor pushed. The old one stays and the message is the word
    // for anonymous.
    QTest::newRow("empty") << "en" << "" << ok << "ann" << QStringList{u"Anonymous"_s} << 0;
    QTest::newRow("blank zh") << "zh" << "   " << ok << "ann" << QStringList{u"匿名"_s} << 0;
    // The name is stored before the push is answered. On a conflict it stays stored, and the
    // message asks for another.
    QTest::newRow("taken") << "en" << "Trinity" << taken << "Trinity" << QStringList{u"This nickname is taken. Try another."_s}
                           << 1;
    QTest::newRow("taken zh") << "zh" << "Trinity" << taken << "Trinity" << QStringList{u"这个昵称已经被占用,换一个吧"_s}
                              << 1;
    // Saving the same name still goes through a push; the sync answers that there was nothing to
    // send.
    QTest::newRow("unchanged") << "en" << "ann" << int(ProfilePushOutcome::clean) << "ann" << QStringList{} << 1;
    // The name is kept locally and the failed push is not reported to the user.
    QTest::newRow("push error is quiet") << "en" << "Neo" << int(ProfilePushOutcome::error) << "Neo" << QStringList{}
                                         << 1;
}

void TestSettingsAccount::nicknameRules() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(QString, stored);
    QFETCH(QStringList, messages);
    QFETCH(int, pushes);
    SettingsScreenFixture f(locale, false);
    f.platformLocale = u"zh"_s; // no country guess, so the set-up pushes nothing
    f.auth.signIn(u"u1"_s, u"ann@example.com"_s);
    f.load();
    // Waits for the set-up to end, so that the save finds a profile and does not run alongside the
    // set-up.
    QSignalSpy bootstrapped(f.accountModel(), SIGNAL(bootstrapFinished()));
    QTRY_COMPARE(bootstrapped.count(), 1);
    // Set after the set-up, so the answer applies to the push of the save.
    f.sync->outcome = ProfilePushOutcome(outcome);
    QSignalSpy saved(f.accountModel(), SIGNAL(nicknameSaveFinished()));
    // Goes straight to the model because the dialog's field would not let 21 units through. The
    // model has to hold the limit by itself.
    QVERIFY(QMetaObject::invokeMethod(f.accountModel(), "saveNickname", Q_ARG(QString, typed)));
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, stored);
    QCOMPARE(f.messages, messages);
    // The set-up pushed nothing, so this count belongs to the save alone.
    QCOMPARE(f.sync->pushes, pushes);
    f.expand(u"accountSection"_s);
    QTRY_COMPARE(f.object(u"nicknameRow"_s)->property("subtitle").toString(), stored);
}

void TestSettingsAccount::nicknameDialog() {
    SettingsScreenFixture f(u"en"_s, false);
    f.auth.signIn(u"u1"_s, u"ann@example.com"_s);
    f.load();
    // The dialog starts from the stored nickname, so the profile must exist before it is opened.
    QTRY_VERIFY(profileOf(f, u"u1"_s).has_value());
    f.expand(u"accountSection"_s);
    QTRY_COMPARE(f.object(u"nicknameRow"_s)->property("subtitle").toString(), u"ann"_s);
    f.click(u"nicknameRow"_s);
    QObject *dialog = f.object(u"nicknameDialog"_s);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"Set nickname"_s);
    QObject *field = f.object(u"nicknameField"_s);
    // The field is filled with the current name, ready to be changed.
    QCOMPARE(field->property("text").toString(), u"ann"_s);
    QCOMPARE(field->property("validator").value<QObject *>()->property("maximumUnits").toInt(), 20);
    QCOMPARE(field->property("placeholderText").toString(), u"Shown on the leaderboard"_s);
    // The field refuses more than 20 units.
    QTRY_VERIFY(f.item(u"nicknameField"_s)->hasActiveFocus());
    QTest::keyClick(f.window.get(), Qt::Key_End);
    // "ann" takes 3 of the 20 units, so 17 of the 25 keys are accepted and 8 are refused.
    for (int i = 0; i < 25; ++i)
        QTest::keyClick(f.window.get(), Qt::Key_Z);
    QCOMPARE(field->property("text").toString().size(), 20);
    QCOMPARE(f.object(u"nicknameCounter"_s)->property("text").toString(), u"20/20"_s);
    // A whole character that does not fit is refused, typed or composed: 19 letters and a tomato
    // (two units) stay 19 letters, never 19 letters and half a tomato.
    const QString nineteen = u"abcdefghijklmnopqrs"_s;
    const QString tomato = u"\U0001F345"_s;
    field->setProperty("text", nineteen);
    QTest::keyClick(f.window.get(), Qt::Key_End);
    // The tomato is a pair of units that has to arrive as one piece of text, with no key of its
    // own; hence sendKeyEvent and Key_unknown.
    QTest::sendKeyEvent(QTest::Click, f.window.get(), Qt::Key_unknown, tomato, Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), nineteen);
    QCOMPARE(f.object(u"nicknameCounter"_s)->property("text").toString(), u"19/20"_s);
    // Text from an input method does not come as key presses. It reaches the field by another
    // route, which must keep the same limit.
    QInputMethodEvent composed;
    composed.setCommitString(tomato);
    QCoreApplication::sendEvent(f.item(u"nicknameField"_s), &composed);
    QCOMPARE(field->property("text").toString(), nineteen);
    // Inserted in the middle, only the whole characters that fit are kept.
    field->setProperty("text", u"abcdefghijklmnopq"_s);
    QTest::keyClick(f.window.get(), Qt::Key_Home);
    QTest::sendKeyEvent(QTest::Click, f.window.get(), Qt::Key_unknown, tomato + tomato, Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), tomato + u"abcdefghijklmnopq"_s);
    // With room for it, the character is taken whole.
    field->setProperty("text", nineteen.left(18));
    QTest::keyClick(f.window.get(), Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, f.window.get(), Qt::Key_unknown, tomato, Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), nineteen.left(18) + tomato);
    // Cancel stores nothing.
    f.click(u"nicknameCancel"_s);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, u"ann"_s);

    f.click(u"nicknameRow"_s);
    QTRY_VERIFY(dialog->property("opened").toBool());
    field->setProperty("text", u"Morpheus"_s);
    // Watches the save from before the click. Once the signal has come, the profile can be read
    // without another wait.
    QSignalSpy saved(f.accountModel(), SIGNAL(nicknameSaveFinished()));
    f.click(u"nicknameSave"_s);
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(profileOf(f, u"u1"_s)->nickname, u"Morpheus"_s);
    QTRY_COMPARE(f.object(u"nicknameRow"_s)->property("subtitle").toString(), u"Morpheus"_s);
}

void TestSettingsAccount::countryAndAnonymity() {
    SettingsScreenFixture f(u"zh"_s, false);
    // The guess follows the platform's region, GB, although the page itself is in Chinese.
    f.platformLocale = u"en_GB"_s;
    f.auth.signIn(u"u1"_s, u"ann@example.com"_s);
    f.load();
    QSignalSpy bootstrapped(f.accountModel(), SIGNAL(bootstrapFinished()));
    QTRY_COMPARE(bootstrapped.count(), 1);
    // The set-up's own push has to be over before the test counts further ones.
    QTRY_COMPARE(f.sync->pushes, 1);
    f.expand(u"accountSection"_s);
    // The row shows the flag, two spaces and the name in the page's language.
    QTRY_COMPARE(f.object(u"countryRow"_s)->property("subtitle").toString(), u"🇬🇧  英国"_s);

    // The picker lists localised names; choosing one stores it and then pushes.
    f.click(u"countryRow"_s);
    QObject *sheet = f.object(u"countrySheet"_s);
    QTRY_VERIFY(sheet->property("opened").toBool());
    // The sheet is opened to check that its list is filled, then closed without a choice. The
    // choice itself is made on the model below.
    const QVariantList all = sheet->property("allCountries").toList();
    QVERIFY(all.size() > 200);
    QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Counts the background pushes from here on: one for the country and a second for the
    // anonymity switch.
    QSignalSpy pushed(f.accountModel(), SIGNAL(backgroundPushFinished()));
    // The code is given in small letters and must be stored as "JP".
    QVERIFY(QMetaObject::invokeMethod(f.accountModel(), "setCountry", Q_ARG(QString, u"jp"_s)));
    QTRY_COMPARE(pushed.count(), 1);
    QCOMPARE(profileOf(f, u"u1"_s)->country, std::optional<QString>(u"JP"_s));
    // The first push was the guessed country, the second is this choice.
    QCOMPARE(f.sync->pushes, 2);
    QTRY_COMPARE(f.object(u"countryRow"_s)->property("subtitle").toString(), u"🇯🇵  日本"_s);

    QCOMPARE(f.object(u"anonymitySwitch"_s)->property("checked").toBool(), false);
    // The switch stores its value and pushes just like the country does, so the profile is read
    // once the second push has ended.
    f.click(u"anonymitySwitch"_s);
    QTRY_COMPARE(pushed.count(), 2);
    QCOMPARE(profileOf(f, u"u1"_s)->anonymousInLeaderboard, true);
    QTRY_VERIFY(f.object(u"anonymitySwitch"_s)->property("checked").toBool());
    QCOMPARE(f.object(u"anonymityRow"_s)->property("text").toString(), u"在排行榜匿名"_s);
}

void TestSettingsAccount::countryPickedByKeys_data() {
    QTest::addColumn<int>("intoList");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Down") << int(Qt::Key_Down);
}

// The picker by keys alone: Tab or Down from the search field reaches the list on its first
// match, Up and Down walk it (Up on the first goes back to the field), Enter picks the country
// with the focus; the country row has the focus again.
void TestSettingsAccount::countryPickedByKeys() {
    QFETCH(int, intoList);
    SettingsScreenFixture f(u"en"_s, false);
    // No country is guessed, so the country stored at the end can only come from the keys.
    f.platformLocale = u"zh"_s;
    f.auth.signIn(u"u1"_s, u"ann@example.com"_s);
    f.load();
    // Items get keyboard focus only while their window is active.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QSignalSpy bootstrapped(f.accountModel(), SIGNAL(bootstrapFinished()));
    QTRY_COMPARE(bootstrapped.count(), 1);
    f.expand(u"accountSection"_s);
    QQuickWindow *window = f.window.get();
    // The focus may be nowhere for a moment, for instance while the sheet opens or closes. A fixed
    // text then keeps the comparison going until the retry succeeds.
    const auto focusName = [window] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName() : u"no focus"_s;
    };
    // Looks for the ring inside the focused item. No focus or no ring counts as not shown.
    const auto ringShows = [window] {
        QQuickItem *focus = window->activeFocusItem();
        auto *ring = focus ? focus->findChild<QQuickItem *>(u"focusRing"_s) : nullptr;
        return ring && ring->isVisible();
    };

    // Gives the row the focus as Tab would, so the test stays with the keyboard from the start.
    f.item(u"countryRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    QObject *sheet = f.object(u"countrySheet"_s);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_COMPARE(focusName(), u"countryFilter"_s);
    // More than one country matches, which the second Down below needs in order to move on.
    typeText(window, u"united"_s);
    QTest::keyClick(window, Qt::Key(intoList));
    QTRY_VERIFY(focusName().startsWith(u"country_"_s));
    // Remembered so that the return from the field can be shown to land on the same entry.
    const QString first = focusName();
    QVERIFY(ringShows());
    QTest::keyClick(window, Qt::Key_Up);
    QTRY_COMPARE(focusName(), u"countryFilter"_s);
    QTest::keyClick(window, Qt::Key_Down);
    QTRY_COMPARE(focusName(), first);
    QTest::keyClick(window, Qt::Key_Down);
    // Both parts matter: the focus has moved on, and it is still on a country.
    QTRY_VERIFY(focusName().startsWith(u"country_"_s) && focusName() != first);
    QVERIFY(ringShows());
    // "country_" has 8 characters, so "country_US" would give "US".
    const QString code = focusName().mid(8);
    // The entry reached must be a match for the typed text, not simply the next one in the full
    // list.
    QVERIFY(countryDisplayName(code, u"en"_s).contains(u"United"_s));

    // In place before Enter, which both closes the sheet and starts the push.
    QSignalSpy pushed(f.accountModel(), SIGNAL(backgroundPushFinished()));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_COMPARE(pushed.count(), 1);
    QCOMPARE(profileOf(f, u"u1"_s)->country, std::optional<QString>(code));
    QTRY_COMPARE(focusName(), u"countryRow"_s);
}

void TestSettingsAccount::countryNames() {
    QCOMPARE(countryDisplayName(u"US"_s, u"en"_s), u"United States"_s);
    // Small letters are accepted for a code with a name.
    QCOMPARE(countryDisplayName(u"cn"_s, u"zh"_s), u"中国"_s);
    QCOMPARE(countryDisplayName(u"DE"_s, u"zh"_s), u"德国"_s);
    // No name: the code itself.
    QCOMPARE(countryDisplayName(u"QQ"_s, u"en"_s), u"QQ"_s);
    // Text that is no country code comes back unchanged, with its case kept.
    QCOMPARE(countryDisplayName(u"1x"_s, u"en"_s), u"1x"_s);
    const QList<CountryEntry> en = countryList(u"en"_s);
    QVERIFY(en.size() > 200);
    QCOMPARE(en.first().name, u"Afghanistan"_s);
    bool sawJapan = false;
    // Searches the whole list instead of a fixed place, as the order of the Chinese names is not
    // what is tested; |= keeps an earlier hit.
    for (const CountryEntry &e : countryList(u"zh"_s))
        sawJapan |= e.code == u"JP"_s && e.name == u"日本"_s;
    QVERIFY(sawJapan);
}

void TestSettingsAccount::longLoginErrorShowsWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("en") << "en" << "Login failed: ";
    QTest::newRow("zh") << "zh" << "登录失败: ";
}

// A refused callback's message reaches the window's message bar and wraps there, so the whole
// error shows; the page's messages go through the app's own hook here.
void TestSettingsAccount::longLoginErrorShowsWhole() {
    QFETCH(QString, locale);
    QFETCH(QString, prefix);
    SettingsScreenFixture f(locale);
    const QString error = u"AuthApiError(status: 403, code: bad_jwt, message: invalid JWT: unable to parse "
                          u"or verify signature, token has invalid claims: token is expired)"_s;
    // Replaces the fixture's recording hook with the default one, so the message goes to the
    // message bar and not to f.messages.
    f.container->settingsPageServices().showMessage = SettingsPageServices::defaults().showMessage;
    // The co_return makes the lambda a coroutine even though it is not reached. The exception
    // therefore travels inside the task and surfaces where the task is awaited, like a real
    // refused login.
    f.container->settingsPageServices().sessionFromUrl = [error](QString) -> QCoro::Task<void> {
        throw std::runtime_error(error.toStdString());
        co_return;
    };

    // The window's message bar, in a window of its own.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // Set before the bar is created, so that QML loaded by this second engine finds the fixture's
    // strings.
    RunInstance<Strings>::set(&f.strings);
    QQuickWindow shell;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmere\nMessageBar { width: 360 }", QUrl());
    // create() hands the object to the caller. Declared last, the bar is destroyed before its
    // component, its window and the engine.
    std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(bar, qPrintable(component.errorString()));
    shell.resize(360, 700);
    // Sets the visual parent alone; the unique_ptr remains the owner.
    bar->setParentItem(shell.contentItem());
    shell.show();

    QSignalSpy finished(f.accountModel(), SIGNAL(manualLoginFinished()));
    // Called after the bar has been built and shown, so the bar is there to receive the message.
    QVERIFY(QMetaObject::invokeMethod(f.accountModel(), "manualLogin",
                                      Q_ARG(QString, u"quillmere://login-callback#access_token=x"_s)));
    QTRY_COMPARE(finished.count(), 1);
    auto *text = qobject_cast<QQuickItem *>(findNamed(bar.get(), u"messageText"_s));
    auto *box = qobject_cast<QQuickItem *>(findNamed(bar.get(), u"messageBox"_s));
    QVERIFY(text && box);
    QTRY_VERIFY(box->isVisible());
    // toHtmlEscaped() changes <, >, & and double quotes. This error has none of them, so the text
    // is compared as it reads.
    QCOMPARE(text->property("text").toString(), (prefix + error).toHtmlEscaped());
    // Renders once, so that the sizes measured below belong to the wrapped text.
    shell.grabWindow();
    // Several lines, each inside the bar, and the bar as tall as they are.
    const qreal line = QFontMetricsF(text->property("font").value<QFont>()).lineSpacing();
    // More than one and a half line heights means at least two lines, whatever the exact rounding.
    QVERIFY2(text->height() > 1.5 * line, qPrintable(QString::number(text->height())));
    // The painted text must fit its item both ways; half a pixel is allowed for rounding.
    QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
    QVERIFY(text->property("contentHeight").toReal() <= text->height() + 0.5);
    QVERIFY(box->height() >= text->height());
    // In window coordinates, the box must not begin above the top edge or pass the right edge at
    // 360.
    const QRectF shown = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    QVERIFY(shown.top() >= 0 && shown.right() <= shell.width());
}

// The class is declared in this .cpp, so its generated meta-object code has to be included here,
// after the class.
QTEST_MAIN(TestSettingsAccount)
#include "tst_settings_account.moc"
