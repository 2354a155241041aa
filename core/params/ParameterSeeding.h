#pragma once
// The seeding of system parameters over any ParameterSession, so that the log-on and
// the schema library's upgrade run the same code. Inserts, for every company, the
// first `codeCount` rows of the catalogue that the company lacks (the log-on seeds
// the whole catalogue, the upgrade kUpgradeSystemParameterCount); a row that exists
// is never touched. Never throws: failures are the session's to log.

class ParameterSession;

void SeedSystemParameterRows(ParameterSession& session, int codeCount);
