CREATE OR ALTER PROCEDURE SP_SAIDAPRODLUCRO (
    P_SYS_DATE DATE,
    P_SYS_DATE1 DATE,
    P_PRD_ID INTEGER,
    P_SSP_ID INTEGER,
    P_GRP_ID INTEGER,
    P_SBG_ID INTEGER,
    P_COP_ID INTEGER)
RETURNS (
    CODIGO VARCHAR(15),
    DESCRICAO VARCHAR(50),
    QTDE DECIMAL(10, 2),
    VLRTOT DECIMAL(10, 2),
    MEDIAVENDA DECIMAL(10, 2),
    TOTCUSTO DECIMAL(10, 2),
    MEDIACUSTO DECIMAL(10, 2),
    MARGEN DECIMAL(10, 2),
    LUCROREAL DECIMAL(10, 2),
    EMPRESA INTEGER,
    PRD_ID INTEGER,
    SSP_ID INTEGER,
    SSP_DESCRIPTION VARCHAR(50),
    GRP_ID INTEGER,
    GRP_DESCRIPTION VARCHAR(50),
    SBG_ID INTEGER,
    SBG_DESCRIPTION VARCHAR(50))
AS
/* Sales, cost and profit per product of company P_COP_ID in a period, over the
   counter sales not tied to an order, the sales invoices of stock-moving sales
   operations and the sales orders. A product, section, group or subgroup filter
   that is null or 0 does not filter.
   The cost is the product's latest cost price of the company (supplier other than
   the reserved one): for counter sales and invoices one that came in on a purchase
   of the company, for orders any; 1 when there is none. A product sold under two
   costs gives a row per cost. A product whose quantities add up to nothing shows
   averages of 0. */
