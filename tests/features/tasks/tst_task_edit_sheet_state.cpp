/*
 * Drives the task editor's state object and the opener that creates it, without QML, and checks
 * the outcome in the store. A test builds a fixture, opens an editor for a new or stored task,
 * changes its schedule, reminder or estimate, then awaits the save or removal and reads the rows
 * back. The opener tests hold the pending call, wait for the signal that an editor is wanted,
 * close the editor and only then await the call. Clock and time zone are process-wide, so they are
 * fixed around the tests to keep the expected dates stable.
 */
#include "core/strings.h"
#include "features/tasks/schedule_sheet.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/task_repo_fixture.h"

#include <QTimeZone>
#include <QtTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace storetest;

namespace {

// 14 December 2026 is a Monday.
const QDateTime kNow = local(2026, 12, 14, 10, 0, 0);

// An all-day deadline is held as midnight UTC of its day, while timed deadlines come from local().
// The two must not be mixed: 10 May 2027 00:00 UTC is still 9 May, 17:00, in Los Angeles.
QDateTime utcMidnight(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc());
}

// The service getter captures this, so a fixture must stay in place and outlive the editors and
// openers made from it. The tests keep to that by declaring the fixture first.
struct Fixture : TaskRepoFixture {
    Strings strings{u"en"_s};
    AppSettings settings;

    TaskEditServices services() {
        // Settings are read anew at each call of the getter, so a test may change them after the
        // editor exists and the next schedule it applies sees the change.
        return TaskEditServices{&repo, [this] { return settings; }, &strings};
    }
    // With no arguments this is the editor of a new top-level task. A parentId alone makes it a
    // new subtask, and scope tells whether an edit of a repeating task means one instance or its
    // series.
    std::unique_ptr<TaskEditSheetState> editor(std::optional<Task> existing = std::nullopt,
                                               std::optional<QString> parentId = std::nullopt,
                                               std::optional<RepeatEditMode> scope = std::nullopt) {
        return std::make_unique<TaskEditSheetState>(services(), std::move(existing), std::move(parentId),
                                                    scope);
    }
    // Templates and soft-deleted rows are left out. Sorting by title makes comparisons independent
    // of insertion order, and equal titles stay in the list, so two instances of a series count as
    // two.
    QStringList liveTitles() {
        QStringList out;
        for (const QVariantMap &r : await(db.get()->customSelect(
                 u"SELECT title FROM tasks WHERE deleted_at IS NULL AND is_template = 0 ORDER BY title"_s)))
            out << r.value(u"title"_s).toString();
        return out;
    }
    int liveTemplates() {
        return db.value(u"SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL AND is_template = 1"_s).toInt();
    }
};

// Weekday 1 is Monday, and the deadline is the Monday of the fixed clock, so the start lies on a
// day of the rule. With neither end date nor count, the rule is open-ended.
ScheduleFields weeklyMondays() {
    return ScheduleFields{utcMidnight(2026, 12, 14),
                          true,
                          u"weekly"_s,
                          RepeatConfig(QList<int>{1}, std::nullopt, std::nullopt),
                          std::nullopt,
                          std::nullopt};
}

} // namespace

// Qt Test calls the private slots as test functions, and one with a _data twin runs once for each
// row of that table. Every test makes a fixture of its own, so no stored row passes from one to
// the next.
class TestTaskEditSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Fixed before each test because defaults come from the current day: a schedule sheet opened
    // without a deadline starts on the 14th.
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void summaries_data();
    void summaries();
    void allDaySummaryInEveryZone_data();
    void allDaySummaryInEveryZone();
    void estimateButtons();
    void clearingTheScheduleKeepsTheReminder();
    void pickingAScheduleSetsTheReminder();
    void hashtagOnlyTitle();
    void subtaskKeepsItsHashWords();
    void newSubtaskLosesItsHashWords();
    void blankTitleStoresNothing();
    void storedTagsSurviveAnUnchangedSave();
    void deletingAHashWordDropsTheTag();
    void oneOffGivenARuleBecomesASeries();
    void instanceEditChangesOnlyThatInstance();
    void seriesEditReachesLaterInstances();
    void deleteOneInstanceOrTheSeries();
    void saveRunsOnce();
    void scopeQuestionOnlyForRepeatingTasks();
    void seriesScopeOpensTheTemplate();
};

