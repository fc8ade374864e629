/*
 * Runs work in order on one thread by queuing calls to a context object that lives there. Shutdown
 * and drain() use the same queue, so each takes its turn behind work already posted. Process-wide
 * queues are kept in a list under a lock and drained when the application object is destroyed.
 */
#include "core/Foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <future>
#include <mutex>
#include <vector>

namespace mirovanti {

SerialQueue::SerialQueue(const QString& name)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    // Queued behind the posted work, so that work still runs.
    QMetaObject::invokeMethod(m_context, [thread = m_thread] { thread->quit(); }, Qt::QueuedConnection);
    // The context may be deleted only once its thread has ended.
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

void SerialQueue::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void SerialQueue::drain()
{
    // On its own thread the wait would block the very work it waits for.
    if (QThread::currentThread() == m_thread)
        return;
    std::promise<void> done;
    post([&done] { done.set_value(); });
    done.get_future().wait();
}

namespace {

std::mutex processWideLock;
std::vector<SerialQueue*>& processWideQueues()
{
    static auto* queues = new std::vector<SerialQueue*>;
    return *queues;
}

void drainProcessWide()
{
    // Copied so the lock is free while draining: queued work may itself call processWide(), which
    // takes it.
    std::vector<SerialQueue*> queues;
    {
        std::lock_guard guard(processWideLock);
        queues = processWideQueues();
    }
    for (SerialQueue* queue : queues)
        queue->drain();
}

} // namespace

SerialQueue& SerialQueue::processWide(const QString& name)
{
    std::lock_guard guard(processWideLock);
    // One queue per name: a caller that asks on every use gets one thread, and its work stays in order.
    for (SerialQueue* queue : processWideQueues())
        if (queue->m_thread->objectName() == name)
            return *queue;
    // Only the first queue registers the routine, which then covers the later ones too.
    if (processWideQueues().empty())
        qAddPostRoutine(drainProcessWide);
    auto* queue = new SerialQueue(name);
    processWideQueues().push_back(queue);
    return *queue;
}

} // namespace mirovanti