DECLARE V_GROSS DOUBLE PRECISION;
DECLARE V_DISCOUNT DOUBLE PRECISION;
DECLARE V_QTDE DOUBLE PRECISION;
DECLARE V_COST DOUBLE PRECISION;
DECLARE V_SALE DOUBLE PRECISION;
DECLARE V_DESCRIPTION VARCHAR(200);
DECLARE V_BARCODE VARCHAR(15);
DECLARE V_SHOWREF SMALLINT;
BEGIN
  SELECT CASE WHEN EXISTS (SELECT 1 FROM SYSTEMPARAMETERSXCOMP
                           WHERE SP_CODE = 'SHOWREFENCE' AND COP_ID = :P_COP_ID AND TRIM(SP_VALUE) = '1')
              THEN 1 ELSE 0 END
  FROM RDB$DATABASE INTO :V_SHOWREF;

  FOR SELECT G.PRD_ID, G.COST, SUM(G.QTDE), SUM(G.GROSS), SUM(G.DISCOUNT)
      FROM (SELECT L.PRD_ID, L.KIND, SUM(L.QTDE) AS QTDE, SUM(L.GROSS) AS GROSS, SUM(L.DISCOUNT) AS DISCOUNT,
                   COALESCE((SELECT FIRST 1 PRP.PRP_PRICECUST
                             FROM PRICEPRODUCT PRP
                             WHERE PRP.PRD_ID = L.PRD_ID AND PRP.COP_ID = :P_COP_ID
                               AND PRP.PRP_STATUS IS DISTINCT FROM 'I' AND PRP.SUP_ID IS DISTINCT FROM 999999
                               AND (L.KIND = 'O'
                                    OR EXISTS (SELECT 1 FROM ORDERBUY ODB
                                               JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODB.TPT_ID
                                                AND TPT.COP_ID = ODB.COP_ID
                                               WHERE ODB.ODB_ID = PRP.ODB_ID AND ODB.COP_ID = PRP.COP_ID
                                                 AND ODB.ODB_STATUS IS DISTINCT FROM 'I'
                                                 AND TPT.TPT_FINALITY IS DISTINCT FROM '6')
                                    OR EXISTS (SELECT 1 FROM DRIVEBUY DVB
                                               JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVB.TPT_ID
                                                AND TPT.COP_ID = DVB.COP_ID
                                               WHERE DVB.DVB_ID = PRP.DVB_ID AND DVB.COP_ID = PRP.COP_ID
                                                 AND DVB.DVB_STATUS IS DISTINCT FROM 'I'
                                                 AND TPT.TPT_FINALITY IS DISTINCT FROM '6'))
                             ORDER BY PRP.SYS_DATE DESC, PRP.PRP_ID DESC), 1) AS COST
            FROM (SELECT IPS.PRD_ID, 'D' AS KIND, IPS.IPS_QUANTIDY AS QTDE,
                         IPS.IPS_VALUEUNIT * IPS.IPS_QUANTIDY AS GROSS,
                         CASE WHEN IPS.IPS_VALUEDISCOUNT > 0 AND PRD.PRD_TYPEDISCOUNT = 'P'
                              THEN IPS.IPS_VALUETOT * IPS.IPS_VALUEDISCOUNT / 100 ELSE 0 END AS DISCOUNT
                  FROM POINTSALE POS
                  JOIN ITEMPOINTSALE IPS ON IPS.POS_ID = POS.POS_ID AND IPS.PST_ID = POS.PST_ID
                  JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID
                  WHERE POS.COP_ID = :P_COP_ID AND POS.SYS_DATE BETWEEN :P_SYS_DATE AND :P_SYS_DATE1
                    AND POS.ODS_ID IS NULL AND COALESCE(POS.POS_CANCEL, 'N') = 'N'
                    AND POS.POS_STATUS IS DISTINCT FROM 'I' AND IPS.IPS_CANCEL = 'N'
                  UNION ALL
                  SELECT IDS.PRD_ID, 'D', IDS.IDS_QUANTIDY, IDS.IDS_VALUEUNIT * IDS.IDS_QUANTIDY,
                         CASE WHEN IDS.IDS_VALUEDISCOUNT > 0 AND PRD.PRD_TYPEDISCOUNT = 'P'
                              THEN IDS.IDS_VALUETOT * IDS.IDS_VALUEDISCOUNT / 100 ELSE 0 END
                  FROM DRIVESALE DVS
                  JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVS.TPT_ID AND TPT.COP_ID = DVS.COP_ID
                  JOIN ITEMDRIVESALE IDS ON IDS.DVS_ID = DVS.DVS_ID
                  JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID
                  WHERE DVS.COP_ID = :P_COP_ID AND DVS.DVS_DATE BETWEEN :P_SYS_DATE AND :P_SYS_DATE1
                    AND DVS.DVS_STATUS IS DISTINCT FROM 'I'
                    AND TPT.TPT_GERESTOCK = 'S' AND TPT.TPT_TYPEOPERATION IN (2, 4, 8, 9)
                  UNION ALL
                  SELECT IOS.PRD_ID, 'O', IOS.IOS_QUANTIDY, IOS.IOS_QUANTIDY * IOS.IOS_VALUEUNIT,
                         IOS.IOS_QUANTIDY * IOS.IOS_VALUEUNIT - IOS.IOS_VALUETOT
                  FROM ORDERSALE ODS
                  JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID AND TPT.COP_ID = ODS.COP_ID
                  JOIN ITEMORDERSALE IOS ON IOS.ODS_ID = ODS.ODS_ID
                  WHERE ODS.COP_ID = :P_COP_ID AND ODS.ODS_DATE BETWEEN :P_SYS_DATE AND :P_SYS_DATE1
                    AND ODS.ODS_STATUS IS DISTINCT FROM 'I' AND ODS.ODB_ID IS NULL
                    AND TPT.TPT_FINALITY IS DISTINCT FROM '7' AND TPT.TPT_TYPEOPERATION IN (2, 4, 8, 9)) L
            JOIN PRODUCT PRD ON PRD.PRD_ID = L.PRD_ID
            WHERE (COALESCE(:P_PRD_ID, 0) = 0 OR PRD.PRD_ID = :P_PRD_ID)
              AND (COALESCE(:P_SSP_ID, 0) = 0 OR PRD.SSP_ID = :P_SSP_ID)
              AND (COALESCE(:P_GRP_ID, 0) = 0 OR PRD.GRP_ID = :P_GRP_ID)
              AND (COALESCE(:P_SBG_ID, 0) = 0 OR PRD.SBG_ID = :P_SBG_ID)
            GROUP BY L.PRD_ID, L.KIND) G
      GROUP BY G.PRD_ID, G.COST
      ORDER BY G.PRD_ID, G.COST
      INTO :PRD_ID, :V_COST, :V_QTDE, :V_GROSS, :V_DISCOUNT
  DO
  BEGIN
    SELECT PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION, PRD.SSP_ID, COALESCE(SSP.SSP_DESCRIPTION, ''),
           PRD.GRP_ID, COALESCE(GRP.GRP_DESCRIPTION, ''), PRD.SBG_ID, COALESCE(SBG.SBG_DESCRIPTION, '')
    FROM PRODUCT PRD
    LEFT JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = PRD.SSP_ID
    LEFT JOIN GROUPPRODUCT GRP ON GRP.GRP_ID = PRD.GRP_ID
    LEFT JOIN SUBGROUP SBG ON SBG.SBG_ID = PRD.SBG_ID
    WHERE PRD.PRD_ID = :PRD_ID
    INTO :V_BARCODE, :V_DESCRIPTION, :SSP_ID, :SSP_DESCRIPTION, :GRP_ID, :GRP_DESCRIPTION, :SBG_ID,
         :SBG_DESCRIPTION;
    IF (V_SHOWREF = 1) THEN
      V_DESCRIPTION = COALESCE(V_DESCRIPTION || ' - ' ||
                               (SELECT FIRST 1 PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS
                                WHERE PDS.PRD_ID = :PRD_ID AND PDS.PDS_STATUS = 'A' ORDER BY PDS.PDS_ID),
                               V_DESCRIPTION);
    CODIGO = CASE WHEN TRIM(COALESCE(V_BARCODE, '')) = '' THEN CAST(PRD_ID AS VARCHAR(15)) ELSE V_BARCODE END;
    DESCRICAO = SUBSTRING(COALESCE(V_DESCRIPTION, '') FROM 1 FOR 49);
    V_SALE = COALESCE(V_GROSS, 0) - COALESCE(V_DISCOUNT, 0);
    QTDE = V_QTDE;
    VLRTOT = V_SALE;
    TOTCUSTO = V_COST * V_QTDE;
    IF (ROUND(V_QTDE, 4) = 0) THEN
    BEGIN
      MEDIAVENDA = 0;
      MEDIACUSTO = 0;
    END
    ELSE
    BEGIN
      MEDIAVENDA = V_SALE / V_QTDE;
      MEDIACUSTO = V_COST;
    END
    MARGEN = 0;
    LUCROREAL = V_SALE - V_COST * V_QTDE;
    EMPRESA = P_COP_ID;
    SUSPEND;
  END
END