// Optional fields travel as QVariant, where an invalid one means the field is absent. An empty
// type likewise leaves the repeat type unset, which is a different input from the literal type
// "none".
void TestTaskEditSheet::summaries_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QVariant>("endDate");
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QString>("expected");
    const QVariant none;
    QTest::newRow("weekly en") << "en" << QVariant(local(2026, 12, 14, 9)) << false << "weekly"
                               << QList<int>{1, 3} << none << none << "Weekly on Mon/Wed 09:00";
    QTest::newRow("weekly zh") << "zh" << QVariant(local(2026, 12, 14, 9)) << false << "weekly"
                               << QList<int>{1, 3} << none << none << "每周一/三 09:00";
    // The count is joined to its word by a no-break space, so a wrapped summary can't part them.
    // An expected text with a plain space would not match.
    QTest::newRow("monthly en") << "en" << QVariant(utcMidnight(2027, 1, 1)) << true << "monthly"
                                << QList<int>{1, 15} << none << QVariant(10)
                                << "Monthly on the 1st、15th all day · 10\u00a0times";
    QTest::newRow("monthly zh") << "zh" << QVariant(utcMidnight(2027, 1, 1)) << true << "monthly"
                                << QList<int>{1, 15} << none << QVariant(10)
                                << "每月1号、15号 全天 · 共\u00a010\u00a0次";
    // The end date appears as month and day without its year: 1 March 2027 gives 03/01. Hours and
    // minutes are padded to two digits, as in 07:05.
    QTest::newRow("daily until en") << "en" << QVariant(local(2026, 12, 14, 7, 5)) << false << "daily"
                                    << QList<int>{} << QVariant(local(2027, 3, 1)) << none
                                    << "Daily 07:05 · until\u00a003/01";
    QTest::newRow("yearly until zh") << "zh" << QVariant(utcMidnight(2026, 12, 14)) << true << "yearly"
                                     << QList<int>{} << QVariant(local(2030, 12, 14)) << none
                                     << "每年 全天 · 至\u00a012/14";
    QTest::newRow("weekly without days") << "en" << QVariant(utcMidnight(2026, 12, 14)) << true << "weekly"
                                         << QList<int>{} << none << none << "Weekly all day";
    // A repeat type the summary has no wording for is shown by its raw name, not dropped, and the
    // time part still follows it.
    QTest::newRow("unknown type stands as itself")
        << "en" << QVariant(utcMidnight(2026, 12, 14)) << true << "yearly_lunar" << QList<int>{} << none
        << none << "yearly_lunar all day";
    QTest::newRow("one-off timed") << "en" << QVariant(local(2027, 3, 7, 18, 30)) << false << ""
                                   << QList<int>{} << none << none << "03/07 18:30";
    // The type "none" counts as no rule, so the date itself is shown, just as in the row above
    // where the type is unset.
    QTest::newRow("one-off all day zh") << "zh" << QVariant(utcMidnight(2027, 3, 7)) << true << "none"
                                        << QList<int>{} << none << none << "03/07 全天";
    QTest::newRow("a rule without deadline")
        << "en" << QVariant() << false << "daily" << QList<int>{} << none << none << "";
}

void TestTaskEditSheet::summaries() {
    QFETCH(QString, locale);
    QFETCH(QVariant, deadline);
    QFETCH(bool, allDay);
    QFETCH(QString, type);
    QFETCH(QList<int>, days);
    QFETCH(QVariant, endDate);
    QFETCH(QVariant, count);
    QFETCH(QString, expected);
    ScheduleFields f;
    if (deadline.isValid())
        f.deadline = deadline.toDateTime();
    f.deadlineIsDateOnly = allDay;
    if (!type.isEmpty())
        f.repeatType = type;
    // An empty list leaves the configuration unset instead of storing a rule with no days, so
    // "weekly without days" tests a missing configuration.
    if (!days.isEmpty())
        f.repeatConfig = RepeatConfig(days, std::nullopt, std::nullopt);
    if (endDate.isValid())
        f.repeatEndDate = endDate.toDateTime();
    if (count.isValid())
        f.repeatCount = count.toLongLong();
    const Strings strings(locale);
    // value_or folds a missing summary into an empty string, so the row without a deadline accepts
    // either form of "nothing to show".
    QCOMPARE(scheduleSummary(*strings.texts(), f).value_or(QString()), expected);
}

