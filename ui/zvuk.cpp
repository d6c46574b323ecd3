/*
 * Plays WAV sounds from memory through Qt Multimedia. Play copies the image and posts it to this
 * object's thread, where PlayNow stops any current sound, parses the RIFF image into a PCM format
 * and samples, and starts a QAudioSink reading from a QBuffer. The sink and buffer are the only
 * state, and StopCurrent releases them. The default output device is looked up with Qt's message
 * output silenced, and an image that fails to parse, or is not supported by the device, is dropped
 * without a word.
 */
#include "ui/zvuk.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

#include <optional>

namespace {

struct PcmImage {
    QAudioFormat format;
    QByteArray samples;
};

// RIFF stores numbers little-endian; these read 32 and 16 bits at any alignment.
quint32 Le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

quint16 Le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

// WAV PCM uses unsigned bytes for 8 bits and signed samples for wider ones; any other width makes
// the image unplayable here.
QAudioFormat::SampleFormat SampleFormatOf(int bits) {
    switch (bits) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}

// The format and samples of a RIFF WAVE image with PCM data; nothing for anything else.
std::optional<PcmImage> ReadWave(const QByteArray& wav) {
    // A 12-byte header ("RIFF", a size, "WAVE") comes first, then chunks of a 4-byte id, a 4-byte
    // length and a body.
    const char* data = wav.constData();
    const qsizetype size = wav.size();
    if (size < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    // The loop goes on only while a whole chunk header fits; after it, the next chunk starts past
    // the body, padded to an even length.
    for (qsizetype at = 12; at + 8 <= size;) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype length = Le32(data + at + 4);
        const qsizetype body = at + 8;
        // Written as a subtraction so that a large length cannot overflow the sum; a chunk that
        // runs past the image rejects the whole image.
        if (length > size - body)
            return std::nullopt;
        if (id == "fmt " && length >= 16) {
            // In the fmt body, offset 0 is the encoding (1 for PCM), 2 the channel count, 4 the
            // sample rate and 14 the bits per sample.
            const int bits = Le16(data + body + 14);
            if (Le16(data + body) != 1 || SampleFormatOf(bits) == QAudioFormat::Unknown)
                return std::nullopt;
            QAudioFormat f;
            f.setChannelCount(Le16(data + body + 2));
            f.setSampleRate(static_cast<int>(Le32(data + body + 4)));
            f.setSampleFormat(SampleFormatOf(bits));
            format = f;
        } else if (id == "data" && format && format->isValid()) {
            return PcmImage{*format, wav.mid(body, length)};
        }
        // Example: a fmt chunk at 12 with length 16 puts the next chunk at 12 + 8 + 16 = 36; a
        // body of length 5 is followed by one pad byte.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

// The audio back end complains on the terminal when there is no sound server; a program without an
// audio device just plays nothing, so the complaints of the device query are dropped.
thread_local bool queryingDevice = false;
QtMessageHandler previousHandler = nullptr;

// While the flag is set on this thread, messages are dropped; otherwise they go to the handler
// that was installed before, or to Qt's default output.
void QuietDuringDeviceQuery(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (queryingDevice)
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

// The handler is installed only around the device query and the previous one is restored
// afterwards; the flag is thread-local, so messages from other threads still pass.
QAudioDevice DefaultOutputQuietly() {
    previousHandler = qInstallMessageHandler(QuietDuringDeviceQuery);
    queryingDevice = true;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    queryingDevice = false;
    qInstallMessageHandler(previousHandler);
    return device;
}

} // namespace

QtAudioOutput::QtAudioOutput(QObject* parent) : QObject(parent) {}

QtAudioOutput::~QtAudioOutput() {
    StopCurrent();
}

void QtAudioOutput::Play(int /*sound*/, const std::vector<std::uint8_t>& wav) {
    // The bytes are copied, so the caller's vector may change or go away once Play returns.
    QByteArray image(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
    // Posted to this object: dropped with it when the window thread never gets to it.
    QMetaObject::invokeMethod(
        this, [this, image = std::move(image)] { PlayNow(image); }, Qt::QueuedConnection);
}

void QtAudioOutput::PlayNow(const QByteArray& wav) {
    // Stops the sound still playing first, so the new one replaces it even when the new image then
    // proves unplayable.
    StopCurrent();
    const std::optional<PcmImage> image = ReadWave(wav);
    if (!image)
        return;
    const QAudioDevice device = DefaultOutputQuietly();
    if (device.isNull() || !device.isFormatSupported(image->format))
        return;
    // The buffer must outlive the sink that reads from it; both are members, and StopCurrent
    // resets the sink first.
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(image->samples);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, image->format);
    sink_->start(buffer_.get());
}

// Stops playback and frees the sink before the buffer it reads; this is also the destructor's
// path.
void QtAudioOutput::StopCurrent() {
    if (sink_)
        sink_->stop();
    sink_.reset();
    buffer_.reset();
}
