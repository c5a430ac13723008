// A close always ends the program: the real program closed while Start Scan waits for a slow
// device discovery ends within its bound and starts again at once; a second termination request
// ends it at once with the recovery store kept; and the watchdog that bounds the end of the
// program after its window closed.
#include "app/CloseWatchdog.h"
#include "app/TerminationRequests.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/ProgramRun.h"
#include "support/SymbolFactory.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A SANE network server on this machine's loopback that answers nothing: each connection is
// held for `hold` and then closed, so a discovery through SANE's net backend takes that long.
class SilentSaneServer
{
  public:
    // The port is the test's for a while only (the other case of this file may hold it): the
    // server waits up to half a minute for it.
    explicit SilentSaneServer(std::chrono::milliseconds hold) : m_hold(hold)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!bindPort() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (m_socket >= 0)
            m_thread = std::thread([this] { serve(); });
    }

    bool bindPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kSanePort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 8) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return false;
        }
        return true;
    }
    ~SilentSaneServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool listening() const { return m_socket >= 0; }
    int connections() const { return m_connections; }

    // SANE's own port (sane-port in /etc/services), which the net backend connects to.
    static constexpr int kSanePort = 6566;

  private:
    void serve()
    {
        std::vector<std::pair<int, std::chrono::steady_clock::time_point>> held;
        while (!m_stop) {
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, 20) > 0) {
                const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    ++m_connections;
                    held.emplace_back(connection, std::chrono::steady_clock::now() + m_hold);
                }
            }
            for (auto it = held.begin(); it != held.end();) {
                if (std::chrono::steady_clock::now() < it->second) {
                    ++it;
                    continue;
                }
                ::close(it->first);
                it = held.erase(it);
            }
        }
        for (const auto &connection : held)
            ::close(connection.first);
    }

    std::chrono::milliseconds m_hold;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// The program's SANE configuration: only the net backend, pointed at the silent server. SANE's
// net backend keeps an 8 KB buffer of a connection cut off in its discovery past its sane_exit,
// and is unloaded by then, so no suppression can name it: a sanitizer build's leak check is off
// for these runs.
bool UseSilentSaneServer(ProgramRun &program)
{
    program.setEnv(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const QString sane = program.root() + QStringLiteral("/sane");
    return QDir().mkpath(sane) && WriteFileBytes(sane + QStringLiteral("/dll.conf"), "net\n") &&
           WriteFileBytes(sane + QStringLiteral("/net.conf"), "connect_timeout = 2\n127.0.0.1\n");
}

// The lock went with the program: a new start, closed soon after, is not told that Quorvel is
// running.
void ExpectAStartAgainAtOnce(ProgramRun &program)
{
    program.unsetEnv(QStringLiteral("QUORVEL_AUTOSCAN_MS"));
    program.closeAfter(300);
    const ProgramResult second = program.run(25000);
    ASSERT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0) << second.standardError.constData();
    for (const QString &message : second.messages)
        EXPECT_FALSE(message.contains(QStringLiteral("already running"))) << message.toStdString();
}

TEST(CloseEnds, WhileStartScanWaitsForASlowDiscoveryTheProgramEndsAndStartsAgainAtOnce)
{
    SilentSaneServer server(std::chrono::milliseconds(4000));
    if (!server.listening())
        GTEST_SKIP() << "the loopback port " << SilentSaneServer::kSanePort << " is taken";
    ProgramRun program;
    ASSERT_TRUE(UseSilentSaneServer(program));
    // The window asks for the discovery as it is shown; Start Scan comes while it runs, and the
    // close while Start Scan waits for it.
    program.scanAfter(200);
    program.closeAfter(900);
    QElapsedTimer clock;
    clock.start();
    const ProgramResult first = program.run(25000);
    const qint64 firstMs = clock.elapsed();
    ASSERT_FALSE(first.timedOut) << "the close never ended the program";
    EXPECT_FALSE(first.crashed) << first.standardError.constData();
    EXPECT_EQ(first.exitCode, 0) << first.standardError.constData();
    EXPECT_GE(server.connections(), 1) << "the discovery never reached the silent server";
    // The discovery still holds the scan thread after the close; the program waits for it a
    // bounded time only.
    EXPECT_LT(firstMs, 15000);

    ExpectAStartAgainAtOnce(program);
}

