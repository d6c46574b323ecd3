#pragma once

#include "app/TZvuk.h"

#include <QObject>

#include <memory>

class QAudioSink;
class QBuffer;

// The sound thread's output on the desktop: a WAV image played from memory through the default
// audio device with Qt Multimedia. The image is handed to the window thread, which owns the
// audio objects; a new sound replaces one still playing. Without an audio device, or for an
// image that is not plain PCM, nothing is played and nothing is said.
class QtAudioOutput : public QObject, public TNAudioOutput {
    Q_OBJECT
public:
    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;

    void Play(int sound, const std::vector<std::uint8_t>& wav) override;

private:
    void PlayNow(const QByteArray& wav);
    void StopCurrent();

    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> buffer_;
};
