CREATE OR ALTER PROCEDURE SP_RECORD60 (
    P_COP_ID INTEGER,
    P_SYS_DATE DATE,
    P_SYS_DATE1 DATE)
RETURNS (
    SYS_DATE DATE,
    POS_NUMBERSERECF VARCHAR(30),
    PRD_NCM VARCHAR(12),
    PRD_ID INTEGER,
    IPS_ID INTEGER,
    POS_COO INTEGER,
    PRD_DESCRIPTION VARCHAR(50),
    PRD_EMBSALE VARCHAR(3),
    PRD_CODFISCAL VARCHAR(20),
    IPS_QUANTIDY DOUBLE PRECISION,
    IPS_VALUETOT NUMERIC(15, 2),
    IPS_VALUEBC NUMERIC(15, 2),
    IPS_ST VARCHAR(15),
    IPS_VALUEICMS DOUBLE PRECISION,
    IPS_CANCEL CHAR(1),
    PST_ID INTEGER)
AS
/* The fiscal-printer coupon items of company P_COP_ID in a period, for the
   Sintegra records 60D and 60I: items of the sales emitted on a fiscal printer
   (POS_TYPEEQPT 'E') of a terminal that closed that day with an active Z
   reduction. The serial number is the reduction's (the last active one of the
   terminal's day), so every item meets the 60M record of its printer and day;
   the day's reductions are read once, not once per item (and the coupons of
   each found by terminal and day: the company's index would walk all of them
   for every reduction, hence COP_ID + 0). The reversal row of a
   cancelled item is no item; the cancelled item itself, and every item of a
   cancelled coupon, carry the situation 'CANC'. A one-letter situation (F, I, N) is given doubled ("FF"), the
   form the record writer reads. */
DECLARE V_ST VARCHAR(15);
DECLARE V_SALECANCEL CHAR(1);
BEGIN
  FOR SELECT POS.SYS_DATE, RDZ.RDZ_NUMSERIE,
             PRD.PRD_NCM, IPS.PRD_ID, IPS.IPS_ID, POS.POS_COO, PRD.PRD_DESCRIPTION, PRD.PRD_EMBSALE,
             PRD.PRD_CODFISCAL, IPS.IPS_QUANTIDY, IPS.IPS_VALUETOT, IPS.IPS_VALUEBC, TRIM(IPS.IPS_ST),
             IPS.IPS_VALUEICMS, COALESCE(IPS.IPS_CANCEL, 'N'), POS.PST_ID, COALESCE(POS.POS_CANCEL, 'N')
      FROM (SELECT Z.PST_ID, Z.COP_ID, Z.SYS_DATE, MAX(Z.RDZ_ID) AS RDZ_ID
            FROM READZDAY Z
            WHERE Z.COP_ID = :P_COP_ID AND Z.SYS_DATE BETWEEN :P_SYS_DATE AND :P_SYS_DATE1
              AND COALESCE(Z.RDZ_STATUS, 'A') = 'A'
            GROUP BY Z.PST_ID, Z.COP_ID, Z.SYS_DATE) LAST_Z
      JOIN READZDAY RDZ ON RDZ.RDZ_ID = LAST_Z.RDZ_ID AND RDZ.PST_ID = LAST_Z.PST_ID
      JOIN POINTSALE POS ON POS.PST_ID = LAST_Z.PST_ID AND POS.SYS_DATE = LAST_Z.SYS_DATE
                         AND POS.COP_ID + 0 = LAST_Z.COP_ID
      JOIN ITEMPOINTSALE IPS ON IPS.POS_ID = POS.POS_ID AND IPS.PST_ID = POS.PST_ID
      JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID
      WHERE COALESCE(POS.POS_TYPEEQPT, 'E') = 'E' AND IPS.IPS_VALUEUNIT > 0
      ORDER BY POS.SYS_DATE, POS.PST_ID, POS.POS_COO, IPS.IPS_ID
      INTO :SYS_DATE, :POS_NUMBERSERECF, :PRD_NCM, :PRD_ID, :IPS_ID, :POS_COO, :PRD_DESCRIPTION, :PRD_EMBSALE,
           :PRD_CODFISCAL, :IPS_QUANTIDY, :IPS_VALUETOT, :IPS_VALUEBC, :V_ST,
           :IPS_VALUEICMS, :IPS_CANCEL, :PST_ID, :V_SALECANCEL
  DO
  BEGIN
    IF (IPS_CANCEL = 'S' OR V_SALECANCEL = 'S') THEN
      IPS_ST = 'CANC';
    ELSE IF (CHAR_LENGTH(COALESCE(V_ST, '')) = 1 AND V_ST IN ('F', 'I', 'N')) THEN
      IPS_ST = V_ST || V_ST;
    ELSE
      IPS_ST = V_ST;
    SUSPEND;
  END
END
