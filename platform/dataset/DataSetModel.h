#pragma once
// Item model over a client dataset, so any grid can show it: one column per visible
// field (data and calculated), headers from the display labels, one row per visible
// record plus the record being inserted at its place. DisplayRole gives the field's
// display text, EditRole its value; setData moves the dataset to the row, puts it in
// Edit and assigns the value (posting is the dataset's: the next move or Post).
// Follows the dataset's row signals: an insert, post, cancel or delete moves, adds
// or removes that one row and an edit repaints it; only a rebuild of the dataset's
// rows (open, close, filter, index, apply) resets the model, so views keep their
// selection and scroll position and the cost of an edit does not grow with the
// number of records. It never owns the dataset. QtCore only; UI thread.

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
    // A row change the dataset announced and has not finished yet.
    enum class Pending {
        None,
        Insert,
        Remove,
        Move,
        Unexpected, // rows the model cannot follow: reset when it is done
    };

    void rebuildColumns();
    void reset();
    void beginRowInsert(int row);
    void beginRowRemove(int row);
    void beginRowMove(int from, int to);
    void endRowChange(Pending done, int row);
    void changeRow(int row);
    int datasetRows() const;

    QPointer<ClientDataSet> m_dataSet;
    QStringList m_wanted;
    QList<int> m_columns; // dataset field index per model column
    int m_rowCount = 0;   // rows as the views know them
    Pending m_pending = Pending::None;
};
