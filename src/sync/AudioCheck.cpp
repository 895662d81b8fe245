/*
 * Judges from a body's first bytes whether it is MP3 audio, and spots text content types.
 */
#include "sync/AudioCheck.h"

namespace quivel {

AudioHead classifyAudioHead(const QByteArray &head)
{
    if (head.isEmpty())
        return AudioHead::Undecided;
    // An MPEG frame header is 0xFF followed by a byte whose top three bits are set: FF FB is
    // Audio, FF 00 is NotAudio.
    if (static_cast<unsigned char>(head.at(0)) == 0xFF) {
        if (head.size() < 2)
            return AudioHead::Undecided;
        return (static_cast<unsigned char>(head.at(1)) & 0xE0) == 0xE0 ? AudioHead::Audio
                                                                       : AudioHead::NotAudio;
    }
    // A partial "ID3" prefix stays Undecided: "I" is Undecided, "IX" is NotAudio.
    const QByteArray tag("ID3");
    if (!tag.startsWith(head.left(tag.size())))
        return AudioHead::NotAudio;
    return head.size() >= tag.size() ? AudioHead::Audio : AudioHead::Undecided;
}

bool isTextContentType(const QByteArray &contentType)
{
    return contentType.trimmed().toLower().startsWith("text/");
}

} // namespace quivel