void TestTaskEditSheet::allDaySummaryInEveryZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
    QTest::newRow("east of UTC") << QByteArray("Pacific/Auckland");
}

// Guards against converting an all-day deadline to local time. In Los Angeles such a conversion
// would turn 05/10 into 05/09. Auckland, ahead of UTC, covers the opposite mistake, as its local
// midnight of 10 May is 9 May, 12:00 UTC.
void TestTaskEditSheet::allDaySummaryInEveryZone() {
    QFETCH(QByteArray, zone);
    qputenv("TZ", zone);
    // The C library takes up the changed TZ value here, so this has to come before anything that
    // works with local time.
    tzset();
    Fixture f;
    TaskCreateOptions o;
    o.deadline = utcMidnight(2027, 5, 10);
    o.deadlineIsDateOnly = true;
    const Task stored = await(f.repo.create(u"Plant beans"_s, o));
    QCOMPARE(f.editor(stored)->scheduleSummaryText(), u"05/10 all day"_s);
    // The same day again, this time straight from picked fields, so that both the stored row and a
    // fresh choice are covered.
    ScheduleFields picked;
    picked.deadline = utcMidnight(2027, 5, 10);
    picked.deadlineIsDateOnly = true;
    QCOMPARE(scheduleSummary(*f.strings.texts(), picked), std::optional<QString>(u"05/10 all day"_s));
    // Later tests compare local times and need the pinned zone back.
    pinTimeZone();
}

// An estimate is either unset or at least 1; there is no zero. Minus on an unset estimate does
// nothing, the first plus gives 1, forty more give 41, forty minuses lead back to 1, and one more
// unsets it.
void TestTaskEditSheet::estimateButtons() {
    Fixture f;
    auto e = f.editor();
    QVERIFY(!e->estimateSet());
    e->decrementEstimate();
    QVERIFY(!e->estimateSet());
    e->incrementEstimate();
    QCOMPARE(e->estimatedPomodoros(), std::optional<qint64>(1));
    for (int i = 0; i < 40; ++i)
        e->incrementEstimate();
    QCOMPARE(e->estimate(), 41);
    for (int i = 0; i < 40; ++i)
        e->decrementEstimate();
    QCOMPARE(e->estimate(), 1);
    e->decrementEstimate();
    QVERIFY(!e->estimateSet());
}

void TestTaskEditSheet::clearingTheScheduleKeepsTheReminder() {
    Fixture f;
    auto e = f.editor();
    e->applyScheduleResult(ScheduleFields{local(2026, 12, 20, 15), false, {}, {}, {}, {}});
    // With the default settings a timed deadline gets a reminder 30 minutes ahead: 15:00 gives
    // 14:30.
    QCOMPARE(e->reminderAt(), std::optional(local(2026, 12, 20, 14, 30)));
    // Clearing removes deadline and rule but not the reminder. With no deadline to count from, the
    // reminder changes to the form for tasks without one, and its entry shows the absolute time,
    // 12/20 14:30.
    e->clearSchedule();
    QVERIFY(!e->schedule().deadline && !e->schedule().repeatType);
    QCOMPARE(e->reminderAt(), std::optional(local(2026, 12, 20, 14, 30)));
    QCOMPARE(e->reminderForm(), int(reminder::Form::NoDeadline));
    QCOMPARE(e->reminderDays(), 0);
    QCOMPARE(e->noDeadlineEntries().at(1).toMap().value(u"text"_s).toString(), u"12/20 14:30"_s);
    QVERIFY(e->scheduleSummaryText().isEmpty());
}

