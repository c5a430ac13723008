#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Work that waits without blocking: a coroutine that stops at each co_await of an answer still
// to come (a decode, a sheet, a message box) and goes on from the main loop when it comes. No
// nested event loop is needed, and the steps read in the order they happen.
//
// A Task starts when it is awaited by another, or by start() at the top. It owns its frame: a
// Task destroyed while it waits ends there, its locals destroyed as if it had returned, and an
// answer that comes later is dropped (see CallbackAwaiter).
template <typename T = void> class Task;

namespace task_detail {

template <typename Promise> struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        Promise &promise = handle.promise();
        if (promise.continuation)
            return promise.continuation;
        // At the top: the owner hears of the end here, and may destroy the Task meanwhile.
        if (promise.ended) {
            auto ended = std::move(promise.ended);
            ended(promise.error);
        }
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    std::function<void(std::exception_ptr)> ended;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

} // namespace task_detail

namespace task_detail {

// What Task<T> and Task<void> share: the frame they own, its start at the top, and the await.
template <typename Promise> class TaskHandle
{
public:
    TaskHandle() = default;
    TaskHandle(TaskHandle &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    TaskHandle &operator=(TaskHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    TaskHandle(const TaskHandle &) = delete;
    TaskHandle &operator=(const TaskHandle &) = delete;
    ~TaskHandle() { reset(); }

    // Runs the task at the top, up to its first wait; ended hears of its end (with the failure
    // that ended it, or null), from wherever the last answer came.
    void start(std::function<void(std::exception_ptr)> ended)
    {
        m_handle.promise().ended = std::move(ended);
        m_handle.resume();
    }
    bool isRunning() const { return m_handle && !m_handle.done(); }
    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }

protected:
    explicit TaskHandle(std::coroutine_handle<Promise> handle) : m_handle(handle) {}
    void rethrowFailure() const
    {
        if (m_handle.promise().error)
            std::rethrow_exception(m_handle.promise().error);
    }
    std::coroutine_handle<Promise> m_handle;
};

template <typename T> struct ValuePromise;
struct VoidPromise;

} // namespace task_detail

template <typename T> class Task : public task_detail::TaskHandle<task_detail::ValuePromise<T>>
{
    using Base = task_detail::TaskHandle<task_detail::ValuePromise<T>>;

public:
    using promise_type = task_detail::ValuePromise<T>;
    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : Base(handle) {}
    // The result of a task that has ended (its failure is thrown).
    T result()
    {
        this->rethrowFailure();
        return std::move(*this->m_handle.promise().value);
    }
    T await_resume() { return result(); }
};

template <> class Task<void> : public task_detail::TaskHandle<task_detail::VoidPromise>
{
public:
    using promise_type = task_detail::VoidPromise;
    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : TaskHandle(handle) {}
    void result() { rethrowFailure(); }
    void await_resume() { result(); }
};

namespace task_detail {

template <typename T> struct ValuePromise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<ValuePromise>::from_promise(*this)); }
    FinalAwaiter<ValuePromise> final_suspend() noexcept { return {}; }
    template <typename U> void return_value(U &&result) { value.emplace(std::forward<U>(result)); }
};

struct VoidPromise : PromiseBase {
    Task<void> get_return_object() { return Task<void>(std::coroutine_handle<VoidPromise>::from_promise(*this)); }
    FinalAwaiter<VoidPromise> final_suspend() noexcept { return {}; }
    void return_void() const noexcept {}
};

} // namespace task_detail
