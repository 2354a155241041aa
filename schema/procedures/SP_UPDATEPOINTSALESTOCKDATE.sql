CREATE OR ALTER PROCEDURE SP_UPDATEPOINTSALESTOCKDATE (
    P_SYS_DATE DATE)
AS
/* Catch-up of the counter sales' stock: every sale dated P_SYS_DATE or earlier
   whose stock debits are not written yet gets them, through the same per-sale
   posting the point of sale runs after each sale. The back office runs it with the
   day before today before it reads stock ("EXECUTE PROCEDURE
   SP_UPDATEPOINTSALESTOCKDATE(CURRENT_DATE - 1)"). */
DECLARE V_COP_ID INTEGER;
DECLARE V_POS_ID INTEGER;
DECLARE V_PST_ID INTEGER;
BEGIN
  FOR SELECT COP_ID, POS_ID, PST_ID
      FROM POINTSALE
      WHERE SYS_DATE <= :P_SYS_DATE AND COALESCE(POS_SYNCSTOCK, 'N') = 'N' AND COP_ID IS NOT NULL
      ORDER BY SYS_DATE, PST_ID, POS_ID
      INTO :V_COP_ID, :V_POS_ID, :V_PST_ID
  DO
  BEGIN
    EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCK(:V_COP_ID, :V_POS_ID, :V_PST_ID);
    /* A sale a terminal is posting right now is that terminal's to finish. */
    WHEN GDSCODE deadlock, GDSCODE update_conflict, GDSCODE lock_conflict, GDSCODE lock_timeout DO
    BEGIN
    END
  END
END
