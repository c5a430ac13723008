#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Awaits an answer given to a callback: co_await CallbackAwaiter<T>(starter), where starter
// receives the callback to call once with the answer. An answer given at once (inside starter:
// a recorded message box, a decode made right here) goes on without stopping; a later one
// resumes the waiting task from where it came (the main loop). When the waiting task was
// destroyed meanwhile (a close), the answer is dropped.
template <typename T> class CallbackAwaiter
{
public:
    using Answer = std::function<void(T)>;
    explicit CallbackAwaiter(std::function<void(Answer)> starter) : m_starter(std::move(starter)) {}
    CallbackAwaiter(const CallbackAwaiter &) = delete;
    CallbackAwaiter &operator=(const CallbackAwaiter &) = delete;
    ~CallbackAwaiter()
    {
        if (m_state)
            m_state->waiting = {};
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        m_state = std::make_shared<State>();
        m_state->starting = true;
        std::weak_ptr<State> weak = m_state;
        m_starter([weak](T answer) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || state->value)
                return;
            state->value.emplace(std::move(answer));
            if (state->starting)
                return; // given at once: await_suspend goes on itself
            if (const std::coroutine_handle<> waiting = std::exchange(state->waiting, {}))
                waiting.resume();
        });
        m_state->starting = false;
        if (m_state->value)
            return false;
        m_state->waiting = waiting;
        return true;
    }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        bool starting = false;
        std::optional<T> value;
        std::coroutine_handle<> waiting;
    };
    std::function<void(Answer)> m_starter;
    std::shared_ptr<State> m_state;
};
