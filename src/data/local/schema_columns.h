/*
 * Each list is a macro that calls the macro passed to it once per column, so one list can produce
 * row fields, change set entries and more. In these lists a non-nullable column is either required
 * on insert or has the default "0"; nullable ones have neither. The quoted names are also looked
 * up by the schema upgrade steps, which throw on a name that is no longer listed. A column added
 * to the tasks list must also be left out of the rebuild in step 9 and added by a step of its own,
 * or that later ALTER TABLE fails on a duplicate column.
 */
#pragma once

// One field list per table, in column order. Every per-column piece of the row values, change
// sets, table descriptors and their debug texts is generated from these lists, so that the
// order and the names cannot drift apart.
//
// X(field, column, kind, nullable, default, requiredOnInsert, maxLength)

#define QLM_TASKS_COLUMNS(X)                                                        \
    X(id, "id", Text, false, "", true, 0)                                            \
    X(title, "title", Text, false, "", true, 0)                                      \
    X(notes, "notes", Text, true, "", false, 0)                                      \
    X(estimatedPomodoros, "estimated_pomodoros", Integer, true, "", false, 0)        \
    X(completedPomodoros, "completed_pomodoros", Integer, false, "0", false, 0)      \
    X(isCompleted, "is_completed", Boolean, false, "0", false, 0)                    \
    X(completedAt, "completed_at", Time, true, "", false, 0)                         \
    X(isPinned, "is_pinned", Boolean, false, "0", false, 0)                          \
    X(sortOrder, "sort_order", Integer, false, "0", false, 0)                        \
    X(createdAt, "created_at", Time, false, "", true, 0)                             \
    X(updatedAt, "updated_at", Time, false, "", true, 0)                             \
    X(userId, "user_id", Text, true, "", false, 0)                                   \
    X(deletedAt, "deleted_at", Time, true, "", false, 0)                             \
    X(syncedAt, "synced_at", Time, true, "", false, 0)                               \
    X(parentId, "parent_id", Text, true, "", false, 0)                               \
    X(deadline, "deadline", Time, true, "", false, 0)                                \
    X(deadlineIsDateOnly, "deadline_is_date_only", Boolean, false, "0", false, 0)    \
    X(reminderAt, "reminder_at", Time, true, "", false, 0)                           \
    X(lastRemindedAt, "last_reminded_at", Time, true, "", false, 0)                  \
    X(repeatType, "repeat_type", Text, true, "", false, 0)                           \
    X(repeatConfig, "repeat_config", Text, true, "", false, 0)                       \
    X(repeatEndDate, "repeat_end_date", Time, true, "", false, 0)                    \
    X(repeatTemplateId, "repeat_template_id", Text, true, "", false, 0)              \
    X(repeatInstanceDate, "repeat_instance_date", Time, true, "", false, 0)          \
    X(repeatCount, "repeat_count", Integer, true, "", false, 0)                      \
    X(isTemplate, "is_template", Boolean, false, "0", false, 0)                      \
    X(tags, "tags", Text, true, "", false, 0)

// taskId is nullable, so a session can exist without a task; step 11 of the upgrade creates links
// only for sessions that have one. durationMinutes has no default, unlike the counters in the
// tasks list, so an insert has to supply it.
#define QLM_POMODORO_SESSIONS_COLUMNS(X)                                  \
    X(id, "id", Text, false, "", true, 0)                                  \
    X(taskId, "task_id", Text, true, "", false, 0)                         \
    X(note, "note", Text, true, "", false, 0)                              \
    X(type, "type", Text, false, "", true, 0)                              \
    X(startedAt, "started_at", Time, false, "", true, 0)                   \
    X(endedAt, "ended_at", Time, true, "", false, 0)                       \
    X(durationMinutes, "duration_minutes", Integer, false, "", true, 0)    \
    X(status, "status", Text, false, "", true, 0)                          \
    X(createdAt, "created_at", Time, false, "", true, 0)                   \
    X(updatedAt, "updated_at", Time, false, "", true, 0)                   \
    X(userId, "user_id", Text, true, "", false, 0)                         \
    X(deletedAt, "deleted_at", Time, true, "", false, 0)                   \
    X(syncedAt, "synced_at", Time, true, "", false, 0)

// There is no id of its own: a link is identified by sessionId and taskId together. Upgrade step
// 11 creates the table from this list and fills only the four required columns and user_id, so the
// copied links start out live and not yet synced. Another required column without a default would
// make that copy fail.
#define QLM_SESSION_ATTRIBUTIONS_COLUMNS(X)                 \
    X(sessionId, "session_id", Text, false, "", true, 0)     \
    X(taskId, "task_id", Text, false, "", true, 0)           \
    X(createdAt, "created_at", Time, false, "", true, 0)     \
    X(updatedAt, "updated_at", Time, false, "", true, 0)     \
    X(userId, "user_id", Text, true, "", false, 0)           \
    X(deletedAt, "deleted_at", Time, true, "", false, 0)     \
    X(syncedAt, "synced_at", Time, true, "", false, 0)

// Both columns are required text, so a value of another type has to be converted to text by
// whoever stores it. There are no time stamps, deletion mark or sync mark here.
#define QLM_SETTINGS_COLUMNS(X)                 \
    X(key, "key", Text, false, "", true, 0)      \
    X(value, "value", Text, false, "", true, 0)

// Keyed by user_id. Upgrade step 8 creates the table from this list without
// anonymous_in_leaderboard, which step 14 then adds. A further column needs the same treatment,
// left out in step 8 and added in its own step; otherwise files older than version 8 would get it
// twice and the upgrade would fail. nickname is the one column in these lists with a non-zero
// maxLength.
#define QLM_PROFILES_COLUMNS(X)                                                          \
    X(userId, "user_id", Text, false, "", true, 0)                                        \
    X(nickname, "nickname", Text, false, "", true, 20)                                    \
    X(country, "country", Text, true, "", false, 0)                                       \
    X(nicknameUpdatedAt, "nickname_updated_at", Time, true, "", false, 0)                 \
    X(anonymousInLeaderboard, "anonymous_in_leaderboard", Boolean, false, "0", false, 0)  \
    X(createdAt, "created_at", Time, false, "", true, 0)                                  \
    X(updatedAt, "updated_at", Time, false, "", true, 0)                                  \
    X(deletedAt, "deleted_at", Time, true, "", false, 0)                                  \
    X(syncedAt, "synced_at", Time, true, "", false, 0)
