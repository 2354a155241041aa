#pragma once
// System parameters: rows of SYSTEMPARAMETERSXCOMP, one per code and company. The
// seeding inserts the catalogue rows a company lacks and never touches a row that
// exists; the reader gives the value of a code. Neither throws nor shows anything:
// failures go to the day log. UI thread (or the caller's one thread) only.

#include <QString>

class DbConnection;

// The log-on's and the company registration's seeding: the whole catalogue.
void SeedSystemParameters(DbConnection& connection);

// The value of `code` (any case) for the company whose id is `companyId`, or for any
// company when `companyId` is empty; empty text when no active row has it or the
// query failed.
QString GetSystemParameter(DbConnection& connection, const QString& code, const QString& companyId);
