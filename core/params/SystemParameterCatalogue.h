#pragma once
// The catalogue of system parameters: every code with the default value and the
// description stored when a company lacks the row. Read-only data, shared by the
// log-on seeding and the schema library's seeding.

struct SystemParameterDefault {
    const char* code;         // SP_CODE, upper case
    const char* value;        // SP_VALUE as stored
    const char* description;  // SP_DESCRIPTION, trailing blanks included
};

// In seeding order.
extern const SystemParameterDefault kSystemParameters[];
extern const int kSystemParameterCount;

// The schema library seeds only the first rows of the catalogue: it predates
// SENDPDF and COMANDTABLE, which the back office adds at the next log-on.
extern const int kUpgradeSystemParameterCount;
