oSELECT q'[it's; ]' FROM dual; SELECT nq'{;}' FROM dual; BEGIN NULL; END;
SELECT q' x' FROM dual;