void TestTaskEditSheet::pickingAScheduleSetsTheReminder() {
    Fixture f;
    f.settings.dateOnlyReminderDaysBefore = 1;
    f.settings.dateOnlyReminderHour = 18;
    auto e = f.editor();
    ScheduleSheetModel model;
    // prepareSchedule loads the editor's schedule into the sheet's model and applySchedule takes
    // the choice back. The editor has no deadline yet, so the model starts on the clock's day.
    e->prepareSchedule(&model);
    QCOMPARE(model.oneOffDay(), 14);
    model.setOneOffDate(2027, 5, 10);
    e->applySchedule(&model);
    QCOMPARE(e->schedule().deadline, std::optional(utcMidnight(2027, 5, 10)));
    // One day before 10 May at hour 18 gives 9 May, 18:00. The two reminder fields then hold those
    // same numbers, 1 and 18.
    QCOMPARE(e->reminderAt(), std::optional(local(2027, 5, 9, 18)));
    QCOMPARE(e->reminderDays(), 1);
    QCOMPARE(e->reminderSecond(), 18);
    // Custom picks go to the view; the picked time is taken as it is.
    QSignalSpy custom(e.get(), &TaskEditSheetState::customPickRequested);
    e->chooseReminderDays(reminder::kCustom);
    QCOMPARE(custom.count(), 1);
    // This time lies two days after the deadline, and the reminder switches to its summary form.
    e->setCustomReminder(2027, 5, 12, 7, 45);
    QCOMPARE(e->reminderForm(), int(reminder::Form::Summary));
    // A value of -1 means no default reminder. Applying the schedule again then replaces even the
    // custom time with none.
    f.settings.dateOnlyReminderDaysBefore = -1;
    e->applySchedule(&model);
    QVERIFY(!e->reminderAt());
}

// Tags alone are enough to store a task: its title becomes empty, the tags keep the order typed,
// and blank notes are stored as null, not as an empty string.
void TestTaskEditSheet::hashtagOnlyTitle() {
    Fixture f;
    auto e = f.editor();
    await(e->saveNow(u"  #work #home "_s, u"  "_s));
    QVERIFY(!e->isOpen());
    const auto rows = await(f.db.get()->customSelect(u"SELECT title, tags, notes FROM tasks"_s));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"title"_s).toString(), QString());
    QCOMPARE(rows.first().value(u"tags"_s).toString(), u"work,home"_s);
    QVERIFY(rows.first().value(u"notes"_s).isNull());
}

// Editing an existing subtask leaves hash words in the title as plain text and stores no tags. The
// parent's own tag doesn't show up in the child's title either.
void TestTaskEditSheet::subtaskKeepsItsHashWords() {
    Fixture f;
    const Task parent = await(f.repo.create(u"#work Parent"_s));
    TaskCreateOptions o;
    o.parentId = parent.id;
    const Task child = await(f.repo.create(u"Child"_s, o));
    auto e = f.editor(child);
    QVERIFY(e->isSubtask());
    QCOMPARE(e->initialTitle(), u"Child"_s);
    await(e->saveNow(u"Child #later"_s, QString()));
    const Task saved = f.row(child.id);
    QCOMPARE(saved.title, u"Child #later"_s);
    QVERIFY(!saved.tags);
}

// Creating a subtask differs from editing one: the hash word is cut from the title, closing the
// gap to "Buy now", but it is not stored as a tag.
void TestTaskEditSheet::newSubtaskLosesItsHashWords() {
    Fixture f;
    const Task parent = await(f.repo.create(u"Parent"_s));
    auto e = f.editor(std::nullopt, parent.id);
    QVERIFY(e->isSubtask());
    await(e->saveNow(u"Buy #milk now"_s, u"2 litres"_s));
    const auto rows = await(
        f.db.get()->customSelect(u"SELECT title, tags, notes FROM tasks WHERE parent_id = ?"_s, {parent.id}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"title"_s).toString(), u"Buy now"_s);
    QVERIFY(rows.first().value(u"tags"_s).isNull());
    QCOMPARE(rows.first().value(u"notes"_s).toString(), u"2 litres"_s);
}

