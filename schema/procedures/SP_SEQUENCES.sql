CREATE OR ALTER PROCEDURE SP_SEQUENCES (
    P_NAME VARCHAR(60),
    P_COUNT INTEGER = 1)
RETURNS (
    V_NEWVALUE INTEGER)
AS
/* Draws the next key of P_NAME from SEQUENCES, the counter the back office, every
   point of sale and these procedures share. With P_COUNT above 1 it draws that many
   keys at once and returns the first; the caller owns V_NEWVALUE .. V_NEWVALUE +
   P_COUNT - 1.

   The draw runs and commits in an autonomous transaction, so the caller's
   transaction never holds the counter row and two terminals never see one value. A
   writer that waited on another terminal's draw gets an update conflict once that
   one commits, even in read committed; the draw is then simply run again. A first
   draw of a name inserts its row in a transaction of its own and draws in the next
   one: two terminals that both found the name missing then raise both rows
   together and still get different values. */
DECLARE V_NAME VARCHAR(60);
DECLARE V_COUNT INTEGER;
DECLARE V_HIGH INTEGER;
DECLARE V_CREATED SMALLINT = 0;
DECLARE V_STARTED TIMESTAMP;
BEGIN
  V_NAME = UPPER(TRIM(P_NAME));
  V_COUNT = COALESCE(P_COUNT, 1);
  IF (V_COUNT < 1) THEN
    V_COUNT = 1;
  V_NEWVALUE = NULL;

  /* The caller's own transaction already changed the row (it realigned the counters,
     say) and holds its lock: an autonomous transaction would wait on it for ever, so
     the draw runs right here, where no one else can reach the row anyway. */
  IF (EXISTS (SELECT 1 FROM SEQUENCES
              WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME
                AND RDB$RECORD_VERSION = CURRENT_TRANSACTION)) THEN
  BEGIN
    UPDATE SEQUENCES SET SEQ_VALUE = COALESCE(SEQ_VALUE, 0) + :V_COUNT
    WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME;
    SELECT MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME
    INTO :V_HIGH;
    UPDATE SEQUENCES SET SEQ_VALUE = :V_HIGH
    WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME AND SEQ_VALUE < :V_HIGH;
    V_NEWVALUE = V_HIGH - V_COUNT + 1;
    EXIT;
  END

  V_STARTED = CAST('NOW' AS TIMESTAMP);
  WHILE (V_NEWVALUE IS NULL) DO
  BEGIN
    BEGIN
      IN AUTONOMOUS TRANSACTION DO
      BEGIN
        V_HIGH = NULL;
        SELECT MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME
        INTO :V_HIGH;
        IF (COALESCE(V_HIGH, 0) = 0 AND V_CREATED = 0) THEN
        BEGIN
          /* No value yet: a row of its own, committed before anyone draws from it. */
          INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS,
                                 SEQ_REGDATE, SEQ_REGUSER)
          VALUES (:V_NAME, 0, 1, 99999999, 0, 'A', CURRENT_DATE, 'ADMIN');
          V_CREATED = 1;
        END
        ELSE
        BEGIN
          /* Raise first, read after: the rows are ours from the raise on. Rows of one
             name that stood apart end on one value, as NextSequence leaves them. */
          UPDATE SEQUENCES SET SEQ_VALUE = COALESCE(SEQ_VALUE, 0) + :V_COUNT
          WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME;
          SELECT MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME
          INTO :V_HIGH;
          UPDATE SEQUENCES SET SEQ_VALUE = :V_HIGH
          WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :V_NAME AND SEQ_VALUE < :V_HIGH;
          V_NEWVALUE = V_HIGH - V_COUNT + 1;
        END
      END
      WHEN GDSCODE deadlock, GDSCODE update_conflict, GDSCODE lock_conflict, GDSCODE lock_timeout DO
      BEGIN
        /* Another terminal's draw got there first: draw again. A row held by a stuck
           program fails the draw after a minute rather than hanging the caller. */
        V_NEWVALUE = NULL;
        IF (DATEDIFF(SECOND FROM V_STARTED TO CAST('NOW' AS TIMESTAMP)) > 60) THEN
          EXCEPTION;
      END
    END
  END
END
