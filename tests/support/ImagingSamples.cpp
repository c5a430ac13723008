/*
 * Builds synthetic test images in memory and runs Pillow in a child Python process for reference
 * resizes and timings. PatternImage and ScanLikePage depend only on their size and format
 * arguments. The Pillow helpers all go through RunPython, which starts the interpreter
 * PythonWithPillow picks with a -c script and reads what it prints. PillowLanczos passes images
 * through two PNG files with fixed names in the given folder, so calls sharing a folder overwrite
 * each other's files. The timing helpers parse the one number the script prints and give -1 when
 * the process fails or prints anything else.
 */
#include "support/ImagingSamples.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

QImage PatternImage(int width, int height, QImage::Format format)
{
    // The 1-bit table puts black at index 0 and white at 1. A pixel is white where (7x + 3y + xy)
    // mod 5 is 0 or 1: at (1,1) the sum is 11, and 11 mod 5 = 1, so that pixel is white.
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
        QImage image(width, height, format);
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, ((x * 7 + y * 3 + x * y) % 5) < 2 ? 1 : 0);
        return image;
    }
    // The table's red runs 0..255 while its blue runs 255..0. Each pixel takes index (13x + 31y)
    // mod 256, so pixel (1,1) uses entry 44.
    if (format == QImage::Format_Indexed8) {
        QImage image(width, height, format);
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, (i * 37) % 256, 255 - i));
        image.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, uint((x * 13 + y * 31) % 256));
        return image;
    }
    // Every other format is drawn in ARGB32 first. Alpha is 255 - (x+y) mod 64, so it steps down
    // along diagonals and wraps every 64: pixel (40,23) has alpha 192.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 29 + y * 3) % 256, (y * 41 + x) % 256,
                                       (x * y + 17 * x) % 256, 255 - (x + y) % 64));
    // Targets without alpha go through RGB32, an opaque format, before the final conversion.
    // Formats with alpha convert straight from ARGB32.
    if (format != QImage::Format_ARGB32 && !QImage::toPixelFormat(format).alphaUsage())
        image = image.convertToFormat(QImage::Format_RGB32);
    return image.convertToFormat(format);
}

// Uses a generator with a fixed seed, so two calls with the same size give the same bytes.
QImage ScanLikePage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB888);
    QRandomGenerator random(20240305);
    for (int y = 0; y < height; ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The background ranges from 160 to 240, from a product of slow sine and cosine waves.
            const double shade = 200 + 40 * std::sin(x * 0.013) * std::cos(y * 0.017);
            // Dark strokes appear where the 9-pixel column block is every seventh and the 23-pixel
            // row block is every third. There are also two full-width rows at the top of each
            // 61-row band. For example, x = 63..71 with y = 0..22 are stroke pixels.
            const bool stroke = ((x / 9) % 7 == 0 && (y / 23) % 3 == 0) || (y % 61 < 2);
            // bounded(17) gives 0..16, so the noise is -8..8 and is added alike to every channel.
            const int noise = int(random.bounded(17)) - 8;
            const int base = stroke ? 30 : int(shade);
            // The channels sit 0, -10 and -25 from the base and are clamped so they can't wrap a
            // uchar. For example, a stroke base of 30 with noise -8 gives blue 30 - 25 - 8 = -3,
            // which is stored as 0.
            line[3 * x] = uchar(std::clamp(base + noise, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(base - 10 + noise, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(base - 25 + noise, 0, 255));
        }
    }
    return page;
}

// Uses /usr/bin/python3 when that file exists; otherwise PATH decides which python3 runs.
QString PythonWithPillow()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

namespace {

// Runs a Python snippet; returns its standard output, or nothing with *error set.
std::optional<QByteArray> RunPython(const QString &script, const QStringList &arguments, QString *error)
{
    // The arguments after the script reach it as sys.argv[1:]. A run fails if it hasn't ended
    // within 120 s, crashes, or exits non-zero. The error text then joins QProcess's error string
    // with the script's stderr.
    QProcess python;
    python.start(PythonWithPillow(), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("python failed: %1 %2")
                         .arg(python.errorString(),
                              QString::fromLocal8Bit(python.readAllStandardError()));
        return std::nullopt;
    }
    // Only stdout comes back; the stderr of a successful run is dropped.
    return python.readAllStandardOutput();
}

} // namespace

QImage PillowLanczos(const QImage &image, int width, int height, const QString &folder,
                     QString *error)
{
    // The input is saved as an RGB888 PNG. The script reads argv[1], resizes it to argv[3] x
    // argv[4] and saves the result to argv[2].
    const QString input = folder + QStringLiteral("/pillow_in.png");
    const QString output = folder + QStringLiteral("/pillow_out.png");
    if (!image.convertToFormat(QImage::Format_RGB888).save(input, "PNG")) {
        *error = QStringLiteral("cannot write ") + input;
        return {};
    }
    const QString script = QStringLiteral(
        "import sys\nfrom PIL import Image\n"
        "Image.open(sys.argv[1]).convert('RGB').resize((int(sys.argv[3]), int(sys.argv[4])), "
        "Image.LANCZOS).save(sys.argv[2])\n");
    if (!RunPython(script, {input, output, QString::number(width), QString::number(height)}, error))
        return {};
    // The result is normalised to RGB888. A missing or unreadable output file gives a null image.
    return QImage(output).convertToFormat(QImage::Format_RGB888);
}

double PillowLanczosSeconds(const QString &path, int width, int height, int runs)
{
    // The script loads the image fully and does one untimed resize first, so decoding and
    // first-call costs stay out of the figure. It prints the smallest of three totals divided by
    // runs: a best total of 0.3 s over 10 runs gives 0.03.
    const QString script = QStringLiteral(
        "import sys, time, timeit\nfrom PIL import Image\n"
        "image = Image.open(sys.argv[1]).convert('RGB')\nimage.load()\n"
        "size = (int(sys.argv[2]), int(sys.argv[3]))\nruns = int(sys.argv[4])\n"
        "image.resize(size, Image.LANCZOS)\n"
        "print(min(timeit.repeat(lambda: image.resize(size, Image.LANCZOS), number=runs, "
        "repeat=3, timer=time.process_time)) / runs)\n");
    QString error;
    const std::optional<QByteArray> out = RunPython(
        script, {path, QString::number(width), QString::number(height), QString::number(runs)},
        &error);
    bool ok = false;
    // A failed run and output that isn't a number both give -1. trimmed strips the newline that
    // print adds.
    const double seconds = out ? out->trimmed().toDouble(&ok) : -1;
    return ok ? seconds : -1;
}

double PillowUnsharpSeconds(const QString &path, double radius, int percent, int runs)
{
    // This is the same measurement as the resize timing, made on a greyscale copy, with
    // UnsharpMask's threshold fixed at 0.
    const QString script = QStringLiteral(
        "import sys, time, timeit\nfrom PIL import Image, ImageFilter\n"
        "image = Image.open(sys.argv[1]).convert('L')\nimage.load()\n"
        "mask = ImageFilter.UnsharpMask(float(sys.argv[2]), int(sys.argv[3]), 0)\n"
        "runs = int(sys.argv[4])\nimage.filter(mask)\n"
        "print(min(timeit.repeat(lambda: image.filter(mask), number=runs, "
        "repeat=3, timer=time.process_time)) / runs)\n");
    QString error;
    const std::optional<QByteArray> out = RunPython(
        script, {path, QString::number(radius), QString::number(percent), QString::number(runs)},
        &error);
    bool ok = false;
    const double seconds = out ? out->trimmed().toDouble(&ok) : -1;
    return ok ? seconds : -1;
}
