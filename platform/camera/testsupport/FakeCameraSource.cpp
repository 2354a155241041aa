/*
 * Stands in for a camera by painting its single frame in memory, with the mode deciding how
 * start() behaves. The factory class swaps it in through SetCameraFactory().
 */
#include "platform/camera/testsupport/FakeCameraSource.h"

#include <QPainter>

FakeCameraSource::FakeCameraSource(Mode mode, QObject* parent)
    : CameraSource(parent)
    , m_mode(mode)
{
}

QImage FakeCameraSource::frame(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 4, size.height() / 4, Qt::white);
    return image;
}

bool FakeCameraSource::start()
{
    if (m_mode == Mode::RefusesToStart) {
        setError(QStringLiteral("câmera ocupada"));
        return false;
    }
    m_active = true;
    if (m_mode == Mode::Frames) {
        // Stored before the signal, so a slot that calls grab() already gets this frame.
        m_frame = frame();
        emit frameChanged(m_frame);
    }
    return true;
}

FakeCameraFactory::FakeCameraFactory(FakeCameraSource::Mode mode, bool present)
{
    // The lambda captures this to count, so it must not stay installed after this object is gone.
    SetCameraFactory([this, mode, present](QObject* parent) -> CameraSource* {
        if (!present)
            return nullptr;
        ++m_made;
        return new FakeCameraSource(mode, parent);
    });
}

FakeCameraFactory::~FakeCameraFactory()
{
    // Restores the default, not a factory installed earlier, so two of these must not overlap.
    SetCameraFactory(nullptr);
}
