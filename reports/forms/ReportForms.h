#pragma once
// Registers the fixed reports' windows the main menu opens under their class names.

void RegisterReportForms();
