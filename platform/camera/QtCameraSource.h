#pragma once
// A webcam through Qt Multimedia: the camera's frames go to a video sink, and the
// latest one is kept as an image for grab() and shown through frameChanged. Owned by
// its parent; UI thread only.

#include "platform/camera/CameraSource.h"

#include <QCameraDevice>
#include <QMediaCaptureSession>

class QCamera;
class QVideoSink;

class QtCameraSource final : public CameraSource
{
    Q_OBJECT

public:
    QtCameraSource(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtCameraSource() override;

    // The default video input of the machine; nullptr when it has none.
    static QtCameraSource* createDefault(QObject* parent);

    bool start() override;
    void stop() override;
    bool isActive() const override;
    QImage grab() const override { return m_last; }
    QString description() const override;

private:
    QCameraDevice m_device;
    QCamera* m_camera;
    QVideoSink* m_sink;
    QMediaCaptureSession m_session;
    QImage m_last;
};
