// bench_dataset_edit: what one Edit and Post of a record costs while something shows
// the dataset, on an in-memory dataset of ten mixed fields with 1,000 and with
// 100,000 records:
//   - a DataSetModel attached (what any grid sits on), nothing drawn;
//   - a DBGrid over a DataSource on the offscreen platform, events processed after
//     every post so the grid repaints what changed.
// and the same grid over the dataset sorted by a text field (the edit keeps the
// record's place). Each figure is the best of nine batches of edits of one record in
// the middle, per Edit + setValue + Post; the ratio is the 100,000-record figure to the
// 1,000-record one (1.0 means the cost does not grow with the number of records).
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kEditsPerBatch = 200;
constexpr int kBatches = 9;

FieldDef def(const char* name, FieldType type, int size = 0, int scale = 0)
{
    return FieldDef::of(QString::fromLatin1(name), type, size, scale);
}

void fill(ClientDataSet& ds, int rows)
{
    ds.CreateDataSet({def("ID", FieldType::Integer), def("QTY", FieldType::Integer), def("CODE", FieldType::LargeInt),
                      def("PRICE", FieldType::Money, 0, 2), def("COST", FieldType::Money, 0, 4),
                      def("SOLD", FieldType::Date), def("DUE", FieldType::Date), def("NAME", FieldType::String, 40),
                      def("UNIT", FieldType::FixedChar, 2), def("STATUS", FieldType::FixedChar, 1)});
    DataField* f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = ds.Fields(i);
    const QDate today = QDate::currentDate();
    for (int k = 0; k < rows; ++k) {
        ds.Append();
        f[0]->setAsInteger(k + 1);
        f[1]->setAsInteger(k % 50);
        f[2]->setAsLargeInt(qlonglong(k) * 1000);
        f[3]->setAsMoney(Money::fromScaled(1990 + k, 2));
        f[4]->setAsMoney(Money::fromUnits(123456 + k));
        f[5]->setAsDate(today);
        f[6]->setAsDate(today.addDays(30));
        f[7]->setAsString(QStringLiteral("Produto %1").arg(k));
        f[8]->setAsString(QStringLiteral("UN"));
        f[9]->setAsString(QStringLiteral("A"));
        ds.Post();
    }
}

// One dataset with what shows it.
struct Subject {
    explicit Subject(int rows, bool grid, const QString& index)
    {
        fill(ds, rows);
        if (!index.isEmpty())
            ds.SetIndexFieldNames(index);
        if (grid) {
            source = std::make_unique<DataSource>(nullptr, &ds);
            view = std::make_unique<DBGrid>();
            view->setDataSource(source.get());
            view->resize(800, 400);
            view->show();
            QCoreApplication::processEvents();
        } else {
            model = std::make_unique<DataSetModel>(&ds);
        }
        ds.SetRecNo(ds.RecordCount() / 2);
        price = ds.FieldByName(QStringLiteral("PRICE"));
    }

    // Microseconds per Edit + setValue + Post of the current record, over one batch.
    double batch()
    {
        QElapsedTimer t;
        t.start();
        for (int k = 0; k < kEditsPerBatch; ++k) {
            ds.Edit();
            price->setAsMoney(Money::fromScaled(100 + (k % 7), 2));
            ds.Post();
            if (view)
                QCoreApplication::processEvents();
        }
        return double(t.nsecsElapsed()) / 1e3 / kEditsPerBatch;
    }

    ClientDataSet ds;
    std::unique_ptr<DataSetModel> model;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<DBGrid> view;
    DataField* price = nullptr;
};

// Batches of the two sizes alternate, so a load that comes and goes on the machine
// weighs on both alike.
void measure(const char* what, bool grid, const QString& index = QString())
{
    Subject small(1000, grid, index);
    Subject large(100000, grid, index);
    small.batch();
    large.batch();
    double bestSmall = 1e18, bestLarge = 1e18;
    for (int b = 0; b < kBatches; ++b) {
        bestSmall = std::min(bestSmall, small.batch());
        bestLarge = std::min(bestLarge, large.batch());
    }
    std::printf("  %-34s   1,000 records %9.2f us   100,000 records %9.2f us   ratio %.2f\n", what, bestSmall, bestLarge,
                bestLarge / bestSmall);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_dataset_edit: Edit + setValue + Post of one record, in-memory dataset of 10 fields; "
                "best of %d batches of %d\n",
                kBatches, kEditsPerBatch);
    measure("DataSetModel attached", false);
    measure("DBGrid shown", true);
    measure("DBGrid shown, sorted by NAME", true, QStringLiteral("NAME"));
    return 0;
}
