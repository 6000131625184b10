#pragma once

#include <QString>

#include <exception>

// The message of a caught error, for log lines ("unknown error" when it carries none).
QString exceptionText(const std::exception_ptr &error);
