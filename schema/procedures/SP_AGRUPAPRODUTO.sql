CREATE OR ALTER PROCEDURE SP_AGRUPAPRODUTO
RETURNS (
    MERGED INTEGER,
    MERGE_LOG BLOB SUB_TYPE TEXT)
AS
/* Merges pairs of active products that share a bar code (compared trimmed; three
   or more sharing one are left alone): the older product takes over the newer
   one's price rows and stock rows, which keep their documents, and the newer one
   becomes inactive. A pair of one date is left alone. A stock row whose key the
   older product already uses gets a key of its own on the way, so no movement is
   lost. Returns the number of merges and one line per merge for the day log. */
DECLARE V_BARCODE VARCHAR(15);
DECLARE V_DATE DATE;
DECLARE V_NEW INTEGER;
DECLARE V_OLD INTEGER;
DECLARE V_PRICES INTEGER;
DECLARE V_STOCK INTEGER;
DECLARE V_PRS_ID INTEGER;
DECLARE V_KEY INTEGER;
BEGIN
  MERGED = 0;
  MERGE_LOG = '';
  FOR SELECT TRIM(PRD_BARCODE)
      FROM PRODUCT
      WHERE PRD_STATUS = 'A' AND TRIM(COALESCE(PRD_BARCODE, '')) <> ''
      GROUP BY TRIM(PRD_BARCODE)
      HAVING COUNT(*) = 2
      ORDER BY 1
      INTO :V_BARCODE
  DO
  BEGIN
    V_NEW = NULL;
    V_OLD = NULL;
    SELECT MAX(SYS_DATE) FROM PRODUCT
    WHERE PRD_STATUS = 'A' AND TRIM(PRD_BARCODE) = :V_BARCODE
    INTO :V_DATE;
    SELECT FIRST 1 PRD_ID FROM PRODUCT
    WHERE PRD_STATUS = 'A' AND TRIM(PRD_BARCODE) = :V_BARCODE AND SYS_DATE = :V_DATE
    INTO :V_NEW;
    SELECT FIRST 1 PRD_ID FROM PRODUCT
    WHERE PRD_STATUS = 'A' AND TRIM(PRD_BARCODE) = :V_BARCODE AND SYS_DATE < :V_DATE
    INTO :V_OLD;
    IF (V_OLD IS NOT NULL AND V_NEW IS NOT NULL) THEN
    BEGIN
      UPDATE PRICEPRODUCT SET PRD_ID = :V_OLD WHERE PRD_ID = :V_NEW;
      V_PRICES = ROW_COUNT;
      SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE PRD_ID = :V_NEW INTO :V_STOCK;
      FOR SELECT N.PRS_ID FROM PRODUCTXSTOCK N
          WHERE N.PRD_ID = :V_NEW
            AND EXISTS (SELECT 1 FROM PRODUCTXSTOCK O WHERE O.PRD_ID = :V_OLD AND O.PRS_ID = N.PRS_ID)
          ORDER BY N.PRS_ID
          INTO :V_PRS_ID
      DO
      BEGIN
        EXECUTE PROCEDURE SP_SEQUENCES('PRS_ID') RETURNING_VALUES :V_KEY;
        UPDATE PRODUCTXSTOCK SET PRS_ID = :V_KEY, PRD_ID = :V_OLD WHERE PRD_ID = :V_NEW AND PRS_ID = :V_PRS_ID;
      END
      UPDATE PRODUCTXSTOCK SET PRD_ID = :V_OLD WHERE PRD_ID = :V_NEW;
      UPDATE PRODUCT SET PRD_STATUS = 'I' WHERE PRD_ID = :V_NEW;
      MERGED = MERGED + 1;
      MERGE_LOG = MERGE_LOG || 'Produto ' || V_NEW || ' agrupado ao produto ' || V_OLD
                  || ' (código de barras ' || V_BARCODE || '): ' || V_PRICES || ' preço(s) e '
                  || V_STOCK || ' movimento(s) de estoque' || ASCII_CHAR(10);
    END
  END
END
