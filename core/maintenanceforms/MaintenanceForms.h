#pragma once
// The registration of the maintenance forms: the SQL tool (frmExecuteScript), the
// backup (frmBackup) and the e-mail dialog. Called by the programs at start-up
// (apps/backoffice).

void RegisterMaintenanceForms();
