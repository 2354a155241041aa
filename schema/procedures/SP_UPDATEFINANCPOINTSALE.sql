CREATE OR ALTER PROCEDURE SP_UPDATEFINANCPOINTSALE (
    P_COP_ID INTEGER,
    P_POS_ID INTEGER,
    P_PST_ID INTEGER)
AS
/* Posts one counter sale to finance and stock; run by the point of sale after
   every sale and again after it cancels one, so every step may meet its own
   earlier work.
   - Each payment row without receivables of its own gets its instalments. The
     check is per payment row: two rows of one payment form are two payments.
   - Instalments split the row's amount to the cent; the cents the division leaves
     go to the last instalment, so the instalments add up to the row.
   - The change is handed out once: it comes off one single-instalment row (cash
     before card, a row that covers it before one that does not, then the first).
   - A card instalment carries the card fee on its own value.
   - A pre-sale (POS_PRESALE 1) paid here becomes the customer's credit: one
     movement per instalment, as the back office's own posting records it.
   - A cancelled sale voids its receivables and credit movements; the stock step
     voids its stock rows.
   The sale's row is locked first: a second posting of the same sale waits for this
   one and then fails on the conflict rather than write the receivables again. */
DECLARE V_DATE DATE;
DECLARE V_PEO_ID INTEGER;
DECLARE V_UPS_ID INTEGER;
DECLARE V_STATUS CHAR(1);
DECLARE V_CANCEL CHAR(1);
DECLARE V_CHANGE NUMERIC(15, 2);
DECLARE V_ODS_ID INTEGER;
DECLARE V_PRESALE INTEGER;
DECLARE V_TPT_ID INTEGER;
DECLARE V_SLM_ID INTEGER;
DECLARE V_CHANGE_PSP INTEGER;
DECLARE V_KEYS INTEGER;
DECLARE V_ACR_ID INTEGER;
DECLARE V_ODX_ID INTEGER;
DECLARE V_PSP_ID INTEGER;
DECLARE V_PAY_ID INTEGER;
DECLARE V_TOTAL NUMERIC(15, 2);
DECLARE V_PARCELS INTEGER;
DECLARE V_INTERVAL INTEGER;
DECLARE V_CARD CHAR(1);
DECLARE V_RATE NUMERIC(15, 4);
DECLARE V_SHARE NUMERIC(15, 2);
DECLARE V_VALUE NUMERIC(15, 2);
DECLARE V_FEE NUMERIC(15, 2);
DECLARE V_DUE DATE;
DECLARE V_PAID NUMERIC(15, 2);
DECLARE V_PAYDATE DATE;
DECLARE V_ACR_STATUS CHAR(1);
DECLARE V_K INTEGER;
BEGIN
  SELECT SYS_DATE, PEO_ID, UPS_ID, POS_STATUS, POS_CANCEL, COALESCE(POS_VLRRTROCO, 0), ODS_ID,
         POS_PRESALE
  FROM POINTSALE
  WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND COP_ID = :P_COP_ID
  WITH LOCK
  INTO :V_DATE, :V_PEO_ID, :V_UPS_ID, :V_STATUS, :V_CANCEL, :V_CHANGE, :V_ODS_ID, :V_PRESALE;
  IF (ROW_COUNT = 0) THEN
    EXIT;

  IF (EXISTS (SELECT 1 FROM POINTSALEXPAYMENT WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID)) THEN
  BEGIN
    IF (COALESCE(V_ODS_ID, 0) = 0) THEN
    BEGIN
      SELECT MAX(TPT_ID) FROM TYPEOPERATION
      WHERE TPT_STATUS = 'A' AND (TPT_GERECF = 'S' OR TPT_TYPEOPERATION = 8)
      INTO :V_TPT_ID;

      /* Instalments still to write: payment rows of this sale without receivables. */
      SELECT SUM(CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) > 0 THEN PAY.PAY_QTDEPARCEL ELSE 1 END)
      FROM POINTSALEXPAYMENT PSP
      JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID
      WHERE PSP.POS_ID = :P_POS_ID AND PSP.PST_ID = :P_PST_ID
        AND NOT EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE ACR
                        WHERE ACR.POS_ID = PSP.POS_ID AND ACR.PST_ID = PSP.PST_ID AND ACR.PSP_ID = PSP.PSP_ID)
      INTO :V_KEYS;

      IF (V_TPT_ID IS NOT NULL AND COALESCE(V_KEYS, 0) > 0) THEN
      BEGIN
        SELECT FIRST 1 SLM_ID FROM SALESMAN WHERE USU_ECF = :V_UPS_ID ORDER BY SLM_ID INTO :V_SLM_ID;
        IF (COALESCE(V_SLM_ID, 0) = 0) THEN
        BEGIN
          V_SLM_ID = NULL;
          SELECT FIRST 1 SLM_ID FROM SALESMAN WHERE SLM_STATUS = 'A' ORDER BY SLM_ID INTO :V_SLM_ID;
        END

        /* The receivable names the operator as its user; an operator the back office
           has not met yet is copied into USERS first, as its own posting does. */
        IF (V_UPS_ID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM USERS WHERE USU_ID = :V_UPS_ID)) THEN
          INSERT INTO USERS (SYS_DATE, USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_PASSWORD)
          SELECT CURRENT_DATE, UPS_ID, COALESCE(UPS_NAME, ''), COALESCE(UPS_LOGIN, ''), UPS_STATUS, UPS_PASSWORD
          FROM USERSXPOINTSALE WHERE UPS_ID = :V_UPS_ID;

        IF (V_CHANGE > 0) THEN
          SELECT FIRST 1 PSP.PSP_ID
          FROM POINTSALEXPAYMENT PSP
          JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID
          WHERE PSP.POS_ID = :P_POS_ID AND PSP.PST_ID = :P_PST_ID AND COALESCE(PAY.PAY_QTDEPARCEL, 0) <= 1
          ORDER BY CASE WHEN PAY.PAY_CREDITDEBIT = 'S' THEN 1 ELSE 0 END,
                   CASE WHEN PSP.PSP_VALUEBUY >= :V_CHANGE THEN 0 ELSE 1 END,
                   PSP.PSP_ID
          INTO :V_CHANGE_PSP;

        V_ACR_STATUS = CASE WHEN V_STATUS = 'S' THEN 'I' ELSE 'O' END;
        EXECUTE PROCEDURE SP_SEQUENCES('ACR_ID', :V_KEYS) RETURNING_VALUES :V_ACR_ID;
        IF (V_PRESALE = 1) THEN
          EXECUTE PROCEDURE SP_SEQUENCES('ODX_ID', :V_KEYS) RETURNING_VALUES :V_ODX_ID;

        FOR SELECT PSP.PSP_ID, PSP.PAY_ID, PSP.PSP_VALUEBUY,
                   CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) > 0 THEN PAY.PAY_QTDEPARCEL ELSE 1 END,
                   COALESCE(PAY.PAY_INTBILLET, 0),
                   PAY.PAY_CREDITDEBIT, COALESCE(PAY.PAY_TAXCREDITDEBIT, 0)
            FROM POINTSALEXPAYMENT PSP
            JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID
            WHERE PSP.POS_ID = :P_POS_ID AND PSP.PST_ID = :P_PST_ID
              AND NOT EXISTS (SELECT 1 FROM ACCOUNTRECEIVABLE ACR
                              WHERE ACR.POS_ID = PSP.POS_ID AND ACR.PST_ID = PSP.PST_ID AND ACR.PSP_ID = PSP.PSP_ID)
            ORDER BY PSP.PSP_ID
            INTO :V_PSP_ID, :V_PAY_ID, :V_TOTAL, :V_PARCELS, :V_INTERVAL, :V_CARD, :V_RATE
        DO
        BEGIN
          V_TOTAL = COALESCE(V_TOTAL, 0);
          IF (V_PARCELS = 1 AND V_PSP_ID = V_CHANGE_PSP) THEN
            V_TOTAL = V_TOTAL - V_CHANGE;
          /* Two decimals, the rest dropped; what is dropped goes to the last one. */
          V_SHARE = V_TOTAL / V_PARCELS;
          V_DUE = V_DATE;
          V_K = 1;
          WHILE (V_K <= V_PARCELS) DO
          BEGIN
            V_VALUE = CASE WHEN V_K = V_PARCELS THEN V_TOTAL - V_SHARE * (V_PARCELS - 1) ELSE V_SHARE END;
            V_FEE = CASE WHEN V_CARD = 'S' THEN ROUND(V_VALUE * V_RATE / 100, 2) ELSE 0 END;
            V_DUE = V_DUE + V_INTERVAL;
            IF (V_DUE <= CURRENT_DATE) THEN
            BEGIN
              V_PAID = V_VALUE - V_FEE;
              V_PAYDATE = V_DUE;
            END
            ELSE
            BEGIN
              V_PAID = 0;
              V_PAYDATE = NULL;
            END
            INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, TPT_ID, ACR_VALUE, ACR_VALUEDOWNLOADED,
                                           PAY_ID, ACR_SYSDATE, USU_ID, ACR_DATEVENCTO, ACR_DATEPAYMENT,
                                           ACR_NUMBERPARC, ACR_STATUS, PEO_ID, ACR_VALUEJURO, ACR_VALUEMULTA,
                                           ACR_VALUEACRESCIMO, ACR_VALUEDISCOUNT, POS_ID, PSP_ID, SLM_ID, PST_ID)
            VALUES (:V_ACR_ID, :V_ACR_ID, :P_COP_ID, :V_TPT_ID, :V_VALUE, :V_PAID,
                    :V_PAY_ID, :V_DATE, :V_UPS_ID, :V_DUE, :V_PAYDATE,
                    :V_K || '/' || :V_PARCELS, :V_ACR_STATUS, :V_PEO_ID, 0, 0,
                    0, :V_FEE, :P_POS_ID, :V_PSP_ID, :V_SLM_ID, :P_PST_ID);
            V_ACR_ID = V_ACR_ID + 1;
            IF (V_PRESALE = 1) THEN
            BEGIN
              INSERT INTO ORDEREXTRACT (ODX_ID, POS_ID, PST_ID, PEO_ID, ODX_VALUETOTGERAL, PAY_ID, ODX_STATUS)
              VALUES (:V_ODX_ID, :P_POS_ID, :P_PST_ID, :V_PEO_ID, :V_VALUE, :V_PAY_ID, 'A');
              V_ODX_ID = V_ODX_ID + 1;
            END
            V_K = V_K + 1;
          END
        END
      END
    END
    ELSE
    BEGIN
      /* A sale of an imported order: the back office made its receivables; they now
         name the sale (and its last payment row). */
      SELECT MAX(PSP_ID) FROM POINTSALEXPAYMENT WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID
      INTO :V_PSP_ID;
      UPDATE ACCOUNTRECEIVABLE SET POS_ID = :P_POS_ID, PSP_ID = :V_PSP_ID, PST_ID = :P_PST_ID
      WHERE ODS_ID = :V_ODS_ID;
    END

    UPDATE POINTSALE SET POS_EXPORTED = 'S', POS_SYNCFINAN = 'S'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND POS_EXPORTED = 'N';
    UPDATE POINTSALECARD SET PTC_EXPORTED = 'S'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND PTC_EXPORTED = 'N';
    UPDATE POINTSALEDOC SET DPS_EXPORTED = 'S'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND DPS_EXPORTED = 'N';
    UPDATE POINTSALEXPAYMENT SET PPS_EXPORTED = 'S'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND PPS_EXPORTED = 'N';
  END

  IF (V_STATUS = 'I' AND V_CANCEL = 'S' AND COALESCE(V_ODS_ID, 0) = 0) THEN
  BEGIN
    UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'I'
    WHERE COP_ID = :P_COP_ID AND POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND ACR_STATUS IS DISTINCT FROM 'I';
    UPDATE ORDEREXTRACT SET ODX_STATUS = 'I'
    WHERE POS_ID = :P_POS_ID AND PST_ID = :P_PST_ID AND ODS_ID IS NULL AND ODX_STATUS IS DISTINCT FROM 'I';
  END

  EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCK(:P_COP_ID, :P_POS_ID, :P_PST_ID);
END
