/*
 * Keeps one process-wide set of dialogs, replaced as a whole by the setter and read by reference.
 */
#include "purchasing/forms/EntryNfeDialogs.h"

namespace {

EntryNfeDialogs& Dialogs()
{
    static EntryNfeDialogs dialogs;
    return dialogs;
}

} // namespace

void SetEntryNfeDialogs(EntryNfeDialogs dialogs)
{
    Dialogs() = std::move(dialogs);
}

const EntryNfeDialogs& CurrentEntryNfeDialogs()
{
    return Dialogs();
}
