#pragma once

#include "data/local/rows.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What a task row shows besides the title: the tomato badge, the deadline and reminder labels
// and colours, the subtask count and the repeat tooltip. Pure functions of the row and "now".
namespace taskrow {

// The tomatoes of the task plus those of all its subtasks (open and completed), and the task's
// own estimate.
std::pair<qint64, std::optional<qint64>> aggregatePomodorosForTile(const Task &task,
                                                                   const QList<Task> &children);

// "done/estimate", "done" without an estimate, or "" (no badge) without estimate and tomatoes.
QString pomodoroBadgeText(qint64 done, const std::optional<qint64> &estimate);

enum class DeadlineTone { hint, warning, error };

// Red once the effective end (all-day: the local midnight after the deadline's UTC date; timed:
// the deadline) is not after now, orange while less than 24 whole hours remain, hint otherwise
// and for completed tasks. A task without a deadline gives hint.
DeadlineTone deadlineTone(const Task &task, const QDateTime &now);

// "MM/dd" of the UTC date for an all-day deadline, "MM/dd HH:mm" local for a timed one; "" none.
QString deadlineLabel(const Task &task);

// "HH:mm" of the reminder, told as "Same day", "1 day before" or "1 week before" the deadline's
// calendar day (Chinese 当天, 前一天, 提前一周) when it is 0, 1 or 7 days before; otherwise the
// time alone on today's date and "MM/dd HH:mm" on another. "" without a reminder.
QString reminderLabel(const Task &task, const QDateTime &now, bool zh);

// The reminder label where a row has no room for the words before the time: the time alone
// stands for today, so a reminder on another day keeps its date ("MM/dd HH:mm").
QString reminderShortLabel(const Task &task, const QDateTime &now);

// "done/total sub-todos" (" 小土豆" in Chinese).
QString subtaskCountText(int done, int total, bool zh);
// "done/total" alone, where the row has no room for the words.
QString subtaskCountShort(int done, int total);

// The repeat tooltip, the same in both languages: 每天, 每周, 每月, 每年, 每年（农历）; "" otherwise.
QString formatRepeatType(const std::optional<QString> &repeatType);

} // namespace taskrow
