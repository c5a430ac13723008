// Looks for damaged symbols that make libdmtx end the process. Debian builds libdmtx with its
// assert() checks active; a failed check aborts the whole station. This bounded loop draws
// symbols made by the library's own encoder onto 740 x 480 pages, damages them (modules
// flipped, parts left unprinted, overprint, cut off at the page edge, stretched or sheared, noise,
// tiny modules), and decodes each page with the reader's settings in a child process of its
// own. A page whose child ends by a signal is written to the output folder as
// <signal>-<seed>.png. Not part of the test run: build the target dmtx_fuzz and run
//   dmtx_fuzz <first seed> <count> <output folder> [<seconds>]
// No run has found such a page yet, so no test keeps one. A find becomes a test of its own:
// the page decoded in a child process (dmtx_fuzz --one <seed> redraws it), which must end by
// the signal until a libdmtx without the fault arrives.

#include "dmtx/DataMatrixBarcode.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>

namespace {

QImage DamagedPage(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const QColor card(246, 243, 235);
    QImage page(TicketFactory::kLongSide, TicketFactory::kShortSide, QImage::Format_RGB32);
    page.fill(card);
    QPainter painter(&page);
    const int symbols = pick(1, 3);
    for (int s = 0; s < symbols; ++s) {
        QByteArray text;
        const int length = pick(1, 40);
        for (int i = 0; i < length; ++i)
            text.append(pick(0, 9) == 0 ? char(pick(0, 255)) : char('0' + pick(0, 42)));
        SymbolFactory::Options options;
        options.moduleSize = pick(0, 4) == 0 ? pick(1, 3) : pick(4, 9);
        options.margin = options.moduleSize * pick(0, 3);
        if (pick(0, 5) == 0)
            options.sizeRequest = pick(0, 3) == 0 ? DmtxSymbolRectAuto : pick(0, 29);
        QImage symbol;
        try {
            symbol = SymbolFactory::encode(text, options);
        } catch (const std::exception &) {
            continue; // the size asked for can't hold the text
        }
        const int m = options.moduleSize;
        const int modulesX = (symbol.width() - 2 * options.margin) / m;
        const int modulesY = (symbol.height() - 2 * options.margin) / m;
        // Flipped modules: smudges and misprints inside the symbol.
        const int flips = pick(0, 3) == 0 ? 0 : pick(1, modulesX * modulesY / 3 + 1);
        for (int f = 0; f < flips; ++f) {
            const int x = options.margin + pick(0, modulesX - 1) * m;
            const int y = options.margin + pick(0, modulesY - 1) * m;
            const bool dark = qRed(symbol.pixel(x, y)) < 128;
            for (int dy = 0; dy < m; ++dy)
                for (int dx = 0; dx < m; ++dx)
                    symbol.setPixel(x + dx, y + dy, dark ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
        painter.save();
        // Anywhere, also partly off the page.
        painter.translate(pick(-symbol.width() / 2, page.width()), pick(-symbol.height() / 2, page.height()));
        painter.rotate(pick(0, 1) ? pick(-45, 45) : pick(0, 359));
        if (pick(0, 2) == 0)
            painter.scale(pick(60, 160) / 100.0, pick(60, 160) / 100.0);
        if (pick(0, 3) == 0)
            painter.shear(pick(-40, 40) / 100.0, pick(-40, 40) / 100.0);
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        painter.drawImage(QPointF(-symbol.width() / 2.0, -symbol.height() / 2.0), symbol);
        painter.restore();
    }
    // Parts left unprinted and overprint across the page.
    painter.setPen(Qt::NoPen);
    for (int k = pick(0, 4); k > 0; --k) {
        painter.setBrush(card);
        painter.drawRect(pick(0, 700), pick(0, 440), pick(5, 200), pick(5, 200));
    }
    for (int k = pick(0, 6); k > 0; --k) {
        painter.setPen(QPen(QColor(pick(0, 120), pick(0, 120), pick(0, 160)), pick(1, 12)));
        painter.drawLine(pick(0, 740), pick(0, 480), pick(0, 740), pick(0, 480));
    }
    for (int k = pick(0, 3); k > 0; --k) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(pick(0, 255), pick(0, 255), pick(0, 255), pick(60, 255)));
        painter.drawEllipse(QPoint(pick(0, 740), pick(0, 480)), pick(3, 60), pick(3, 60));
    }
    painter.end();
    // Grey noise, always a little: scans are never flat.
    std::normal_distribution<double> noise(0, pick(2, 30));
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int d = int(noise(random));
            line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                           std::clamp(qBlue(line[x]) + d, 0, 255));
        }
    }
    return page;
}

} // namespace

// Qt's image code runs on worker threads, so a child can't simply be forked off this process:
// each page is made and decoded by a fresh copy of the program, "dmtx_fuzz --one <seed>",
// which exits 10 when it decoded a symbol and 0 when not.
int DecodeOne(std::uint32_t seed)
{
    SymbolFactory::UseSystemLibdmtx();
    TDecodeOptions options; // as the ticket reader decodes
    InitDecodeOptions(options);
    options.timeLimitMs = 500;
    options.scanGap = 2;
    QStringList lines;
    DecodeDataMatrix(DamagedPage(seed), lines, options);
    return lines.isEmpty() ? 0 : 10;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--one") == 0)
        return DecodeOne(std::uint32_t(std::strtoul(argv[2], nullptr, 10)));
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0)
        return DamagedPage(std::uint32_t(std::strtoul(argv[2], nullptr, 10))).save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <first seed> <count> <output folder> [<seconds>]\n", argv[0]);
        return 2;
    }
    const std::uint32_t first = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const long count = std::strtol(argv[2], nullptr, 10);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const long seconds = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
    QDir().mkpath(out);

    QElapsedTimer clock;
    clock.start();
    long run = 0, ended = 0, decoded = 0;
    for (long i = 0; i < count; ++i) {
        if (seconds > 0 && clock.elapsed() > seconds * 1000)
            break;
        const std::uint32_t seed = first + std::uint32_t(i);
        const std::string seedText = std::to_string(seed);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            execl(argv[0], argv[0], "--one", seedText.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ++run;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 10)
            ++decoded;
        if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 10)) {
            ++ended;
            const int code = WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
            const QString file = QStringLiteral("%1/%2-%3.png").arg(out).arg(code).arg(seed);
            DamagedPage(seed).save(file);
            std::printf("seed %u: child ended by %d, kept %s\n", seed, code, qPrintable(file));
        }
    }
    std::printf("%ld pages in %lld s: %ld with a symbol decoded, %ld ended the process\n", run,
                clock.elapsed() / 1000, decoded, ended);
    return 0;
}
