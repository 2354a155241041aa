/*
 * Runs the apply loop over the subclass's transaction and write calls, gathering one outcome per
 * change. An empty list returns before any transaction starts.
 */
#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/DataSetError.h"

DataSetProvider::DataSetProvider(QObject* parent) : QObject(parent) {}

DataSetProvider::~DataSetProvider() = default;

ApplyResult DataSetProvider::Apply(const std::vector<RecordChange>& changes, int maxErrors)
{
    ApplyResult result;
    result.applied.assign(changes.size(), false);
    if (changes.empty())
        return result;
    StartTransaction();
    for (size_t i = 0; i < changes.size(); ++i) {
        QString message;
        int code = 0;
        try {
            bool applied = false;
            // Inside the try, so a hook that throws fails only its own record.
            if (m_beforeUpdate)
                m_beforeUpdate(changes[i], applied);
            if (!applied) {
                // Cleared so that values left by an earlier failed change are not credited to this
                // one.
                m_stored.clear();
                ApplyChange(changes[i]);
                if (!m_stored.empty())
                    result.stored.emplace_back(int(i), std::move(m_stored));
            }
            result.applied[i] = true;
            continue;
        } catch (const DataSetError& e) {
            message = e.message();
            code = e.code();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        result.errors.push_back({int(i), message, code});
        // With maxErrors 0 the first error aborts; with 2, the third does.
        if (maxErrors >= 0 && result.errorCount() > maxErrors) {
            Rollback();
            result.aborted = true;
            result.applied.assign(changes.size(), false);
            result.stored.clear();
            return result;
        }
    }
    try {
        Commit();
    } catch (...) {
        // A failed commit is rolled back, then thrown on to the caller, who gets no result.
        Rollback();
        throw;
    }
    return result;
}
