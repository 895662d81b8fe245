#include "sync/AudioSink.h"

#include "sync/Writeback.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <algorithm>

namespace quivel {

AudioSink::AudioSink(QIODevice &target) : m_target(target)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 AudioSink::readData(char *, qint64)
{
    return -1;
}

qint64 AudioSink::writeData(const char *data, qint64 size)
{
    if (m_refused)
        return -1;
    if (m_head.size() < audioHeadSize) {
        m_head.append(data, std::min<qint64>(size, audioHeadSize - m_head.size()));
        if (classifyAudioHead(m_head) == AudioHead::NotAudio) {
            m_refused = true;
            setErrorString(QCoreApplication::translate("SyncRun", "the answer is not audio"));
            return -1;
        }
    }
    qint64 written = 0;
    while (written < size) {
        const qint64 n = m_target.write(data + written, size - written);
        if (n <= 0) {
            setErrorString(m_target.errorString());
            return -1;
        }
        written += n;
    }
    m_written += size;
    if (m_written - m_writebackStart >= writebackStep && !startWriteback())
        return -1;
    return size;
}

bool AudioSink::restart()
{
    auto *file = qobject_cast<QFileDevice *>(&m_target);
    if (!m_target.seek(0) || (file && !file->resize(0))) {
        setErrorString(m_target.errorString());
        return false;
    }
    m_head.clear();
    m_refused = false;
    m_written = m_writebackStart = 0;
    return true;
}

// The file is flushed to disk before it is published; handing the kernel each finished stretch while
// the rest still arrives lets the disk work alongside the network, so that final wait stays short.
// A flush that fails here (a full disk) fails the write, so the bytes it lost are never taken for saved.
bool AudioSink::startWriteback()
{
    if (auto *file = qobject_cast<QFileDevice *>(&m_target)) {
        if (!file->flush()) {
            setErrorString(file->errorString());
            return false;
        }
        quivel::startWriteback(*file, m_writebackStart, m_written - m_writebackStart);
    }
    m_writebackStart = m_written;
    return true;
}

} // namespace quivel
