CREATE OR ALTER PROCEDURE SP_UPDATESERIEMFA (
    P_COP_ID INTEGER,
    P_SYS_DATE DATE,
    P_SYS_DATE1 DATE)
AS
/* Run before the Sintegra day summaries: a fiscal-printer coupon of the period
   that was stored without its printer's serial number gets the serial of the Z
   reduction its terminal closed that day with. A serial already stored is never
   replaced, and a serial longer than the sale's column is not cut to fit. */
BEGIN
  UPDATE POINTSALE POS
  SET POS.POS_NUMBERSERECF = (SELECT FIRST 1 TRIM(RDZ.RDZ_NUMSERIE) FROM READZDAY RDZ
                              WHERE RDZ.PST_ID = POS.PST_ID AND RDZ.COP_ID = POS.COP_ID
                                AND RDZ.SYS_DATE = POS.SYS_DATE AND COALESCE(RDZ.RDZ_STATUS, 'A') = 'A'
                                AND TRIM(COALESCE(RDZ.RDZ_NUMSERIE, '')) <> '' AND CHAR_LENGTH(TRIM(RDZ.RDZ_NUMSERIE)) <= 20
                              ORDER BY RDZ.RDZ_ID DESC)
  WHERE POS.COP_ID = :P_COP_ID AND POS.SYS_DATE BETWEEN :P_SYS_DATE AND :P_SYS_DATE1
    AND COALESCE(POS.POS_TYPEEQPT, 'E') = 'E' AND TRIM(COALESCE(POS.POS_NUMBERSERECF, '')) = ''
    AND EXISTS (SELECT 1 FROM READZDAY RDZ
                WHERE RDZ.PST_ID = POS.PST_ID AND RDZ.COP_ID = POS.COP_ID AND RDZ.SYS_DATE = POS.SYS_DATE
                  AND COALESCE(RDZ.RDZ_STATUS, 'A') = 'A' AND TRIM(COALESCE(RDZ.RDZ_NUMSERIE, '')) <> '' AND CHAR_LENGTH(TRIM(RDZ.RDZ_NUMSERIE)) <= 20);
END
