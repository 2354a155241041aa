#pragma once
// Where a CALL line of the step list finds its code: the catalogue's data steps
// (schema/catalogue/DataSteps*.cpp), then the few the engine keeps itself. Never
// throws.

#include "schema/catalogue/SchemaContext.h"

#include <QString>

// The step of that name; nullptr when no table has it.
SchemaDataStep FindDataStep(const QString& name);

// Runs the named step on `ctx`; a name nobody provides, or a step that throws, is
// written to the day log and the script goes on.
void RunDataStep(SchemaContext& ctx, const QString& name);

// The engine's own data step: PRODUCTXSTOCKACCOUNT as a view of the active stock
// rows, so the product searches show the stock the ledger holds. A database that
// already has the table or view keeps it.
void CreateStockAccountView(SchemaContext& ctx);

// One active row per NCM code (TRIBUTEXPRODUCT): the older active rows of a code that
// earlier imports left beside a newer one are made inactive (nothing points at their
// keys: products name the code), then a unique index over the active rows' codes
// keeps it so. Runs once: a database with the index is left alone.
void UniqueActiveNcmCodes(SchemaContext& ctx);
