#pragma once
// The company code field of the tax-file windows: Enter or leaving it shows the
// company's name beside it, F9 or its button searches ("Consulta Empresa").

class DbConnection;
class QLineEdit;
class QWidget;

// The name of the company whose code `code` holds into `name` (empty for none).
void ShowCompanyName(DbConnection& connection, QLineEdit* code, QLineEdit* name);
// The search dialog; the chosen company's code and name into the fields.
void SearchCompany(QWidget* form, DbConnection& connection, QLineEdit* code, QLineEdit* name);
