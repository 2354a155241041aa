#pragma once
// Item model over a client dataset, so any grid can show it: one column per visible
// field (data and calculated), headers from the display labels, one row per visible
// record plus the record being inserted at its place. DisplayRole gives the field's
// display text, EditRole its value; setData moves the dataset to the row, puts it in
// Edit and assigns the value (posting is the dataset's: the next move or Post).
// Follows the dataset's signals; it never owns the dataset. QtCore only; UI thread.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class ClientDataSet;

class DataSetModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet* dataSet, QObject* parent = nullptr);

    ClientDataSet* dataSet() const { return m_dataSet; }
    // Shows these fields in this order (names); empty shows every visible field.
    void setColumns(const QStringList& fieldNames);
    // Field index in the dataset of a model column; -1 when out of range.
    int fieldIndex(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void rebuildColumns();
    void reset();

    QPointer<ClientDataSet> m_dataSet;
    QStringList m_wanted;
    QList<int> m_columns; // dataset field index per model column
};
