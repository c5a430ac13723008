#include "reading/DecodeRunner.h"

#include "base/QuorvelError.h"
#include "dmtx/DataMatrixBarcode.h"

#include <QImage>

DecodeRunner::~DecodeRunner() = default;

void DecodeRunner::run(const std::function<void()> &job)
{
    job();
}

void DecodeRunner::decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                          bool &cutAtZeroByte)
{
    run([&image, &lines, &options, &cutAtZeroByte] { DecodeDataMatrix(image, lines, options, cutAtZeroByte); });
}

DecodeAnswer DecodeRunner::answer(const QImage &image, const TDecodeOptions &options)
{
    DecodeAnswer answer;
    // The runner fills a list of its own; the lines found before a failure stay with it.
    QStringList lines;
    try {
        decode(image, options, lines, answer.cutAtZeroByte);
    } catch (const std::exception &error) {
        answer.failed = true;
        answer.failure = ErrorMessage(error);
    }
    answer.lines = lines;
    return answer;
}

DecodeRunner::Job DecodeRunner::startDecode(const QImage &image, const TDecodeOptions &options,
                                            Priority)
{
    const Job job = ++m_lastJob;
    m_answers[job] = answer(image, options);
    return job;
}

DecodeAnswer DecodeRunner::takeAnswer(Job job)
{
    const auto found = m_answers.find(job);
    if (found == m_answers.end()) {
        DecodeAnswer unknown;
        unknown.failed = true;
        unknown.failure = QStringLiteral("No decode was started for this page");
        return unknown;
    }
    DecodeAnswer answer = std::move(found->second);
    m_answers.erase(found);
    return answer;
}

void DecodeRunner::dropJob(Job job)
{
    m_answers.erase(job);
}

bool DecodeRunner::isAnswered(Job job) const
{
    return m_answers.count(job) != 0;
}

DecodeAnswer DecodeRunner::decodeAlone(const QImage &image, const TDecodeOptions &options)
{
    return answer(image, options);
}