// Notes can't carry a task by themselves. With a blank title nothing is written and the sheet
// stays open.
void TestTaskEditSheet::blankTitleStoresNothing() {
    Fixture f;
    auto e = f.editor();
    await(e->saveNow(u"   "_s, u"notes"_s));
    QVERIFY(e->isOpen());
    QCOMPARE(f.rowCount(), 0);
}

void TestTaskEditSheet::storedTagsSurviveAnUnchangedSave() {
    Fixture f;
    const Task t = await(f.repo.create(u"Call Bob"_s));
    TasksCompanion tags;
    // Sets the tag list directly on the row, so it can include tags that typing a title would not
    // yield, such as one with a space.
    tags.tags = std::optional<QString>(u"work,café,two words,home"_s);
    await(f.repo.update(t.id, tags));
    auto e = f.editor(f.row(t.id));
    QCOMPARE(e->initialTitle(), u"#work #home Call Bob"_s);
    // Tags that aren't offered as hash words are kept aside, so that saving the title doesn't lose
    // them. They are added after the title's tags, which turns the stored order work, café, two
    // words, home into work, home, café, two words.
    QCOMPARE(e->keptAsideTags(), (QStringList{u"café"_s, u"two words"_s}));
    await(e->saveNow(e->initialTitle(), QString()));
    const Task saved = f.row(t.id);
    QCOMPARE(saved.title, u"Call Bob"_s);
    QCOMPARE(TaskRepository::decodeTags(saved.tags),
             (QStringList{u"work"_s, u"home"_s, u"café"_s, u"two words"_s}));
}

// For a top-level task the title decides which of its visible tags survive: removing #work and
// adding #new leaves "home,new", and removing the last hash word stores null.
void TestTaskEditSheet::deletingAHashWordDropsTheTag() {
    Fixture f;
    const Task t = await(f.repo.create(u"#work #home Call Bob"_s));
    auto e = f.editor(t);
    QCOMPARE(e->initialTitle(), u"#work #home Call Bob"_s);
    await(e->saveNow(u"#home Call Bob #new"_s, QString()));
    QCOMPARE(f.row(t.id).tags, std::optional<QString>(u"home,new"_s));
    // The task passed in is a snapshot, so the second editor needs the row read again to start
    // from the tags just saved.
    auto again = f.editor(f.row(t.id));
    await(again->saveNow(u"Call Bob"_s, QString()));
    QVERIFY(!f.row(t.id).tags);
}

// Saving a rule on a one-off task adds a template and links the existing row to it as an instance.
// The row keeps its id, and the single live title shows that no second instance appears.
void TestTaskEditSheet::oneOffGivenARuleBecomesASeries() {
    Fixture f;
    const Task t = await(f.repo.create(u"Water plants"_s));
    auto e = f.editor(t);
    e->applyScheduleResult(weeklyMondays());
    await(e->saveNow(u"Water plants"_s, QString()));
    const Task saved = f.row(t.id);
    QVERIFY(saved.repeatTemplateId);
    QCOMPARE(saved.repeatType, std::optional<QString>(u"weekly"_s));
    QCOMPARE(f.liveTemplates(), 1);
    QCOMPARE(f.liveTitles(), QStringList{u"Water plants"_s});
}

void TestTaskEditSheet::instanceEditChangesOnlyThatInstance() {
    Fixture f;
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    // Creating a task with a repeat type returns the instance, not the template; the template is
    // reached through repeatTemplateId.
    const Task instance = await(f.repo.create(u"Stretch"_s, o));
    const QString templateId = *instance.repeatTemplateId;
    auto e = f.editor(instance, std::nullopt, RepeatEditMode::thisInstance);
    e->applyScheduleResult(weeklyMondays());
    await(e->saveNow(u"Stretch more"_s, QString()));
    QCOMPARE(f.row(instance.id).title, u"Stretch more"_s);
    QCOMPARE(f.row(instance.id).repeatType, std::optional<QString>(u"weekly"_s));
    // The instance now carries a weekly rule of its own while the template stays daily, and no
    // second template is made.
    QCOMPARE(f.row(templateId).repeatType, std::optional<QString>(u"daily"_s));
    QCOMPARE(f.row(templateId).title, u"Stretch"_s);
    QCOMPARE(f.liveTemplates(), 1);
}

