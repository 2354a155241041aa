#pragma once
// A camera for tests that needs no device: once started it delivers one generated
// frame (a picture of the given size and colour, with a mark in its corner so that
// it is not uniform), or, set to fail, refuses to start or starts and delivers no
// frame. FakeCameraFactory installs it as the machine's camera and counts the
// sources it made. Owned by its parent; UI thread only.

#include "platform/camera/CameraSource.h"

#include <QColor>
#include <QSize>

class FakeCameraSource final : public CameraSource
{
    Q_OBJECT

public:
    enum class Mode { Frames, NoFrame, RefusesToStart };

    explicit FakeCameraSource(Mode mode = Mode::Frames, QObject* parent = nullptr);

    bool start() override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    QImage grab() const override { return m_active ? m_frame : QImage(); }
    QString description() const override { return QStringLiteral("Câmera de teste"); }

    // The frame a started source delivers.
    static QImage frame(QSize size = QSize(64, 48), QColor colour = QColor(200, 40, 40));

private:
    Mode m_mode;
    bool m_active = false;
    QImage m_frame;
};

// Installs FakeCameraSource as the camera for as long as it lives; with `present`
// false the machine has no camera at all.
class FakeCameraFactory final
{
public:
    explicit FakeCameraFactory(FakeCameraSource::Mode mode = FakeCameraSource::Mode::Frames, bool present = true);
    ~FakeCameraFactory();
    FakeCameraFactory(const FakeCameraFactory&) = delete;
    FakeCameraFactory& operator=(const FakeCameraFactory&) = delete;

    int made() const { return m_made; }

private:
    int m_made = 0;
};
