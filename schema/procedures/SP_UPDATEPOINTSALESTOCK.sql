CREATE OR ALTER PROCEDURE SP_UPDATEPOINTSALESTOCK (
    P_COP_ID INTEGER,
    P_POS_ID INTEGER,
    P_PST_ID INTEGER)
AS
/* Writes the stock debits of one counter sale, once: the sale's POS_SYNCSTOCK
   flag says they are written. A cancelled sale's stock rows are voided on every
   run. A cancelled item (IPS_CANCEL 'S') and its reversal row, which carries the
   same positive quantity, take nothing from stock. The sale's row is locked before
   the flag is read, so two postings of one sale never both write its debits. */
DECLARE V_SYNC CHAR(1);
DECLARE V_STATUS CHAR(1);
DECLARE V_CANCEL CHAR(1);
DECLARE V_DATE DATE;
DECLARE V_PRODUCTS INTEGER;
DECLARE V_ITEMS INTEGER;
DECLARE V_KEY INTEGER;
DECLARE V_PRD_ID INTEGER;
DECLARE V_QTDE DOUBLE PRECISION;
BEGIN
  SELECT POS_SYNCSTOCK, POS_STATUS, POS_CANCEL, SYS_DATE
  FROM POINTSALE
  WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND COP_ID = :P_COP_ID
  WITH LOCK
  INTO :V_SYNC, :V_STATUS, :V_CANCEL, :V_DATE;
  IF (ROW_COUNT = 0) THEN
    EXIT;

  IF (COALESCE(V_SYNC, 'N') = 'N' AND P_POS_ID <> 0) THEN
  BEGIN
    SELECT COUNT(*), COUNT(DISTINCT CASE WHEN COALESCE(IPS_CANCEL, 'N') <> 'S' THEN PRD_ID END)
    FROM ITEMPOINTSALE
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID
    INTO :V_ITEMS, :V_PRODUCTS;
    IF (V_ITEMS > 0) THEN
    BEGIN
      UPDATE POINTSALE SET POS_SYNCSTOCK = 'S'
      WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID;
      IF (V_PRODUCTS > 0) THEN
      BEGIN
        /* One draw for the whole sale: its keys are V_KEY, V_KEY + 1, ... */
        EXECUTE PROCEDURE SP_SEQUENCES('PRS_ID', :V_PRODUCTS) RETURNING_VALUES :V_KEY;
        FOR SELECT PRD_ID, -SUM(IPS_QUANTIDY)
            FROM ITEMPOINTSALE
            WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND COALESCE(IPS_CANCEL, 'N') <> 'S'
            GROUP BY PRD_ID
            INTO :V_PRD_ID, :V_QTDE
        DO
        BEGIN
          INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, SYS_DATE, PRS_DC, POS_ID, PST_ID)
          VALUES (:V_KEY, :V_PRD_ID, :V_QTDE, 'A', :V_DATE, 'D', :P_POS_ID, :P_PST_ID);
          V_KEY = V_KEY + 1;
        END
      END
    END
  END

  IF (V_STATUS = 'I' AND V_CANCEL = 'S') THEN
    UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND COALESCE(PRS_STATUS, 'A') <> 'I';
END
