/*
 * Holds the error reporting that camera sources share and the one process-wide factory that
 * decides which source gets created.
 */
#include "platform/camera/CameraSource.h"

#include "platform/camera/QtCameraSource.h"

namespace {

CameraFactory& installed()
{
    static CameraFactory factory;
    return factory;
}

} // namespace

CameraSource::CameraSource(QObject* parent)
    : QObject(parent)
{
}

CameraSource::~CameraSource() = default;

void CameraSource::setError(const QString& message)
{
    // An empty message clears the error without a signal.
    m_error = message;
    if (!message.isEmpty())
        emit errorOccurred(message);
}

CameraSource* CreateCameraSource(QObject* parent)
{
    // Calling an empty std::function would throw, so it is tested first.
    if (installed())
        return installed()(parent);
    return QtCameraSource::createDefault(parent);
}

void SetCameraFactory(CameraFactory factory)
{
    installed() = std::move(factory);
}
