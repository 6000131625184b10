/*
 * Turns launch at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder. init() resolves and stores the executable's path; sync() then builds the entry
 * text from it and replaces the file, or removes the file, and turns an exception from these steps
 * into a log line. The stored path is required even for disabling, so init() has to run before
 * sync().
 */
#include "core/autostart_service.h"

#include "core/error_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// One argument of an Exec key: quoted, with the characters that are special inside quotes
// escaped, and "%" doubled so that it is not read as a field code.
QString quotedExecArgument(const QString &argument) {
    // With the escapes below, the path /opt/a$b 50% becomes "/opt/a\$b 50%%", outer quotes
    // included.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// The general escapes of a desktop entry value (applied after the Exec quoting).
QString escapedValue(const QString &value) {
    // Runs over text that is already quoted, so the backslashes added there double too: a $ in the
    // path is \$ after quoting and \\$ in the file.
    QString escaped = value;
    escaped.replace(u"\\"_s, u"\\\\"_s);
    return escaped;
}

} // namespace

AutostartService &AutostartService::instance() {
    static AutostartService service;
    return service;
}

AutostartService &autostartService() { return AutostartService::instance(); }

void AutostartService::init(const QString &executablePath) {
    const QString path = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
    const QFileInfo info(path);
    // canonicalFilePath() follows links but is empty for a file that does not exist; the plain
    // absolute path then takes its place.
    const QString resolved = info.canonicalFilePath();
    m_executable = resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

QString AutostartService::entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores relative values.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart/quillmere.desktop"_s;
}

QString AutostartService::entryText(const QString &executable) {
    // Quoting cannot cover a line break: it would end the Exec line, and the rest of the path
    // would be read as another key.
    for (const QChar c : executable)
        if (c.category() == QChar::Other_Control)
            throw std::invalid_argument("the executable path holds a control character");
    return u"[Desktop Entry]\n"
           u"Type=Application\n"
           u"Name=Quillmere\n"
           u"Exec="_s +
           escapedValue(quotedExecArgument(executable)) +
           u"\n"
           u"Terminal=false\n"
           u"X-GNOME-Autostart-enabled=true\n"_s;
}

QCoro::Task<void> AutostartService::sync(bool enabled) {
    try {
        if (!m_executable)
            throw std::logic_error("launch at login was not set up (init was not called)");
        if (enabled)
            enable();
        else
            disable();
    } catch (...) {
        qDebug().noquote() << u"Autostart sync skipped: "_s + exceptionText(std::current_exception());
    }
    co_return;
}

void AutostartService::enable() {
    const QString path = entryPath();
    const QString text = entryText(*m_executable);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(("cannot create " + QFileInfo(path).absolutePath()).toStdString());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier entry intact.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
}

void AutostartService::disable() {
    QFile file(entryPath());
    // A missing entry counts as disabled already, so repeated calls succeed.
    if (file.exists() && !file.remove())
        throw std::runtime_error(("cannot remove " + file.fileName() + ": " + file.errorString()).toStdString());
}
