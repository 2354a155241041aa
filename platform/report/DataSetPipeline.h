#pragma once
// A report pipeline over a ClientDataSet: rows are the dataset's visible records in
// its current index and filter, values and texts come from its fields (so the data
// module's display handlers and formats print as they show on screen). Nested detail
// datasets follow their master as the engine moves it. The dataset is not owned and
// its cursor is put back where it was when the pipeline is destroyed.

#include "platform/report/ReportPipeline.h"

#include <vector>

class ClientDataSet;
class DataField;

class DataSetPipeline final : public ReportPipeline
{
public:
    explicit DataSetPipeline(ClientDataSet& dataSet);
    ~DataSetPipeline() override;
    DataSetPipeline(const DataSetPipeline&) = delete;
    DataSetPipeline& operator=(const DataSetPipeline&) = delete;

    ClientDataSet& dataSet() const { return m_dataSet; }

    int rowCount() const override;
    void moveTo(int row) override;
    int currentRow() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int field) const override;
    QString displayText(int field) const override;

private:
    ClientDataSet& m_dataSet;
    int m_startRecNo;
    // Fields handed out by fieldIndex, aggregates of the dataset included.
    mutable std::vector<DataField*> m_fields;
};
