CREATE OR ALTER PROCEDURE SP_UPDATEDUPLICATESALE (
    P_SYS_DATE DATE)
AS
/* Maintenance of counter-sale receivables: voids receivables the posting wrote
   twice. A duplicate is a second active receivable, entered on or after P_SYS_DATE,
   of the same sale, payment row and instalment; a sale's several payment rows and
   instalments are receivables of their own and stay. Of each duplicated
   instalment the newest receivable (its highest ACR_ID, whatever its state) is
   voided, one per run. */
DECLARE V_POS_ID INTEGER;
DECLARE V_PST_ID INTEGER;
DECLARE V_PSP_ID INTEGER;
DECLARE V_PARCEL VARCHAR(12) CHARACTER SET NONE;
BEGIN
  FOR SELECT POS_ID, PST_ID, PSP_ID, ACR_NUMBERPARC
      FROM ACCOUNTRECEIVABLE
      WHERE POS_ID IS NOT NULL AND PST_ID IS NOT NULL AND ODS_ID IS NULL
        AND ACR_STATUS IS DISTINCT FROM 'I' AND ACR_SYSDATE >= :P_SYS_DATE
      GROUP BY POS_ID, PST_ID, PSP_ID, ACR_NUMBERPARC
      HAVING COUNT(*) > 1
      INTO :V_POS_ID, :V_PST_ID, :V_PSP_ID, :V_PARCEL
  DO
    UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'I'
    WHERE ACR_ID = (SELECT MAX(ACR_ID) FROM ACCOUNTRECEIVABLE
                    WHERE POS_ID = :V_POS_ID AND PST_ID = :V_PST_ID AND ODS_ID IS NULL
                      AND PSP_ID IS NOT DISTINCT FROM :V_PSP_ID
                      AND ACR_NUMBERPARC IS NOT DISTINCT FROM :V_PARCEL);
END