void TestTaskEditSheet::seriesEditReachesLaterInstances() {
    Fixture f;
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task first = await(f.repo.create(u"Read"_s, o));
    // Completing an instance creates the next one, which gives this test one finished and one open
    // instance, hence the two equal titles below.
    await(f.repo.complete(first.id));
    const Task templateRow = f.row(*first.repeatTemplateId);
    auto e = f.editor(templateRow, std::nullopt, RepeatEditMode::templateSeries);
    await(e->saveNow(u"Read #books"_s, u"20 pages"_s));
    QCOMPARE(f.row(templateRow.id).title, u"Read"_s);
    QCOMPARE(f.row(templateRow.id).notes, std::optional<QString>(u"20 pages"_s));
    QCOMPARE(f.liveTitles(), (QStringList{u"Read"_s, u"Read"_s}));
    // Being the only row left that is neither completed nor a template, the open instance must
    // have taken over the template's new notes and tag.
    const auto open = await(f.db.get()->customSelect(
        u"SELECT notes, tags FROM tasks WHERE is_completed = 0 AND is_template = 0 AND deleted_at IS NULL"_s));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().value(u"notes"_s).toString(), u"20 pages"_s);
    QCOMPARE(open.first().value(u"tags"_s).toString(), u"books"_s);
    // The completed first instance is left alone.
    QVERIFY(!f.row(first.id).notes);
}

void TestTaskEditSheet::deleteOneInstanceOrTheSeries() {
    Fixture f;
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task first = await(f.repo.create(u"Walk"_s, o));
    await(f.repo.complete(first.id));
    const auto openIds = await(f.db.get()->customSelect(
        u"SELECT id FROM tasks WHERE is_completed = 0 AND is_template = 0 AND deleted_at IS NULL"_s));
    const Task second = f.row(openIds.first().value(u"id"_s).toString());

    // Removal is soft: the row stays and gets a deletedAt. With the instance scope it touches
    // neither the finished instance nor the template.
    auto one = f.editor(second, std::nullopt, RepeatEditMode::thisInstance);
    await(one->removeNow());
    QVERIFY(!one->isOpen());
    QVERIFY(f.row(second.id).deletedAt);
    QVERIFY(!f.row(first.id).deletedAt);
    QCOMPARE(f.liveTemplates(), 1);

    // Removing through the template takes the whole series along, including the instance already
    // completed.
    auto all = f.editor(f.row(*first.repeatTemplateId), std::nullopt, RepeatEditMode::templateSeries);
    await(all->removeNow());
    QCOMPARE(f.liveTemplates(), 0);
    QVERIFY(f.row(first.id).deletedAt);
}

void TestTaskEditSheet::saveRunsOnce() {
    Fixture f;
    auto e = f.editor();
    QSignalSpy busy(e.get(), &TaskEditSheetState::busyChanged);
    // Enter and the button while the first save still waits for the store.
    auto first = e->saveNow(u"Only once"_s, QString());
    QVERIFY(e->busy());
    e->save(u"Only once"_s, QString());
    await(e->saveNow(u"Only once"_s, QString()));
    await(std::move(first));
    QCOMPARE(f.rowCount(), 1);
    QVERIFY(!e->isOpen());
    QVERIFY(!e->busy());

    // A failed save leaves the sheet open and ready for another try.
    auto failing = f.editor(Task{.id = u"missing"_s, .title = u"Gone"_s});
    // Closing the database makes the coming save fail. The editor must catch that, clear busy and
    // stay open.
    await(f.db.get()->close());
    await(failing->saveNow(u"Gone"_s, QString()));
    QVERIFY(failing->isOpen());
    QVERIFY(!failing->busy());
}