// The operator answers a real "error : " box in the middle of a continuous run and closes the
// window 0.3 s later: the close is not lost (the run does not go on to "No Image !"), the program
// ends within its bound and starts again at once.
TEST(CloseEnds, AfterAnsweringARealErrorBoxMidRunACloseEndsTheProgram)
{
    SymbolFactory::UseSystemLibdmtx();
    ProgramRun program;
    const QString exportFolder = program.homeDir() + QStringLiteral("/export");
    const QString feeder = program.root() + QStringLiteral("/feeder");
    ASSERT_TRUE(QDir().mkpath(exportFolder));
    ASSERT_TRUE(QDir().mkpath(feeder));
    // The first ticket carries two codes: no file can be named so, and its page ends in the box.
    QList<QList<QByteArray>> tickets = {{"LEFT", "RIGHT"}};
    for (int i = 1; i <= 5; ++i)
        tickets.append({"AFTER-" + QByteArray::number(i)});
    for (int i = 0; i < tickets.size(); ++i) {
        const QString file = feeder + QStringLiteral("/%1.png").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(CleanCard(tickets[i]).save(file));
        // A folder source takes files once they are a second old.
        ASSERT_TRUE(MarkReadOnly(file, QDateTime::currentDateTime().addSecs(-60)));
    }
    program.setEnv(QStringLiteral("QUORVEL_FOLDER_SOURCES"), feeder);
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(),
                               "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + exportFolder.toUtf8() +
                                   "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n"));
    program.scanAfter(0);
    program.setEnv(QStringLiteral("QUORVEL_BOX_ANSWER_MS"), QStringLiteral("300"));
    program.setEnv(QStringLiteral("QUORVEL_CLOSE_AFTER_BOX_MS"), QStringLiteral("300"));
    const ProgramResult result = program.run(25000);
    ASSERT_FALSE(result.timedOut) << "the close never ended the program";
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_TRUE(result.messages.first().startsWith(QStringLiteral("message: error : Cannot create file")))
        << result.messages.join('\n').toStdString();
    EXPECT_FALSE(result.messages.contains(QStringLiteral("message: No Image !")))
        << "the close was lost: " << result.messages.join('\n').toStdString();

    program.unsetEnv(QStringLiteral("QUORVEL_CLOSE_AFTER_BOX_MS"));
    ExpectAStartAgainAtOnce(program);
}

// A second termination request while the first is carried out (the program waits, bounded,
// for its scan thread, held by a slow device discovery) ends the program at once, leaving the
// recovery store as it stands.
TEST(CloseEnds, ASecondTerminationRequestEndsAtOnce)
{
    SilentSaneServer server(std::chrono::milliseconds(6000));
    if (!server.listening())
        GTEST_SKIP() << "the loopback port " << SilentSaneServer::kSanePort << " is taken";
    ProgramRun program;
    ASSERT_TRUE(UseSilentSaneServer(program));
    const ProgramResult result =
        program.runUntilSignalled(SIGTERM, [&] { return server.connections() > 0; }, 30000, 2);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.killed);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, TerminationRequests::kForcedStatus)
        << result.standardError.constData() << result.messages.join('\n').toStdString();
    EXPECT_TRUE(result.standardError.contains("second termination request")) << result.standardError.constData();
}

using CloseWatchdogDeathTest = ::testing::Test;

TEST_F(CloseWatchdogDeathTest, EndsAProgramStillRunningPastItsBoundWithAFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseWatchdog watchdog;
            watchdog.start(std::chrono::milliseconds(100));
            // Stuck, as a program whose window closed but whose main loop never returns.
            for (;;)
                ::pause();
        },
        ::testing::ExitedWithCode(CloseWatchdog::kStatus), "did not end within");
}

TEST(CloseWatchdog, LetsAProgramThatEndsInTimeEndAsItWould)
{
    QElapsedTimer clock;
    clock.start();
    {
        CloseWatchdog watchdog;
        watchdog.start(std::chrono::milliseconds(60000));
    }
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
