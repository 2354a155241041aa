/*
 * Decodes a blob field into m_picture at full size whenever the link calls back, and draws a copy
 * scaled to the label. New pictures go to the field through the link's write.
 */
#include "platform/ui/DBImage.h"

#include <QFile>

DBImage::DBImage(QWidget* parent)
    : QLabel(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(32, 32);
    showField();
}

bool DBImage::loadPicture(const QByteArray& bytes)
{
    // A trial decode keeps bytes Qt cannot read out of the field.
    QPixmap probe;
    if (!probe.loadFromData(bytes))
        return false;
    return m_link->write(bytes);
}

bool DBImage::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return loadPicture(f.readAll());
}

bool DBImage::clearPicture()
{
    return m_link->write(QVariant());
}

void DBImage::showField()
{
    DataField* f = m_link->field();
    // Emptied first, so a null field leaves no old picture behind.
    m_picture = QPixmap();
    if (f && !f->isNull())
        m_picture.loadFromData(f->asBytes());
    draw();
}

void DBImage::draw()
{
    if (m_picture.isNull()) {
        clear();
        return;
    }
    // Scaling from the full-size picture keeps repeated resizing from degrading it.
    setPixmap(m_picture.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DBImage::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    draw();
}
