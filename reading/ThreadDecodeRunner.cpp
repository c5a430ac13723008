#include "reading/ThreadDecodeRunner.h"

#include "dmtx/DataMatrixBarcode.h"

#include <QImage>
#include <QMetaObject>


ThreadDecodeRunner::ThreadDecodeRunner()
    : m_worker(std::make_unique<QObject>()), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("decode"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ThreadDecodeRunner::~ThreadDecodeRunner()
{
    // A decode on the worker runs to its end (libdmtx's search is bounded); the ones still
    // queued are dropped with the thread's queue, and the answers posted to the context go
    // with it.
    m_thread.quit();
    m_thread.wait();
    m_context.reset();
    // The worker object belongs to the finished thread; deleting it from here is safe now
    // that no event of that thread can reach it.
    m_worker.reset();
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startGated(const QImage &image, const TDecodeOptions &options,
                                                       std::function<void()> gate)
{
    const Job job = pendingJob();
    QObject *context = m_context.get(); // outlives the worker's thread
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, job, image, options, gate = std::move(gate), context] {
            if (gate)
                gate();
            const DecodeAnswer decoded = decodeHere(image, options);
            QMetaObject::invokeMethod(context, [this, job, decoded] { deliver(job, decoded); },
                                      Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return job;
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startDecode(const QImage &image, const TDecodeOptions &options,
                                                        Priority)
{
    return startGated(image, options, {});
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    // One worker: every decode runs alone.
    return startDecode(image, options);
}
