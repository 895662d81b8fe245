#pragma once

#include "sync/AudioCheck.h"

#include <QByteArray>
#include <QIODevice>

namespace quivel {

// Passes a download through to its file and refuses it at its first bytes when they are not audio,
// so an error page of any size is never written out.
class AudioSink : public QIODevice {
public:
    explicit AudioSink(QIODevice &target);

    // The body's first bytes decided it is not audio; the write that brought them failed.
    bool refusedAsNotAudio() const { return m_refused; }
    // Discards what was written and checks the next bytes as the body's first ones again.
    bool restart();
    // What the bytes written so far say.
    AudioHead head() const { return classifyAudioHead(m_head); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    static constexpr qint64 writebackStep = 8 * 1024 * 1024;
    bool startWriteback();

    QIODevice &m_target;
    qint64 m_written = 0;
    qint64 m_writebackStart = 0;
    QByteArray m_head;
    bool m_refused = false;
};

} // namespace quivel
