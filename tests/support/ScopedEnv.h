#pragma once

#include <QByteArray>

// Sets an environment variable of the test process for the life of the object (an empty value
// unsets it) and gives it its old value, or its absence, back at the end.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};
