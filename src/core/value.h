#pragma once

#include <QDebug>
#include <QString>

#include <optional>
#include <utility>

// A present-or-absent value. Absent (the default) means "leave the column alone"; present means
// "write this", and for an optional column the present value may itself be none.
template <typename T> class Value {
public:
    Value() = default;
    Value(T v) : m_present(true), m_value(std::move(v)) {}
    template <typename U>
        requires std::is_constructible_v<T, U &&> && (!std::is_same_v<std::decay_t<U>, Value<T>>)
    Value(U &&v) : m_present(true), m_value(std::forward<U>(v)) {}

    static Value absent() { return Value(); }

    bool present() const { return m_present; }
    const T &value() const {
        Q_ASSERT(m_present);
        return m_value;
    }
    const T &valueOr(const T &fallback) const { return m_present ? m_value : fallback; }

    bool operator==(const Value &o) const = default;

private:
    bool m_present = false;
    T m_value{};
};