// The returned call finishes only when its editor closes, so each step waits for the signal,
// closes the current editor and then awaits. Spy counts add up over the test: three editors open
// in all, and the scope question comes once.
void TestTaskEditSheet::scopeQuestionOnlyForRepeatingTasks() {
    Fixture f;
    TaskEditSheetOpener editor(f.services());
    QObject host;
    editor.attachHost(&host);
    QSignalSpy asked(&editor, &TaskEditSheetOpener::repeatScopeRequested);
    QSignalSpy opened(&editor, &TaskEditSheetOpener::editorRequested);

    const Task oneOff = await(f.repo.create(u"Once"_s));
    auto plain = editor.showTaskEditSheet(oneOff);
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(asked.count(), 0);
    editor.current()->close();
    await(std::move(plain));

    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task instance = await(f.repo.create(u"Daily"_s, o));
    TaskCreateOptions sub;
    // The child has no rule of its own, so a repeating parent alone doesn't bring up the question.
    sub.parentId = instance.id;
    const Task child = await(f.repo.create(u"Child"_s, sub));
    auto childEdit = editor.showTaskEditSheet(child);
    QTRY_COMPARE(opened.count(), 2);
    QCOMPARE(asked.count(), 0);
    editor.current()->close();
    await(std::move(childEdit));

    // Dismissing the question opens nothing.
    auto dismissed = editor.showTaskEditSheet(instance);
    QTRY_COMPARE(asked.count(), 1);
    // An answer of -1 stands for dismissal and ends the pending call without an editor.
    editor.answerRepeatScope(-1);
    await(std::move(dismissed));
    QCOMPARE(opened.count(), 2);

    // A new subtask of a repeating parent asks nothing either.
    auto newChild = editor.showTaskEditSheet(std::nullopt, instance.id);
    QTRY_COMPARE(opened.count(), 3);
    QCOMPARE(asked.count(), 1);
    QVERIFY(editor.current()->isSubtask());
    editor.current()->close();
    await(std::move(newChild));

    // Without a host nothing opens and the call completes at once.
    TaskEditSheetOpener hostless(f.services());
    await(hostless.showTaskEditSheet());
}

void TestTaskEditSheet::seriesScopeOpensTheTemplate() {
    Fixture f;
    TaskEditSheetOpener editor(f.services());
    QObject host;
    editor.attachHost(&host);
    QSignalSpy opened(&editor, &TaskEditSheetOpener::editorRequested);
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task instance = await(f.repo.create(u"Daily"_s, o));

    auto series = editor.showTaskEditSheet(instance);
    // Answered without waiting, so the question must already be pending when showTaskEditSheet
    // returns.
    editor.answerRepeatScope(int(RepeatEditMode::templateSeries));
    QTRY_COMPARE(opened.count(), 1);
    // The series answer swaps the task being edited: the editor gets the template's row, not the
    // instance passed in.
    QCOMPARE(editor.current()->existing()->id, *instance.repeatTemplateId);
    QCOMPARE(editor.current()->scope(), std::optional(RepeatEditMode::templateSeries));
    editor.current()->close();
    await(std::move(series));

    auto one = editor.showTaskEditSheet(instance);
    editor.answerRepeatScope(int(RepeatEditMode::thisInstance));
    QTRY_COMPARE(opened.count(), 2);
    QCOMPARE(editor.current()->existing()->id, instance.id);
    QCOMPARE(editor.current()->scope(), std::optional(RepeatEditMode::thisInstance));
    editor.current()->close();
    await(std::move(one));

    // A template that cannot be loaded: the instance with the instance scope.
    Task orphan = instance;
    // Only this in-memory copy points to a missing template. The series answer then falls back to
    // the instance and also narrows the scope, since editing it as a series would have no template
    // to work on.
    orphan.repeatTemplateId = u"no-such-template"_s;
    auto fallback = editor.showTaskEditSheet(orphan);
    editor.answerRepeatScope(int(RepeatEditMode::templateSeries));
    QTRY_COMPARE(opened.count(), 3);
    QCOMPARE(editor.current()->existing()->id, instance.id);
    QCOMPARE(editor.current()->scope(), std::optional(RepeatEditMode::thisInstance));
    editor.current()->close();
    await(std::move(fallback));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TestTaskEditSheet)
#include "tst_task_edit_sheet_state.moc"
