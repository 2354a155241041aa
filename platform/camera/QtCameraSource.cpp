/*
 * Connects a QCamera to a video sink through a capture session and keeps the newest frame as a
 * QImage. Camera errors go through setError(), which stores the text and signals it.
 */
#include "platform/camera/QtCameraSource.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraSource::QtCameraSource(const QCameraDevice& device, QObject* parent)
    : CameraSource(parent)
    , m_device(device)
    , m_camera(new QCamera(device, this))
    , m_sink(new QVideoSink(this))
{
    m_session.setCamera(m_camera);
    m_session.setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // A frame that cannot be converted is skipped, leaving the previous picture for grab().
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        m_last = image;
        emit frameChanged(m_last);
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& message) { setError(message); });
}

QtCameraSource::~QtCameraSource()
{
    // Stopped while m_last and m_session still exist: these members are destroyed before the child
    // camera and sink, which go with the QObject base.
    m_camera->stop();
}

QtCameraSource* QtCameraSource::createDefault(QObject* parent)
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    return device.isNull() ? nullptr : new QtCameraSource(device, parent);
}

bool QtCameraSource::start()
{
    // Cleared before the camera starts, so an error reported during start() is not wiped and
    // grab() cannot answer a picture from an earlier run.
    setError(QString());
    m_last = QImage();
    m_camera->start();
    // The camera reports what went wrong through errorOccurred, at once or later.
    return m_camera->error() == QCamera::NoError;
}

void QtCameraSource::stop()
{
    m_camera->stop();
}

bool QtCameraSource::isActive() const
{
    return m_camera->isActive();
}

QString QtCameraSource::description() const
{
    return m_device.description();
}
