#pragma once

#include <QByteArray>
#include <QString>

// A SANE configuration of the test's own: dll.conf naming the `test` and `pnm` backends, and
// test.conf with one device and the given lines (option values of the test backend, e.g.
// "depth 16", "read-status-code \"SANE_STATUS_JAMMED\""). libsane reads SANE_CONFIG_DIR once
// per process and keeps it, so every test of a process shares one folder (see
// UseNoSaneBackends) whose files are rewritten here; the backends read them at each sane_init,
// which a scan station makes at its first discovery. When it goes, dll.conf is empty again.
class SaneTestConfig
{
  public:
    explicit SaneTestConfig(const QByteArray &testConfLines = {});
    ~SaneTestConfig();
    SaneTestConfig(const SaneTestConfig &) = delete;
    SaneTestConfig &operator=(const SaneTestConfig &) = delete;

    static QString path();

    // The small scan area every test uses unless it says otherwise: 20 x 25 mm.
    static const QByteArray kSmallArea;
};

// Points SANE_CONFIG_DIR at the process's own configuration folder, with no backend until a
// SaneTestConfig names them: no real scanner is probed (probing the system's takes seconds).
void UseNoSaneBackends();
