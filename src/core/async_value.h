#pragma once

#include "core/error_text.h"

#include <QString>

#include <exception>
#include <optional>

// The state of a value that arrives asynchronously: loading, data or error. `value` is the data,
// or the last data kept through a later loading or error state (none when there never was any).
template <typename T> struct AsyncValue {
    enum class Kind { loading, data, error };

    Kind kind = Kind::loading;
    std::optional<T> value{};
    std::exception_ptr error{};
    QString errorText{};

    bool isLoading() const { return kind == Kind::loading; }
    bool hasData() const { return kind == Kind::data; }
    bool hasError() const { return kind == Kind::error; }
    bool hasValue() const { return value.has_value(); }

    static AsyncValue data(T v) { return AsyncValue{Kind::data, std::move(v), {}, {}}; }
    // Loading again, keeping the earlier value.
    AsyncValue reloading() const { return AsyncValue{Kind::loading, value, {}, {}}; }
    // Failed, keeping the earlier value.
    AsyncValue failed(std::exception_ptr e, QString text) const {
        return AsyncValue{Kind::error, value, std::move(e), std::move(text)};
    }
};

// The message of a caught exception, for logs and error states.
