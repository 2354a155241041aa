#pragma once
// Picture held in a blob field (company logo, customer photograph), drawn scaled to
// the control with its proportions kept. Pictures go in from bytes or a file and are
// stored as the file's own bytes. Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QLabel>

class DBImage : public QLabel
{
    Q_OBJECT

public:
    explicit DBImage(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }

    // False when the bytes are no picture or the field cannot change now.
    bool loadPicture(const QByteArray& bytes);
    bool loadFromFile(const QString& path);
    bool clearPicture();
    // The picture shown (null for none).
    const QPixmap& picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showField();
    void draw();

    FieldDataLink* m_link;
    QPixmap m_picture;
};
