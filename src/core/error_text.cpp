/*
 * Rethrows a captured exception to turn its message into text.
 */
#include "core/error_text.h"

#include <stdexcept>

QString exceptionText(const std::exception_ptr &error) {
    // Rethrowing a null pointer is undefined, so no error gives empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
