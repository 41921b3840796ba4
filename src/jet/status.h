#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace jet {

// The outcome of an engine operation. Nothing thrown leaves the engine; a
// failure carries a code and a message that names file, page and table.
class [[nodiscard]] Status
{
public:
    enum class Code { Ok, NotFound, Corrupt, Unsupported, IoError, InvalidArgument };

    Status() = default;
    static Status ok() { return {}; }
    static Status notFound(std::string message) { return {Code::NotFound, std::move(message)}; }
    static Status corrupt(std::string message) { return {Code::Corrupt, std::move(message)}; }
    static Status unsupported(std::string message) { return {Code::Unsupported, std::move(message)}; }
    static Status ioError(std::string message) { return {Code::IoError, std::move(message)}; }
    static Status invalidArgument(std::string message) { return {Code::InvalidArgument, std::move(message)}; }
    // An IoError because the path no longer names the file the connection
    // opened (a copy was moved over it, it was removed or renamed away, or it
    // was rewritten in place as another database), or because the file is
    // being written (shorter than its header page, or reading as damaged
    // after it changed since it was opened): this connection is done with,
    // but opening the path again may succeed.
    static Status stale(std::string message)
    {
        Status status{Code::IoError, std::move(message)};
        status.m_isStale = true;
        return status;
    }

    bool isOk() const { return m_code == Code::Ok; }
    Code code() const { return m_code; }
    const std::string& message() const { return m_message; }
    bool isStale() const { return m_isStale; }

    // "corrupt: <message>"
    std::string toString() const;

private:
    Status(Code code, std::string message) : m_code(code), m_message(std::move(message)) {}

    Code m_code = Code::Ok;
    std::string m_message;
    bool m_isStale = false;
};

// A value or the Status that explains its absence.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status status) : m_status(std::move(status)) { assert(!m_status.isOk()); }

    bool isOk() const { return m_value.has_value(); }
    const Status& status() const { return m_status; }

    T& value() & { assert(isOk()); return *m_value; }
    const T& value() const& { assert(isOk()); return *m_value; }
    T&& value() && { assert(isOk()); return std::move(*m_value); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace jet
