#pragma once
// A source of still pictures for a record's photograph: a webcam, or a stand-in in
// tests. start() begins delivering frames (each one also announced for a live view),
// grab() answers the latest frame, a null image when none came, and stop() ends the
// delivery. CreateCameraSource() gives the machine's camera, or nullptr when it has
// none; tests put a factory of their own in its place.
// QObject owned by its parent; UI thread only; never throws: a failure is answered
// by the call and told by errorString().

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class CameraSource : public QObject
{
    Q_OBJECT

public:
    explicit CameraSource(QObject* parent = nullptr);
    ~CameraSource() override;

    // False when the source cannot deliver (errorString() says why).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual QImage grab() const = 0;
    // The device's name, as the user knows it.
    virtual QString description() const = 0;

    QString errorString() const { return m_error; }

signals:
    void frameChanged(const QImage& frame);
    void errorOccurred(const QString& message);

protected:
    void setError(const QString& message);

private:
    QString m_error;
};

using CameraFactory = std::function<CameraSource*(QObject* parent)>;

// The camera a capture dialog opens, made by the installed factory: by default the
// machine's default video input through Qt Multimedia, nullptr when there is none.
CameraSource* CreateCameraSource(QObject* parent);
// Replaces the factory; an empty one restores the default.
void SetCameraFactory(CameraFactory factory);
