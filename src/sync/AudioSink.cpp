#include "sync/AudioSink.h"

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
            setErrorString(QStringLiteral("the answer is not audio"));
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
    return size;
}

} // namespace quivel
