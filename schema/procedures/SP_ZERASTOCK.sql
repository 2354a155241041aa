CREATE OR ALTER PROCEDURE SP_ZERASTOCK (
    P_COP_ID INTEGER,
    P_PRD_ID INTEGER = 0)
AS
/* Brings the stock of product P_PRD_ID, or of every product when it is 0, to
   zero: each stock-controlled product (active, in an active section, group and
   subgroup) whose active stock rows up to today add up to something gets one row
   that cancels the sum, on an adjustment document of company P_COP_ID with the
   reserved rows 999999: a sales order for a debit, a purchase order (numbered with
   its own key) for a credit. Stock is summed over every company and held to the
   thousandth, the precision the counter keys quantities with, so the float
   remainders of a ledger that already balances are no stock. */
DECLARE V_PRD_ID INTEGER;
DECLARE V_QTDE DOUBLE PRECISION;
DECLARE V_PRS_ID INTEGER;
DECLARE V_DOC_ID INTEGER;
BEGIN
  FOR SELECT PRD.PRD_ID,
             (SELECT ROUND(SUM(PRS.PRS_QTDE), 3) FROM PRODUCTXSTOCK PRS
              WHERE PRS.PRD_ID = PRD.PRD_ID AND PRS.PRS_STATUS = 'A' AND PRS.SYS_DATE <= CURRENT_DATE)
      FROM PRODUCT PRD
      WHERE PRD.PRD_CONTROLSTOCK = 'S' AND PRD.PRD_STATUS IS DISTINCT FROM 'I'
        AND (COALESCE(:P_PRD_ID, 0) <= 0 OR PRD.PRD_ID = :P_PRD_ID)
        AND EXISTS (SELECT 1 FROM SESSIONPRODUCT SSP
                    WHERE SSP.SSP_ID = PRD.SSP_ID AND SSP.SSP_STATUS = 'A')
        AND EXISTS (SELECT 1 FROM GROUPPRODUCT GRP
                    WHERE GRP.GRP_ID = PRD.GRP_ID AND GRP.SSP_ID = PRD.SSP_ID AND GRP.GRP_STATUS = 'A')
        AND EXISTS (SELECT 1 FROM SUBGROUP SBG
                    WHERE SBG.SBG_ID = PRD.SBG_ID AND SBG.SSP_ID = PRD.SSP_ID AND SBG.GRP_ID = PRD.GRP_ID
                      AND SBG.SBG_STATUS = 'A')
      ORDER BY PRD.PRD_ID
      INTO :V_PRD_ID, :V_QTDE
  DO
  BEGIN
    IF (COALESCE(V_QTDE, 0) <> 0) THEN
    BEGIN
      EXECUTE PROCEDURE SP_SEQUENCES('PRS_ID') RETURNING_VALUES :V_PRS_ID;
      IF (V_QTDE > 0) THEN
      BEGIN
        EXECUTE PROCEDURE SP_SEQUENCES('ODS_ID') RETURNING_VALUES :V_DOC_ID;
        INSERT INTO ORDERSALE (SYS_DATE, ODS_ID, PEO_ID, PAY_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, ODS_STATUS,
                               COP_ID, TPT_ID, ODS_VALUEFRETE, ODS_VALUEDISCOUNT, ODS_VALUEDESP, ODS_QUANTIDY,
                               ODS_VALUETOTUNIT, ODS_VALUETOTGERAL, ODS_PREPAID, ODS_ONEVENCTO, ODS_OBS,
                               ODS_NUMBER)
        VALUES (CURRENT_DATE, :V_DOC_ID, 999999, 999999, 1, CURRENT_DATE, CURRENT_DATE, 'S',
                :P_COP_ID, 999999, NULL, NULL, NULL, NULL,
                NULL, NULL, NULL, NULL, NULL,
                NULL);
        INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, SYS_DATE, PRS_DC, ODS_ID, ODB_ID,
                                   PRS_TYPEADJUST)
        VALUES (:V_PRS_ID, :V_PRD_ID, -:V_QTDE, 'A', CURRENT_DATE, 'D', :V_DOC_ID, NULL, 0);
      END
      ELSE
      BEGIN
        EXECUTE PROCEDURE SP_SEQUENCES('ODB_ID') RETURNING_VALUES :V_DOC_ID;
        INSERT INTO ORDERBUY (SYS_DATE, ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, ODB_STATUS,
                              COP_ID, TPT_ID, ODB_NUMBER, ODB_NUMBEROLD, ODB_VALUEFRETE, ODB_VALUEDISCOUNT,
                              ODB_VALUEDESP, ODB_QUANTIDY, ODB_VALUETOTUNIT, ODB_VALUETOTGERAL, ODB_PREPAID,
                              ODB_ONEVENCTO, ODB_OBS, OCC_ID)
        VALUES (CURRENT_DATE, :V_DOC_ID, 999999, 999999, 1, CURRENT_DATE, CURRENT_DATE, 'S',
                :P_COP_ID, 999999, :V_DOC_ID, NULL, NULL, NULL,
                NULL, NULL, NULL, NULL, NULL,
                NULL, NULL, NULL);
        INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, SYS_DATE, PRS_DC, ODS_ID, ODB_ID,
                                   PRS_TYPEADJUST)
        VALUES (:V_PRS_ID, :V_PRD_ID, -:V_QTDE, 'A', CURRENT_DATE, 'C', NULL, :V_DOC_ID, 0);
      END
    END
  END
END
